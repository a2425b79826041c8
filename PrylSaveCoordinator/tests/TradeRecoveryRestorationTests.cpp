/*
 * Drives the coordinator's restore step for one trade and checks which save it ends on, or which
 * error it refuses with. The fixture's ports share its fields: a test sets the stage, journal,
 * live game and alter hooks, a run reads them through the ports, and the ports count and record
 * what was asked of them. A run sends a Recover request, takes either the held live game or a
 * battery restore, then sends BeginRecovery. The last two tests and the two tables differ in where
 * along that path something goes wrong. Table rows share one coordinator and one emulator session,
 * so each loop resets the fields before it arranges its row.
 */
#include "ReconciliationFixture.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator::restorationtests {
namespace {

using Case = TradeRecoveryError::Case;
using State = TradeRecoveryCoordinator::State;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeReply;
using pryltrade::ServiceLedgerTradeStage;

// The coordinator with the restoration opened to the tests, run as one operation of a recovery.
class Probe : public TradeRecoveryCoordinator {
public:
    using TradeRecoveryCoordinator::TradeRecoveryCoordinator;

    TradeRecoveryOutcome run(std::function<QCoro::Task<TradeRecoveryOutcome>(std::uint64_t)> body)
    {
        // Gives back a finished outcome instead of a task, so a refusal reaches the test as an
        // ordinary exception.
        return testsupport::runTask(operate(64, {}, std::nullopt, std::move(body)));
    }
    // Not a coroutine itself: it moves its arguments on and hands back restore's own task, so an
    // error in the restoration surfaces where that task is awaited.
    QCoro::Task<TradeRecoveryOutcome> restoreStage(pryltradestorage::TradeJournalSnapshot journal,
        pryltrade::ServiceLedgerTradeDebt debt, ServiceLedgerTradeStage stage,
        std::optional<pryltrade::ServiceSaveReceipt> accepted, SaveReconciliationSelection selection,
        SaveReconciliationAccount account, std::uint64_t revision)
    {
        return restore(std::move(journal), std::move(debt), stage, std::move(accepted), std::move(selection),
            std::move(account), revision);
    }
};

// The player's trade of the service's head save, recovered on the direct-save cartridge running in a
// real emulator session: the ledger's two recovery answers are scripted over real service receipts, and
// the restore port replaces the battery through the session as the hub does, then reconnects presence.
class TradeRecoveryRestorationTest : public savecoordinatortests::ReconciliationTest {
protected:
    using State = TradeRecoveryCoordinator::State;

    void SetUp() override
    {
        // Comes first because everything below copies from the base fixture's head save, player
        // and selection.
        ReconciliationTest::SetUp();
        account = player;
        debt.baseline = serviceHead;
        deliveredImage = image(9);
        // Starts as a copy of the head so that the scope carries over, then becomes its direct
        // successor: a head at revision r gives a delivery at r + 1 whose base revision is r and
        // whose base digest is the head's. The digest is worked out from deliveredImage, so
        // receipt and image agree.
        delivered = serviceHead;
        delivered.revision = serviceHead.revision + 1;
        delivered.digest = TradeRecoveryValidation::digest(deliveredImage);
        delivered.counter = 9;
        delivered.transactionID = std::string(32, '4');
        delivered.purpose = pryltrade::ServiceSavePurpose::tradeDelivery;
        delivered.tradeID = debt.tradeID;
        delivered.baseRevision = serviceHead.revision;
        delivered.baseDigest = serviceHead.digest;
        const auto& scope = serviceHead.scope;
        journal.scope = pryltradestorage::TradeJournalScope::make(
            scope.accountID, origin, prefix, player.playerID, rom, scope.campaignID, scope.lineage);
        // The ports capture the fixture and read its fields when called, so a test can still
        // change stage, hooks or presence after this point.
        coordinator = std::make_unique<Probe>(std::make_shared<pryltradestorage::TradeJournal>(journalRoot()),
            TradeJournalLeftovers(journalRoot(), asideFolder()), ports());
        coordinator->setOnChange([this](State state) { states.push_back(state); });
    }

