#include "PrylSaveCoordinator/tests/RegionalRefreshFixture.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylSaveCoordinator/AwaitedOutcome.hpp"

namespace prylsavecoordinator::fixtures {

namespace {

constexpr std::uint64_t generation = 7;

prylregionalpolicy::RegionalSaveBinding bindingOf(const pryltrade::ServiceSaveReceipt& receipt)
{
    return { receipt.scope.accountID, receipt.scope.playerID, receipt.scope.romSHA1, receipt.scope.campaignID,
        receipt.scope.lineage, receipt.revision, receipt.digest, receipt.counter };
}

} // namespace

RegionalRefreshTest::RegionalRefreshTest()
{
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(0), 1);
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(1), 2);
}

void RegionalRefreshTest::SetUp()
{
    SaveCoordinatorTest::SetUp();
    ASSERT_EQ(rom, profile().romSHA1());
    selection.generation = generation;
    store.emplace(folder.path() / "Saves");
    ordinary = std::make_shared<OrdinarySaveJournalWorker>(journalRoot());
    manifests = Manifests::create(account, http, clock);
    manifests->setActive(true);
    reservation = std::make_shared<prylruntime::EmulatorInputReservation>(generation, rom);
    completion = std::make_shared<prylruntime::GameSaveObservation>(generation, rom, watchPermit);
    hub = admittedOn(enrolled);
}

std::vector<std::uint8_t> RegionalRefreshTest::image(std::uint32_t counter) const
{
    return game.save(profile(), counter);
}

ReconciledSaveSession RegionalRefreshTest::admittedOn(const pryltrade::ServiceSaveReceipt& onHead) const
{
    return { selection, player, onHead, sessionID, *presence };
}

RegionalPolicySession RegionalRefreshTest::session()
{
    using Snapshot = prylruntime::ReservedEmulatorSnapshot;
    return { [this](RegionalPolicySession::Reservation) -> QCoro::Task<Snapshot> {
                co_return game.memory(profile(), {}, generation, frame);
            },
        [this](RegionalPolicySession::Permit permit, RegionalPolicySession::Reservation,
            std::optional<std::uint64_t>) -> QCoro::Task<> {
            applied.push_back(std::move(permit));
            co_return;
        },
        [](RegionalPolicySession::Permit permit) -> QCoro::Task<> {
            permit->revoke();
            co_return;
        },
        [](prylruntime::RegionalBattlePolicy) -> QCoro::Task<> { co_return; }, [this] { return pending; },
        [this](RegionalPolicySession::RecoveryPermit recovery) -> QCoro::Task<Snapshot> {
            if (pending)
                throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::pendingSave);
            if (!recovery->isActive())
                throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
            ++frame;
            if (++recoverySteps == stepsToSave) {
                std::vector<std::uint8_t> bytes = game.save(profile(), hub->head.counter + 1);
                prylruntime::CompletedGameSave saved { profile().validate(bytes), generation, frame, {}, {} };
                if (tamper)
                    tamper(saved, bytes);
                completion->observe([&] { return std::optional(saved); });
                pending = prylruntime::CompletedBatterySave {
                    prylruntime::BatterySaveImage(rom, bytes, std::nullopt), generation, frame, std::nullopt
                };
            }
            co_return game.memory(profile(), {}, generation, frame);
        },
        [this](std::string digest, std::uint64_t of) -> QCoro::Task<> {
            if (pending && pending->image.digest() == digest && of == generation) {
                acknowledged.push_back(digest);
                pending.reset();
            }
            co_return;
        } };
}

RegionalInventoryRefreshPorts RegionalRefreshTest::ports()
{
    return RegionalInventoryRefreshPorts([this] { return hub; },
        [this](prylruntime::CompletedBatterySave battery,
            prylruntime::CompletedGameSave) -> QCoro::Task<ControlledBatteryCommit> {
            co_return ControlledBatteryCommit { battery, store->commit(battery),
                SaveReconciliationSelection::bytesOf(QUuid::createUuid()) };
        },
        [this](pryltrade::ServiceSaveAction action) { return send(std::move(action)); },
        [this](pryltrade::ServiceSaveReceipt receipt, pryltrade::ServiceSaveIntent,
            ReconciledSaveSession session) {
            session.head = receipt;
            hub = session;
            return session;
        });
}

void RegionalRefreshTest::installPolicy()
{
    controller = std::make_shared<RegionalPolicyController>(
        session(), generation, bindingOf(hub->head), red.regionRevision);
    const prylregionalpolicy::RegionalManifestRequest request(
        bindingOf(hub->head), red.regionRevision, savecoordinatortests::operationID(77), std::nullopt);
    const auto manifest
        = testsupport::runTask(awaitOutcome<RegionalPolicyController::Manifest, pryltrade::ServiceSaveError>(
            [&](auto done) { manifests->start(request, done); }));
    const auto held
        = reply<pryltrade::ServiceSaveReply::Snapshot>({ pryltrade::ServiceSaveAction::Download { rom } });
    testsupport::runTask(controller->install(manifest, *manifests, held.image, reservation, false, false));
    refresh = std::make_shared<RegionalInventoryRefresh>(session(), controller, ordinary, ports());
}

void RegionalRefreshTest::moveInOne()
{
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(2), 9);
    try {
        testsupport::runTask(controller->validateCurrent(reservation));
        ADD_FAILURE() << "the changed holdings did not demand a refresh";
    } catch (const prylregionalpolicy::RegionalManifestError& error) {
        EXPECT_EQ(error.errorCase(), prylregionalpolicy::RegionalManifestError::Case::refreshRequired);
    }
}

QCoro::Task<ReconciledSaveSession> RegionalRefreshTest::runRefresh()
{
    return refresh->run(*hub, red.regionRevision,
        prylfeatures::GameAutoSaveSession(prylfeatures::GameProfile::fireRed()), completion, reservation,
        manifests, false, false);
}

std::size_t RegionalRefreshTest::servedHoldings()
{
    const prylregionalpolicy::RegionalManifestRequest request(
        bindingOf(hub->head), red.regionRevision, savecoordinatortests::operationID(78), std::nullopt);
    const auto manifest
        = testsupport::runTask(awaitOutcome<RegionalPolicyController::Manifest, pryltrade::ServiceSaveError>(
            [&](auto done) { manifests->start(request, done); }));
    return manifest->manifest().holdings().size();
}

} // namespace prylsavecoordinator::fixtures
