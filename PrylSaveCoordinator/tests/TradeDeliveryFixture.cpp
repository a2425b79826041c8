/*
 * Sets up a trade committed between two players on the fake service and lets tests run its
 * delivery to gary. SetUp joins both traders, takes the trade from quote to acceptance and hands
 * gary's journal to the coordinator under test. Its ports read their answers from world and log
 * their calls there, so a test steers or breaks a delivery by changing world. The remaining
 * methods build the sessions a delivery can start from, recovered from a save or held live, and
 * the plan and completed save that belong to them.
 */
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <QUrl>

#include <cstdio>

namespace prylsavecoordinator::deliveryfixtures {

namespace {

// The frame at which the delivery save completed in the gameplay double.
constexpr std::uint64_t savedFrame = 500;

// A record of `species` whose personality is the species' own, so that no two records of a trade are
// the same individual.
pryltrade::PartyMon distinctMonster(std::uint16_t species)
{
    // Gives the same record as fixtures::monster for a species, so the names handed out by
    // fixtures::serviceNames fit these records too.
    pryltrade::fixtures::MonFields fields;
    fields.species = species;
    fields.personality = 0x51000000u + species;
    return pryltrade::fixtures::encryptedMon(fields);
}

// A FireRed save whose party holds `party`.
std::vector<std::uint8_t> partySaveOf(const std::vector<pryltrade::PartyMon>& party)
{
    // Room for six records of 100 bytes; a longer party would be copied past the end.
    std::vector<std::uint8_t> bytes(600, 0);
    for (std::size_t slot = 0; slot < party.size(); ++slot)
        std::ranges::copy(party[slot].bytes(), bytes.begin() + static_cast<std::ptrdiff_t>(100 * slot));
    const auto count = static_cast<std::uint8_t>(party.size());
    return savefixtures::gameSave(fixtures::fireRed(), fixtures::baselineCounter, 0x0a0b0c0d, 0,
        [&](testsupport::Gen3SaveImage& image) {
            image.setPayload(0, 1, 52, std::vector<std::uint8_t> { count, 0, 0, 0 });
            image.setPayload(0, 1, 56, bytes);
        });
}

std::string fileURL(const testsupport::TemporaryFolder& folder)
{
    return QUrl::fromLocalFile(QString::fromStdString(folder.path().string())).toString().toStdString();
}

} // namespace

pryltrade::TradeDeliveryPlan deliveryPlan(
    const RecoveredTradeSession& session, const prylcore::Uuid& cartridgeToken)
{
    // What is delivered comes from the debt and the party before it from the journal, while the
    // generation comes from the session's own selection. A session reloaded at a later generation
    // therefore needs a new plan.
    const auto& debt = session.recovery.debt;
    const auto& scope = session.recovery.journal.scope;
    const pryltrade::TradeDeliveryIdentity identity(
        scope.romSHA1, scope.lineage, cartridgeToken, session.selection().generation);
    // The request carries the same identity that is passed to the planner beside it, so the two
    // cannot disagree.
    const pryltrade::TradeDeliveryRequest request(debt.tradeID, identity, debt.incoming,
        { pryltrade::TradeNickname::SpeciesNameBytes { debt.nickname } }, debt.given, {}, std::nullopt, {});
    return pryltrade::TradeDeliveryPlanner::plan(
        request, identity, session.recovery.journal.baseline.party.image(), 100, 412);
}

ControlledSaveCompletion plannedCompletion(const pryltrade::TradeDeliveryPlan& plan,
    const std::vector<std::uint8_t>& baseline, std::optional<std::uint32_t> counter)
{
    const auto& profile = fixtures::fireRed();
    const auto before = profile.validate(baseline);
    const auto& party = plan.postimage;
    // Without a given counter the new save is one ahead of the baseline: 12 becomes 13. The
    // lineage is kept, so it reads as a later save of the same game.
    const auto bytes = savefixtures::gameSave(profile, counter.value_or(before.generation + 1),
        before.lineage, 0, [&](testsupport::Gen3SaveImage& image) {
            image.setPayload(0, 1, 52, std::vector<std::uint8_t> { party.countByte(), 0, 0, 0 });
            image.setPayload(0, 1, 56, party.bytes());
        });
    // This is the emulator session's generation, not the save counter that before.generation
    // holds.
    const auto generation = plan.identity.nativeGeneration();
    // The digest and lineage of the baseline tie the new save to the one it follows.
    prylruntime::CompletedGameSave proof { profile.validate(bytes), generation, savedFrame, before.digest,
        before.lineage };
    const prylruntime::BatterySaveImage battery(profile.romSHA1(), bytes, std::nullopt);
    // Battery, generation and frame repeat those of the proof, and the plan and RAM receipt are
    // filled in, which marks this as a save with a delivery in it.
    return { plan.identity, std::move(proof),
        { { battery, generation, savedFrame, std::nullopt }, { battery, false }, prylcore::Uuid { 9, 9 } },
        party, plan,
        prylruntime::RAMTransactionReceipt { prylcore::Uuid { 4, 2 }, generation, profile.romSHA1(), 1 } };
}

void TradeDeliveryTest::SetUp()
{
    // Has to run first: join uses the service, HTTP and clock it prepares.
    JoinedPlayerTest::SetUp();
    // The service names what a trade delivers as the fixture cartridge does.
    fake.ledger().setCartridgeNames(fixtures::serviceNames);
    // The traders get species 1 and 2 against 25 and 26, so no individual is in both parties, and
    // all four have a name in the 1 to 30 table.
    join(ash, "ash_k", 1, 25);
    join(gary, "gary_o", 2, 7);
    auto quote = testsupport::runTask(ash.requests->quote(gary.player(), 0, 1));
    testsupport::runTask(ash.requests->confirm(quote));
    auto incoming = testsupport::runTask(gary.requests->incoming());
    // Guards the dereference below; when a fatal assertion fails in SetUp, gtest does not run the
    // test body.
    ASSERT_TRUE(incoming.has_value());
    commit = testsupport::runTask(gary.requests->accept(*incoming));
    // The world starts out agreeing with gary's session, so a delivery meets no mismatch until a
    // test changes one of these.
    world.running = gary.inputs.selection;
    world.account = gary.inputs.account;
    world.presence = gary.inputs.session->presence;
    // The default delivery; a test can replace it, since the port looks world.deliver up on every
    // call.
    world.deliver = [this](RecoveredTradeSession session, TradeDeliveryPlanSeal seal) {
        return play(std::move(session), std::move(seal));
    };
    // Shares the journal that gary's requests worked on, so it must be made after the trade was
    // accepted to start from that state.
    coordinator = std::make_unique<Probe>(gary.journal, ports());
}

// Enters one player in the ledger and rebuilds the trader's inputs around the result. Each step
// uses the one before: the save gives the identity, the identity the enrolment and checkpoint, and
// these the session and baseline.
void TradeDeliveryTest::join(
    Trader& trader, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies)
{
    const auto character = joinCharacter(login);
    auto& inputs = trader.inputs;
    const auto rom = fixtures::fireRed().romSHA1();
    const std::vector<pryltrade::PartyMon> party { distinctMonster(firstSpecies),
        distinctMonster(static_cast<std::uint16_t>(firstSpecies + 1)) };
    // Replaces the constructor's default save, so the head, account and session made there no
    // longer fit and are all replaced below. The selection is kept, with generation 4 for both
    // traders.
    inputs.save = partySaveOf(party);
    const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
    // The ledger gets the very records that were written to the save, so both sides agree on what
    // the player owns.
    fake.ledger().enrol(pryltrade::ServiceSaveScope::make(
                            character.account, character.id, rom, fakeservice::hexID(seed), identity.lineage),
        party);
    inputs.head = fake.ledger().checkpoint(character.id, identity.imageDigest, fixtures::baselineCounter);
    inputs.account = SaveReconciliationAccount::make(
        character.credential->credentialRevision(), character.id, origin, prefix);
    prylservices::ServicePresenceContext presence { rom, inputs.selection.generation, 1,
        { 3, rom, character.id, inputs.account.credentialRevision } };
    inputs.session = ReconciledSaveSession { inputs.selection, inputs.account, inputs.head,
        fake.ledger().openSession(character.id), presence };
    // Taken once save, head, account and session are final, because controlled reads all of them
    // and the result is a copy.
    trader.baseline = inputs.controlled();
    trader.client = prylservices::trade::ServiceLedgerTradeClient::create(character.credential, http, clock);
    trader.client->setActive(true);
    trader.saves = std::make_shared<prylservices::ServiceSaveClient>(character.credential, http, clock);
    trader.saves->setActive(true);
    trader.journal = std::make_shared<pryltradestorage::TradeJournal>(fileURL(trader.folder));
    trader.requests = std::make_unique<TradeRequestCoordinator>(trader.journal, requestPorts(trader));
}

// The callbacks hold the trader by reference: they see later changes to its inputs, and the trader
// must stay in place for as long as its requests exist.
TradeRequestPorts TradeDeliveryTest::requestPorts(Trader& trader)
{
    // The entries are matched by position, so their order must follow the declaration of
    // TradeRequestPorts.
    return {
        [&trader](std::optional<pryltrade::ServiceSaveReceipt>) -> QCoro::Task<TradeRequestBaseline> {
            // The receipt passed in is ignored: the answer is the baseline stored by join, even
            // when a newer one is asked for.
            co_return TradeRequestBaseline(*trader.baseline);
        },
        [&trader](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
            return sendLedgerTradeAction(trader.client, std::move(action), std::move(sessionID));
        },
        [&trader] { return trader.inputs.account; },
        [&trader]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(trader.inputs.selection);
        },
        [&trader] { return trader.inputs.session; },
        [&trader] { return std::optional(trader.inputs.session->presence); },
        [&trader] { trader.client->resetConnection(); },
    };
}