    // The save the ledger names for the stage, and its image.
    const pryltrade::ServiceSaveReceipt& selected() const
    {
        return stage == ServiceLedgerTradeStage::committed ? serviceHead : delivered;
    }
    // Decided by the same test as selected(), so the receipt and the image in an answer belong to
    // the same save.
    const Bytes& selectedImage() const
    {
        return stage == ServiceLedgerTradeStage::committed ? headImage : deliveredImage;
    }

    // Wraps a state in the account, player and credential revision the run expects, so a reply
    // passes those checks unless an alter hook changes it.
    ServiceLedgerTradeReply answer(ServiceLedgerTradeReply::State state) const
    {
        return { serviceHead.scope.accountID, player.playerID, player.credentialRevision, std::move(state) };
    }

    TradeRecoveryPorts ports()
    {
        TradeRecoveryPorts made;
        made.trade = [this](ServiceLedgerTradeAction action) -> QCoro::Task<ServiceLedgerTradeReply> {
            // Recorded before any answer is made, so a request whose reply is refused still
            // counts.
            sentActions.push_back(action);
            // The answer for an action other than the two handled below, which carries no recovery
            // at all.
            ServiceLedgerTradeReply reply = answer(ServiceLedgerTradeReply::Work {});
            if (std::holds_alternative<ServiceLedgerTradeAction::Recover>(action.value)) {
                // Built from the debt and stage as they stand at the call. The hook runs
                // afterwards, so what it changes is not overwritten.
                reply
                    = answer(ServiceLedgerTradeReply::Recovery { debt, stage, selected(), selectedImage() });
                alterRecovery(reply);
            } else if (std::holds_alternative<ServiceLedgerTradeAction::BeginRecovery>(action.value)) {
                // The session ID is 32 lower-case characters, the shape that the rows with a
                // changed ID depart from.
                reply = answer(ServiceLedgerTradeReply::RecoverySession {
                    debt, stage, selected(), std::string(32, '3') });
                alterSession(reply);
            }
            co_return reply;
        };
        made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
            // Hash and generation come from the running session, but the token comes from the
            // fixture's selection. The run works on its own copy of the selection, so changing the
            // token here midway looks like another cartridge.
            const prylruntime::EmulatorCartridgeIdentity running = co_await session->cartridgeIdentity();
            co_return SaveReconciliationSelection { selection.token, running.romSHA1, running.generation };
        };
        made.restore
            = [this](TradeRecoverySelection, prylruntime::AuthoritativeBatteryReplacement replacement,
                  std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit)
            -> QCoro::Task<TradeRecoveryRestoration> {
            ++restores;
            // The last argument is the digest of the battery in the store at this moment, so the
            // store must already hold one for this cartridge.
            const prylruntime::AuthoritativeRestoreReceipt receipt
                = co_await session->replaceAuthoritativeBattery(
                    std::make_shared<const prylruntime::AuthoritativeBatteryReplacement>(
                        std::move(replacement)),
                    store, permit, store.load(rom).value().image.digest());
            // Runs when the battery is already replaced but presence still belongs to the game
            // before the reload.
            duringRestore();
            const SaveReconciliationSelection reloaded { selection.token, rom, receipt.generation };
            // The reload changed the generation, so presence is made anew for it. It is set before
            // the hook runs: a hook that alters only the returned restoration leaves the current
            // presence as it was.
            presence = connected(reloaded);
            TradeRecoveryRestoration restored { receipt, reloaded, *presence };
            alterRestoration(restored);
            co_return restored;
        };
        made.currentPresence = [this] {
            // Counted before the comparison, so the first read is number 1. Once dropped, presence
            // stays gone for later reads too.
            ++presenceReads;
            if (presenceReads == dropPresenceAtRead)
                presence.reset();
            return presence;
        };
        made.resetTransports = [] {};
        made.newOperationID = [] { return std::string(32, '6'); };
        // A null result tells the coordinator that the live game cannot serve, and a committed
        // trade then goes on to a restore.
        made.preserveLive
            = [this](TradeRecoverySelection,
                  SaveReconciliationAccount) -> QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> {
            ++preservations;
            co_return live;
        };
        made.currentAccount = [this] { return account; };
        return made;
    }

