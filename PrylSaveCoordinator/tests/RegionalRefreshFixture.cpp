/*
 * Plays the device side of a regional refresh: one object stands behind both the session callbacks
 * and the refresh ports, so they share the game, the frame, the pending save and the hub.
 * installPolicy comes first, since it creates the controller and the refresh that moveInOne and
 * runRefresh dereference. The callbacks then let a refresh step the game to a save, commit it,
 * send it to the service and move the hub to the new receipt, which later manifest requests ask
 * about.
 */
#include "PrylSaveCoordinator/tests/RegionalRefreshFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylSaveCoordinator/AwaitedOutcome.hpp"

#include <QUrl>

namespace prylsavecoordinator::fixtures {

namespace {

// Takes every value from one receipt, so a manifest request and the controller name the same head.
// The values are matched by position.
prylregionalpolicy::RegionalSaveBinding bindingOf(const pryltrade::ServiceSaveReceipt& receipt)
{
    return { receipt.scope.accountID, receipt.scope.playerID, receipt.scope.romSHA1, receipt.scope.campaignID,
        receipt.scope.lineage, receipt.revision, receipt.digest, receipt.counter };
}

} // namespace

// The completion and the reservation are built by their default initializers from rom, which the
// class declares before them; members are initialized in that order, not in the order of this
// list.
RegionalRefreshDevice::RegionalRefreshDevice(std::shared_ptr<prylservices::ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    const std::filesystem::path& folder, ReconciledSaveSession admitted, std::int64_t regionRevision)
    : regionRevision(regionRevision)
    , saves(std::make_shared<prylservices::ServiceSaveClient>(account, http, clock))
    , manifests(Manifests::create(account, http, clock))
    , store(folder / "Saves")
    , ordinary(std::make_shared<OrdinarySaveJournalWorker>(journalRoot(folder)))
    , hub(std::move(admitted))
{
    saves->setActive(true);
    manifests->setActive(true);
}

// Built anew on each call, so the save image and the device's starting game match without sharing
// state.
RegionalGame RegionalRefreshDevice::admittedGame()
{
    RegionalGame game;
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(0), 1);
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(1), 2);
    return game;
}

std::string RegionalRefreshDevice::journalRoot(const std::filesystem::path& folder)
{
    return QUrl::fromLocalFile(QString::fromStdString((folder / "journal").string()))
        .toString()
        .toStdString();
}

// Dereferences the hub, so it must hold a session. The account comes from the head's scope, the
// endpoint from the session's account.
pryltradestorage::OrdinarySaveOwner RegionalRefreshDevice::owner() const
{
    return pryltradestorage::OrdinarySaveOwner::make(
        hub->head.scope.accountID, hub->account.origin, hub->account.pathPrefix);
}

// The callbacks capture this device, so it must outlive each session made here and stay at its
// address.
RegionalPolicySession RegionalRefreshDevice::session()
{
    using Snapshot = prylruntime::ReservedEmulatorSnapshot;
    return { [this](RegionalPolicySession::Reservation) -> QCoro::Task<Snapshot> {
                co_return game.memory(profile(), {}, generation, frame);
            },
        [this](RegionalPolicySession::Permit permit, RegionalPolicySession::Reservation,
            std::optional<std::uint64_t>) -> QCoro::Task<> {
            // Applying a permit only records it; the game's memory stays as it is.
            applied.push_back(std::move(permit));
            co_return;
        },
        [](RegionalPolicySession::Permit permit) -> QCoro::Task<> {
            permit->revoke();
            co_return;
        },
        [](prylruntime::RegionalBattlePolicy) -> QCoro::Task<> { co_return; }, [this] { return pending; },
        [this](RegionalPolicySession::RecoveryPermit recovery) -> QCoro::Task<Snapshot> {
            // A save still waiting for its acknowledgement stops recovery before the frame moves,
            // so a second save can't replace it.
            if (pending)
                throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::pendingSave);
            if (!recovery->isActive())
                throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
            ++frame;
            // From frame 500 the steps reach 501, 502 and 503, and the save is written at 503. The
            // count isn't reset here, so later steps only advance the frame.
            if (++recoverySteps == stepsToSave) {
                // The new save is one counter past the hub's head, so it follows the save the
                // service last accepted.
                std::vector<std::uint8_t> bytes = game.save(profile(), hub->head.counter + 1);
                prylruntime::CompletedGameSave saved { profile().validate(bytes), generation, frame, {}, {} };
                // Runs after validation and before either form is published, so a test can make
                // the completion and the battery bytes disagree.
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
            // An acknowledgement for another digest or generation is ignored without an error: the
            // save stays pending and the next recovery step throws.
            if (pending && pending->image.digest() == digest && of == generation) {
                acknowledged.push_back(digest);
                pending.reset();
            }
            co_return;
        } };
}