TradeDeliveryPorts TradeDeliveryTest::ports()
{
    TradeDeliveryPorts made;
    made.deliver = [this](RecoveredTradeSession session, TradeDeliveryPlanSeal seal) {
        world.calls.push_back("deliver");
        return world.deliver(std::move(session), std::move(seal));
    };
    // A coroutine lambda reads its captures from the closure, so the ports must stay alive while a
    // reply is awaited.
    made.trade
        = [this](pryltrade::ServiceLedgerTradeAction action,
              std::optional<std::string> sessionID) -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
        world.calls.push_back("trade");
        // Recorded before sending, so an action whose sending fails is still listed. The copy has
        // to be taken here, as the action is moved away below.
        world.sent.push_back(action);
        world.sessions.push_back(sessionID);
        world.beforeSend(action);
        auto reply = co_await sendLedgerTradeAction(gary.client, std::move(action), std::move(sessionID));
        // Changes the reply after the ledger has acted, so a test can make the coordinator see
        // something other than what the service did.
        world.alterReply(reply);
        co_return reply;
    };
    made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
        // Runs before the running cartridge is read, so a hook that swaps it changes this very
        // answer.
        world.duringIdentity();
        if (!world.running)
            throw std::runtime_error("No cartridge runs.");
        co_return SaveReconciliationSelection(*world.running);
    };
    made.account = [this] { return world.account; };
    made.currentPresence = [this] { return world.presence; };
    made.retireGameplay = [this] { world.calls.push_back("retireGameplay"); };
    made.resetTransports = [this] { world.calls.push_back("resetTransports"); };
    made.newOperationID = [this] {
        char id[33];
        // The counter rises before use, so successive IDs differ: a count of 1 gives 0xde12,
        // padded with 28 zeros. The buffer holds 32 digits and the closing null.
        std::snprintf(id, sizeof id, "%032x", ++world.operationIDs + 0xde11);
        return std::string(id);
    };
    return made;
}