    // Presence for `game` as a fresh connection brings it up.
    prylservices::ServicePresenceContext connected(const SaveReconciliationSelection& game)
    {
        // Raised on each call and used both in the context and in its session, so a reconnection
        // differs from the presence before it even for the same game.
        ++connections;
        return { game.romSHA1, game.generation, connections,
            { connections, game.romSHA1, player.playerID, player.credentialRevision } };
    }

    // The running game held unchanged as the baseline save, proven at its current frame.
    std::shared_ptr<const HeldLiveTradeBaseline> heldBaseline()
    {
        const std::uint64_t running = generation();
        prylcore::Uuid token {};
        // The RFC 4122 form is the UUID's 16 bytes in standard order, copied one for one into the
        // other UUID type.
        const QByteArray bytes = selection.token.toRfc4122();
        std::copy(bytes.begin(), bytes.end(), token.begin());
        const std::string& lineage = serviceHead.scope.lineage;
        // Tied to the generation running now. A restore changes the generation, so a lease made
        // before one cannot stand for the game after it, and the tests build a new one for each
        // row.
        lease = std::make_shared<ControlledTradeLease>(
            pryltrade::TradeDeliveryIdentity(rom, lineage, token, running),
            std::make_shared<prylruntime::EmulatorInputReservation>(running, rom), serviceHead.counter,
            std::make_shared<prylruntime::NativeFrameObservation>(running, rom),
            prylruntime::ReservedEmulatorSnapshot {
                running, rom, 40, 40, prylcore::MemorySnapshot(Bytes(0x40000), Bytes(0x8000), nullptr, {}) },
            std::vector<prylcore::RAMExpectation> {});
        // Set before the baseline is built because the baseline takes a presence, and the run
        // later compares against the current one.
        presence = connected({ selection.token, rom, running });
        // The 40 here matches the one in the lease's snapshot. Digest and counter are taken from
        // the head save, not worked out from the snapshot's memory, so that memory need not hold a
        // real game.
        return std::make_shared<const HeldLiveTradeBaseline>(lease, player, *presence, serviceHead,
            prylfeatures::FireRedLiveSaveValidation { { rom, lineage, token, running }, 40,
                serviceHead.digest, serviceHead.counter,
                pryltrade::TradePartyImage(std::vector<std::uint8_t>(600), 1), std::string(64, 'e') });
    }

    // Restores the trade at `stage` for the running game as it stands now.
    TradeRecoveryOutcome recover()
    {
        // An earlier restore leaves the selection with an old generation. This brings it up to
        // date, and it then stays at the value from before the restore for the whole run, which
        // some hooks rely on.
        selection.generation = generation();
        // Only a delivered trade has a save that was accepted, and the ledger's receipt has to
        // match it.
        const std::optional<pryltrade::ServiceSaveReceipt> accepted
            = stage == ServiceLedgerTradeStage::delivered ? std::optional(delivered) : std::nullopt;
        // Capturing by reference works because run returns only once the operation has ended,
        // while these locals still exist.
        return coordinator->run([&](std::uint64_t epoch) {
            return coordinator->restoreStage(journal, debt, stage, accepted, selection, player, epoch);
        });
    }

    // The refusal the restoration ends with, or nothing when it succeeds.
    std::optional<TradeRecoveryError> refusal()
    {
        // Catches only the coordinator's own error type. Another exception passes through and
        // fails the test instead of counting as a refusal.
        try {
            recover();
            return std::nullopt;
        } catch (const TradeRecoveryError& error) {
            return error;
        }
    }

    // Gives the journal a delivered save, with or without the deliver intent it was to be sent under.
    void deliveredLocally(bool withIntent)
    {
        // The receipt keeps its default values: the rows that use it vary only whether it is
        // present and whether a deliver action stands beside it.
        journal.deliveredSave = pryltradestorage::TradeDeliveredSaveReceipt {};
        if (!withIntent)
            return;
        pryltradestorage::TradeJournalActionRecord deliver;
        deliver.intent.action = pryltradestorage::TradeJournalAction::deliver;
        journal.actions.push_back(deliver);
    }