RegionalInventoryRefreshPorts RegionalRefreshDevice::ports()
{
    return RegionalInventoryRefreshPorts([this] { return hub; },
        [this](prylruntime::CompletedBatterySave battery,
            prylruntime::CompletedGameSave) -> QCoro::Task<ControlledBatteryCommit> {
            // The battery is copied into the result before the commit, not moved, because the
            // store still needs it.
            co_return ControlledBatteryCommit { battery, store.commit(battery),
                SaveReconciliationSelection::bytesOf(QUuid::createUuid()) };
        },
        [this](pryltrade::ServiceSaveAction action) { return sendSaveAction(saves, std::move(action)); },
        [this](pryltrade::ServiceSaveReceipt receipt, pryltrade::ServiceSaveIntent,
            ReconciledSaveSession session) {
            // Only the head changes; the session keeps its account, selection and session
            // identifier. Replacing the hub makes the next save count from this receipt.
            session.head = receipt;
            hub = session;
            return session;
        });
}

void RegionalRefreshDevice::installPolicy()
{
    // Binds to the hub's head as it is now, so a later call after the hub has moved builds a new
    // controller for the new head.
    controller = std::make_shared<RegionalPolicyController>(
        session(), generation, bindingOf(hub->head), regionRevision);
    const prylregionalpolicy::RegionalManifestRequest request(
        bindingOf(hub->head), regionRevision, platform::freshIdentifier(), std::nullopt);
    const auto manifest
        = testsupport::runTask(awaitOutcome<RegionalPolicyController::Manifest, pryltrade::ServiceSaveError>(
            [&](auto done) { manifests->start(request, done); }));
    // The controller is given the image the service holds, not one from the local store. A reply
    // in any other state makes std::get throw.
    const auto held = std::get<pryltrade::ServiceSaveReply::Snapshot>(testsupport::runTask(
        sendSaveAction(
            saves, { pryltrade::ServiceSaveAction::Download { rom } })).state);
    testsupport::runTask(controller->install(manifest, *manifests, held.image, reservation, false, false));
    refresh = std::make_shared<RegionalInventoryRefresh>(session(), controller, ordinary, ports());
}

// Fills the slot after the two admitted ones, so the holdings no longer fit the installed
// manifest. An exception of any other type escapes to the test.
void RegionalRefreshDevice::moveInOne()
{
    game.place(prylregionalpolicy::RegionalHoldingLocation::party(2), 9);
    try {
        testsupport::runTask(controller->validateCurrent(reservation));
        ADD_FAILURE() << "the changed holdings did not demand a refresh";
    } catch (const prylregionalpolicy::RegionalManifestError& error) {
        EXPECT_EQ(error.errorCase(), prylregionalpolicy::RegionalManifestError::Case::refreshRequired);
    }
}

// Passes the same completion that the saving recovery step fills, which is how the refresh can see
// the in-game save.
QCoro::Task<ReconciledSaveSession> RegionalRefreshDevice::runRefresh()
{
    return refresh->run(*hub, regionRevision,
        prylfeatures::GameAutoSaveSession(prylfeatures::GameProfile::fireRed()), completion, reservation,
        manifests, false, false);
}

// Asks the service afresh and leaves the controller alone: the admitted party counts 2, and 3 once
// the moved-in one has been accepted.
std::size_t RegionalRefreshDevice::servedHoldings()
{
    const prylregionalpolicy::RegionalManifestRequest request(
        bindingOf(hub->head), regionRevision, platform::freshIdentifier(), std::nullopt);
    const auto manifest
        = testsupport::runTask(awaitOutcome<RegionalPolicyController::Manifest, pryltrade::ServiceSaveError>(
            [&](auto done) { manifests->start(request, done); }));
    return manifest->manifest().holdings().size();
}

void RegionalRefreshTest::SetUp()
{
    SaveCoordinatorTest::SetUp();
    // A failed assertion returns from here and leaves the device empty.
    ASSERT_EQ(rom, RegionalRefreshDevice::profile().romSHA1());
    // Must precede the device, because admittedOnEnrolled copies this selection into its session.
    selection.generation = RegionalRefreshDevice::generation;
    journalName = "journal";
    device.emplace(account, http, clock, folder.path(), admittedOnEnrolled(), red.regionRevision);
}

std::vector<std::uint8_t> RegionalRefreshTest::image(std::uint32_t counter) const
{
    return RegionalRefreshDevice::admittedGame().save(RegionalRefreshDevice::profile(), counter);
}

// Rebuilt from the enrolled receipt on each call, however far the hub has moved. The presence must
// be set.
ReconciledSaveSession RegionalRefreshTest::admittedOnEnrolled() const
{
    return { selection, player, enrolled, sessionID, *presence };
}

} // namespace prylsavecoordinator::fixtures