prylruntime::AuthoritativeTradeRecovery TradeDeliveryTest::binding() const
{
    const auto& debt = commit->debt;
    // Both contexts come from the debt's baseline receipt, as in this stage the save from before
    // the trade is the one to restore.
    return { debt.requestID, debt.tradeID, prylruntime::AuthoritativeTradeRecovery::Stage::committed,
        SaveReconciliation::context(debt.baseline), SaveReconciliation::context(debt.baseline) };
}

// The session as it stands after the committed trade was found in the journal and the earlier save
// was restored. It needs the commit made in SetUp.
RecoveredTradeSession TradeDeliveryTest::recovered() const
{
    const auto& inputs = gary.inputs;
    const auto bound = binding();
    TradeRecoverySelection selection { commit->journal, commit->debt,
        pryltrade::ServiceLedgerTradeStage::committed, commit->debt.baseline, inputs.save, bound };
    TradeRecoveryRestoration restored { { bound.selected(),
                                            prylruntime::AuthoritativeRecoveryGate::tradeRecovery(bound),
                                            inputs.selection.generation, std::string(64, 'f') },
        inputs.selection, inputs.session->presence };
    return { std::move(selection), { std::move(restored) }, inputs.account, inputs.session->sessionID };
}

std::shared_ptr<ControlledTradeLease> TradeDeliveryTest::liveLease() const
{
    const auto& inputs = gary.inputs;
    const auto& rom = inputs.selection.romSHA1;
    const auto generation = inputs.selection.generation;
    const auto& receipt = commit->debt.baseline;
    // Identity, reservation, observation and snapshot all carry the same cartridge and generation,
    // since together they describe one held game. The memory is zeroed and there are no RAM
    // expectations, so it suits tests that do not read the game's memory.
    return std::make_shared<ControlledTradeLease>(
        pryltrade::TradeDeliveryIdentity(rom, receipt.scope.lineage, inputs.cartridgeToken, generation),
        std::make_shared<prylruntime::EmulatorInputReservation>(generation, rom), receipt.counter,
        std::make_shared<prylruntime::NativeFrameObservation>(generation, rom),
        prylruntime::ReservedEmulatorSnapshot { generation, rom, 50, 50,
            { std::vector<std::uint8_t>(0x40000), std::vector<std::uint8_t>(0x8000), nullptr, {} } },
        std::vector<prylcore::RAMExpectation> {});
}