    // Reduces the recorded actions to names in the order sent, so one comparison checks number,
    // kind and order together.
    std::vector<std::string> sentKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& action : sentActions)
            kinds.push_back(std::holds_alternative<ServiceLedgerTradeAction::Recover>(action.value)
                    ? "recover"
                    : std::holds_alternative<ServiceLedgerTradeAction::BeginRecovery>(action.value)
                    ? "begin"
                    : "other");
        return kinds;
    }

    pryltrade::ServiceLedgerTradeDebt debt = pryltrade::ledgerfixtures::debt();
    ServiceLedgerTradeStage stage = ServiceLedgerTradeStage::committed;
    pryltrade::ServiceSaveReceipt delivered;
    Bytes deliveredImage;
    pryltradestorage::TradeJournalSnapshot journal;
    std::optional<SaveReconciliationAccount> account;
    // The hooks start as functions that do nothing, since the ports call them without a check and
    // calling an empty std::function throws.
    std::function<void(ServiceLedgerTradeReply&)> alterRecovery = [](ServiceLedgerTradeReply&) {};
    std::function<void(ServiceLedgerTradeReply&)> alterSession = [](ServiceLedgerTradeReply&) {};
    std::function<void(TradeRecoveryRestoration&)> alterRestoration = [](TradeRecoveryRestoration&) {};
    std::function<void()> duringRestore = [] {};
    std::shared_ptr<const HeldLiveTradeBaseline> live;
    std::shared_ptr<ControlledTradeLease> lease;
    int presenceReads = 0;
    // Zero means never, because reads are counted from 1. After a restore, read 1 comes before
    // BeginRecovery is sent and read 2 after it, so the same loss ends as presenceChanged in one
    // case and invalidReply in the other.
    int dropPresenceAtRead = 0;
    std::vector<ServiceLedgerTradeAction> sentActions;
    std::vector<State> states;
    int restores = 0;
    int preservations = 0;
    // Declared last so that it is destroyed first, before the fields its ports and its change
    // callback point to.
    std::unique_ptr<Probe> coordinator;
};

TEST_F(TradeRecoveryRestorationTest, EachStageEndsOnItsOwnSaveThroughTheLiveGameOrARestore)
{
    // What the journal holds of a delivery on this device.
    enum class Local { nothing, savedOnly, savedAndDeliverJournaled };
    struct Row {
        const char* name;
        ServiceLedgerTradeStage stage;
        Local local;
        bool liveCanServe;
        bool restored;
        // How often the live game is asked for: once for a committed trade with no local delivery,
        // and not at all otherwise.
        int preservations;
    };
    // The last three rows offer a held live game and still expect a restore. A saved delivery in
    // the journal, or the delivered stage, is enough to pass the live game over.
    const Row rows[] = {
        { "committed, live game held", ServiceLedgerTradeStage::committed, Local::nothing, true, false, 1 },
        { "committed, live game cannot serve", ServiceLedgerTradeStage::committed, Local::nothing, false,
            true, 1 },
        { "committed after a local delivery", ServiceLedgerTradeStage::committed,
            Local::savedAndDeliverJournaled, true, true, 0 },
        // Its deliver was never journaled, so never sent: the trade is played again from the baseline.
        { "committed after a local delivery never sent", ServiceLedgerTradeStage::committed, Local::savedOnly,
            true, true, 0 },
        { "delivered", ServiceLedgerTradeStage::delivered, Local::nothing, true, true, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stage = row.stage;
        // An earlier row may have left a delivery in the journal, which would send the next one
        // down the restore path.
        journal.deliveredSave.reset();
        journal.actions.clear();
        if (row.local != Local::nothing)
            deliveredLocally(row.local == Local::savedAndDeliverJournaled);
        // Made before the starting values are read, and with the current generation, since the row
        // before may have reloaded the game.
        live = row.liveCanServe ? heldBaseline() : nullptr;
        const std::uint64_t startGeneration = generation();
        const Bytes startBattery = battery();
        sentActions.clear();
        states.clear();
        restores = preservations = 0;

        const TradeRecoveryOutcome outcome = recover();

        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->recovery.receipt, selected());
        EXPECT_EQ(outcome->recovery.image, selectedImage());
        EXPECT_EQ(outcome->recovery.stage, stage);
        EXPECT_EQ(outcome->sessionID, std::string(32, '3'));
        EXPECT_EQ(outcome->account, player);
        // The outcome carries a live game exactly when no restore took place.
        EXPECT_EQ(outcome->native.live() != nullptr, !row.restored);
        // After a restore this is the new connection's presence, not the one from before the
        // reload.
        EXPECT_EQ(outcome->presence(), presence);
        EXPECT_EQ(sentKinds(), (std::vector<std::string> { "recover", "begin" }));
        const auto& begun = std::get<ServiceLedgerTradeAction::BeginRecovery>(sentActions.back().value);
        // The session must be opened on the save that the Recover answer named, at the same stage.
        EXPECT_EQ(begun.receipt, selected());
        EXPECT_EQ(begun.stage, stage);
        EXPECT_EQ(preservations, row.preservations);
        EXPECT_EQ(restores, row.restored ? 1 : 0);
        // A permit taken for a restore must be given up by the time the run has succeeded.
        EXPECT_FALSE(coordinator->holdsPermit());
        if (row.restored) {
            EXPECT_EQ(battery(), selectedImage());
            EXPECT_NE(generation(), startGeneration);
            EXPECT_EQ(
                outcome->selection(), (SaveReconciliationSelection { selection.token, rom, generation() }));
            // The restoring state shows up only on this path. With a live game the run goes
            // straight to beginning.
            EXPECT_EQ(states, (std::vector<State> { State::restoring, State::beginning, State::ready }));
        } else {
            // Using the live game must leave it untouched, with neither a new battery nor a
            // reload.
            EXPECT_EQ(battery(), startBattery);
            EXPECT_EQ(generation(), startGeneration);
            EXPECT_EQ(outcome->selection(), selection);
            EXPECT_EQ(states, (std::vector<State> { State::beginning, State::ready }));
        }
    }
}

TEST_F(TradeRecoveryRestorationTest, WhatTheLedgerOrTheRestoreCannotProveIsRefused)
{
    using Reply = ServiceLedgerTradeReply;
    // Holds the ID by value because the hook runs long after the row's arrange call has returned.
    // The rows try 31 and 33 characters, and 32 characters ending in a capital A, so length and
    // case are each checked alone.
    const auto sessionID = [](std::string id) {
        return [id](Reply& reply) { std::get<Reply::RecoverySession>(reply.state).sessionID = id; };
    };
    struct Row {
        const char* name;
        std::function<void()> arrange;
        TradeRecoveryError error;
        // Shows how far the run got: 0 means refused before the ledger was asked, 1 means Recover
        // was sent, and 2 means BeginRecovery was sent as well.
        int requests;
        bool batteryReplaced;
    };
    const Row rows[] = {
        { "another cartridge running", [this] { journal.scope.romSHA1 = std::string(40, 'b'); },
            TradeRecoveryError::differentCartridge(std::string(40, 'b')), 0, false },
        { "a reply for another account", [this] { alterRecovery = [](Reply& r) { r.accountID += "x"; }; },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "a reply under another credential",
            [this] { alterRecovery = [](Reply& r) { r.credentialRevision += 1; }; },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "no recovery in the reply", [this] { alterRecovery = [](Reply& r) { r.state = Reply::Work {}; }; },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "a recovery of another debt",
            [this] { alterRecovery = [](Reply& r) { std::get<Reply::Recovery>(r.state).debt.slot += 1; }; },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "a recovery of another stage",
            [this] {
                // The run is for a committed trade, so a delivered stage in the reply contradicts
                // what was asked.
                alterRecovery = [](Reply& r) {
                    std::get<Reply::Recovery>(r.state).stage = ServiceLedgerTradeStage::delivered;
                };
            },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "a committed trade on a save other than its baseline",
            [this] {
                alterRecovery = [this](Reply& r) { std::get<Reply::Recovery>(r.state).receipt = delivered; };
            },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "a delivered save other than the one accepted",
            [this] {
                // The run accepts the save with counter 9, while the reply names the same save
                // with counter 10.
                stage = ServiceLedgerTradeStage::delivered;
                alterRecovery = [](Reply& r) { std::get<Reply::Recovery>(r.state).receipt.counter += 1; };
            },
            TradeRecoveryError(Case::invalidReply), 1, false },
        { "another cartridge running meanwhile",
            [this] { alterRecovery = [this](Reply&) { selection.token = QUuid::createUuid(); }; },
            TradeRecoveryError(Case::retired), 1, false },
        { "a restore that did not reload the game",
            [this] {
                // Receipt and selection both report the generation from before the restore. They
                // agree with each other, so only a comparison with the starting generation exposes
                // them.
                alterRestoration = [this](TradeRecoveryRestoration& r) {
                    r.receipt.generation = selection.generation;
                    r.selection.generation = selection.generation;
                };
            },
            TradeRecoveryError(Case::invalidReply), 1, true },
        { "a restore naming another cartridge token",
            [this] {
                alterRestoration
                    = [](TradeRecoveryRestoration& r) { r.selection.token = QUuid::createUuid(); };
            },
            TradeRecoveryError(Case::invalidReply), 1, true },
        { "restored presence of another player",
            [this] {
                // The current presence is changed along with the reported one, so the two still
                // match and the wrong player is the only thing left to refuse.
                alterRestoration = [this](TradeRecoveryRestoration& r) {
                    r.presence.session.playerID = "blue";
                    presence = r.presence;
                };
            },
            TradeRecoveryError(Case::presenceChanged), 1, true },
        { "presence gone after the restore", [this] { dropPresenceAtRead = 1; },
            TradeRecoveryError(Case::presenceChanged), 1, true },
        { "presence gone during the session request", [this] { dropPresenceAtRead = 2; },
            TradeRecoveryError(Case::invalidReply), 2, true },
        { "a session id of 31 characters", [&, this] { alterSession = sessionID(std::string(31, '3')); },
            TradeRecoveryError(Case::invalidReply), 2, true },
        { "a session id of 33 characters", [&, this] { alterSession = sessionID(std::string(33, '3')); },
            TradeRecoveryError(Case::invalidReply), 2, true },
        { "a session id in upper case", [&, this] { alterSession = sessionID(std::string(31, '3') + "A"); },
            TradeRecoveryError(Case::invalidReply), 2, true },
        { "a session on another save",
            [this] {
                alterSession
                    = [](Reply& r) { std::get<Reply::RecoverySession>(r.state).receipt.revision += 1; };
            },
            TradeRecoveryError(Case::invalidReply), 2, true },
        { "a session for another player", [this] { alterSession = [](Reply& r) { r.playerID = "blue"; }; },
            TradeRecoveryError(Case::invalidReply), 2, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row rewrites the journal's cartridge hash. Without this copy, put back at the
        // end of the loop, each later row would stop at that check.
        const auto pristine = journal;
        stage = ServiceLedgerTradeStage::committed;
        alterRecovery = alterSession = [](Reply&) {};
        alterRestoration = [](TradeRecoveryRestoration&) {};
        presenceReads = dropPresenceAtRead = 0;
        sentActions.clear();
        restores = 0;
        selection.generation = generation();
        const Bytes startBattery = battery();
        // Follows the resets, which would otherwise wipe out the row's own hook, stage or read
        // number.
        row.arrange();

        EXPECT_EQ(refusal(), row.error);
        EXPECT_EQ(static_cast<int>(sentActions.size()), row.requests);
        // After the first row that replaces the battery, later rows already start with the head
        // image in place, so this count is what shows that a replacement took place.
        EXPECT_EQ(restores, row.batteryReplaced ? 1 : 0);
        // Nothing is undone: a battery replaced stays replaced.
        EXPECT_EQ(battery(), row.batteryReplaced ? headImage : startBattery);
        // A refusal parks the coordinator in held, yet the next row can run on it again.
        EXPECT_EQ(coordinator->state(), State::held);
        EXPECT_FALSE(coordinator->holdsPermit());
        journal = pristine;
    }
}

// Looks at the permit twice, inside the operation while the error passes and after the run has
// ended, to pin down which of the two gives it up.
TEST_F(TradeRecoveryRestorationTest, AFailedRestoreProofLeavesThePermitForTheRunsErrorExit)
{
    alterRestoration = [this](TradeRecoveryRestoration& r) { r.receipt.generation = selection.generation; };
    selection.generation = generation();
    // Stays empty if the catch block is never reached, and the comparison with true then fails.
    std::optional<bool> heldWhenFailing;
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit;
    EXPECT_THROW(coordinator->run([&](std::uint64_t epoch) -> QCoro::Task<TradeRecoveryOutcome> {
        try {
            co_return co_await coordinator->restoreStage(
                journal, debt, stage, std::nullopt, selection, player, epoch);
        } catch (const TradeRecoveryError&) {
            heldWhenFailing = coordinator->holdsPermit();
            // Thrown again so that the run itself sees the failure and takes its error exit.
            throw;
        }
    }),
        TradeRecoveryError);
    EXPECT_EQ(heldWhenFailing, true);
    EXPECT_FALSE(coordinator->holdsPermit());
}

TEST_F(TradeRecoveryRestorationTest, RetiringDuringTheRestoreStopsTheRunAtItsNextCheck)
{
    // Retires the coordinator from inside the restore port, after the battery has been replaced,
    // so the restore still completes and is counted.
    duringRestore = [this] { coordinator->retire(); };
    selection.generation = generation();
    EXPECT_EQ(refusal(), TradeRecoveryError(Case::retired));
    EXPECT_EQ(restores, 1);
    // Ends in idle, not in held as a refusal does, and beginning is never reached, so no session
    // is asked for.
    EXPECT_EQ(states, (std::vector<State> { State::restoring, State::idle }));
    EXPECT_EQ(sentKinds(), std::vector<std::string> { "recover" });
    EXPECT_FALSE(coordinator->holdsPermit());
}

// In these rows a held game was on offer and then failed a check. The run is refused and does not
// fall back to a restore, which would overwrite the running game.
TEST_F(TradeRecoveryRestorationTest, AHeldLiveGameIsUsedOnlyWhileItStillProvesTheBaseline)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        TradeRecoveryError error;
        // With 1 the held game is turned down before BeginRecovery is sent, with 2 only once its
        // reply is in.
        int requests;
    };
    const Row rows[] = {
        { "no presence", [this] { presence.reset(); }, TradeRecoveryError(Case::presenceChanged), 1 },
        { "signed out", [this] { account.reset(); }, TradeRecoveryError(Case::presenceChanged), 1 },
        { "the game saved since it was proven", [this] { lease->completed(serviceHead.counter + 1); },
            TradeRecoveryError(Case::retired), 1 },
        { "the hold released", [this] { lease->reservation->cancel(); }, TradeRecoveryError(Case::retired),
            1 },
        { "a baseline of another save",
            [this] {
                // The reference stays valid while the replacement is built, because live is
                // assigned only after make_shared has finished. Only the transaction ID differs
                // from the real baseline.
                const auto& held = *live;
                auto receipt = held.receipt();
                receipt.transactionID = std::string(32, '8');
                live = std::make_shared<const HeldLiveTradeBaseline>(
                    lease, held.account(), held.presence(), receipt, held.validation());
            },
            TradeRecoveryError(Case::invalidReply), 1 },
        { "presence replaced during the session request",
            [this] {
                // Runs while the session request is being answered, so presence was right when the
                // request went out and wrong when the reply came back.
                alterSession = [this](ServiceLedgerTradeReply&) { presence->connectionGeneration += 1; };
            },
            TradeRecoveryError(Case::presenceChanged), 2 },
        { "a session for another stage",
            [this] {
                alterSession = [](ServiceLedgerTradeReply& r) {
                    std::get<ServiceLedgerTradeReply::RecoverySession>(r.state).stage
                        = ServiceLedgerTradeStage::delivered;
                };
            },
            TradeRecoveryError(Case::invalidReply), 2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Gives each row a new lease and presence, since rows cancel the reservation, advance the
        // save counter or drop the presence.
        live = heldBaseline();
        account = player;
        alterSession = [](ServiceLedgerTradeReply&) {};
        sentActions.clear();
        restores = 0;
        row.arrange();
        EXPECT_EQ(refusal(), row.error);
        EXPECT_EQ(static_cast<int>(sentActions.size()), row.requests);
        EXPECT_EQ(restores, 0);
    }
}

} // namespace
} // namespace prylsavecoordinator::restorationtests