RecoveredTradeSession TradeDeliveryTest::heldLive(std::shared_ptr<ControlledTradeLease> lease) const
{
    const auto& inputs = gary.inputs;
    const auto& receipt = commit->debt.baseline;
    const auto& rom = inputs.selection.romSHA1;
    const auto generation = inputs.selection.generation;
    // Read through the lease before it is moved away below. The reference stays good afterwards,
    // as the moved pointer keeps the same lease alive.
    const auto& boundary = lease->boundary;
    const auto& party = commit->journal.baseline.party;
    // The frame is the lease's own, 50 for one from liveLease, while digest and counter are the
    // receipt's, so the proof links the held game to the save the service knows.
    prylfeatures::FireRedLiveSaveValidation proof { { rom, receipt.scope.lineage, inputs.cartridgeToken,
                                                        generation },
        boundary.frameSequence, receipt.digest, receipt.counter,
        pryltrade::TradePartyImage(party.bytes, party.countByte), std::string(64, 'a') };
    // Differs from a recovered session only in its native part; journal, debt and account are the
    // same.
    auto session = recovered();
    session.native.value = std::make_shared<const HeldLiveTradeBaseline>(
        std::move(lease), inputs.account, inputs.session->presence, receipt, std::move(proof));
    return session;
}

pryltrade::TradeDeliveryPlan TradeDeliveryTest::plan(const RecoveredTradeSession& session) const
{
    return deliveryPlan(session, gary.inputs.cartridgeToken);
}

ControlledSaveCompletion TradeDeliveryTest::completion(
    const pryltrade::TradeDeliveryPlan& plan, std::optional<std::uint32_t> counter) const
{
    return plannedCompletion(plan, gary.inputs.save, counter);
}

RecoveredTradeSession TradeDeliveryTest::reloaded(RecoveredTradeSession session)
{
    // Works for a restored session only: for one from heldLive, std::get throws
    // std::bad_variant_access.
    auto& restored = std::get<TradeRecoveryRestoration>(session.native.value);
    // The generation goes from 4 to 5 in the selection, the presence and the receipt alike;
    // leaving one behind would make the session contradict itself.
    const auto generation = restored.selection.generation + 1;
    restored.selection.generation = generation;
    restored.presence.emulationGeneration = generation;
    restored.receipt.generation = generation;
    // The ports answer from world, so it has to follow, or the reloaded session would look stale.
    // The inputs of gary stay at 4, and a later call of recovered gives the old generation again.
    world.running = restored.selection;
    world.presence = restored.presence;
    return session;
}

QCoro::Task<ControlledSaveCompletion> TradeDeliveryTest::play(
    RecoveredTradeSession session, TradeDeliveryPlanSeal seal)
{
    const auto planned = plan(session);
    // The plan is sealed before the game changes. If sealing throws, neither the log entry nor the
    // completed save comes about, so a test can tell the two orders apart.
    co_await seal(planned);
    world.calls.push_back("game changed");
    co_return completion(planned);
}

} // namespace prylsavecoordinator::deliveryfixtures
