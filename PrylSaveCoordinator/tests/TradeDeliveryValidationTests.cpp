/*
 * Checks the conditions under which the coordinator still accepts a recovered session: its parts
 * agree with each other, the running game, account and presence are the session's, and the journal
 * holds the same trade. A last test decides whether a journaled intent still waits for an answer.
 * Sessions come in two forms, one restored from the trade and one that holds a live game through a
 * lease. The table tests begin each row from a good session, world or snapshot, change one aspect
 * and compare the result, with nullopt standing for no error.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::deliveryvalidationtests {
namespace {

using Case = TradeDeliveryError::Case;
using deliveryfixtures::TradeDeliveryTest;
using pryltradestorage::TradeJournalActionCompletion;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionOutcome;
using pryltradestorage::TradeJournalActionRecord;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

class TradeDeliveryValidationTest : public TradeDeliveryTest {
protected:
    // Works for restored sessions only, since std::get throws when the variant holds a live game.
    // It returns a reference, so an edit through it changes the session itself.
    TradeRecoveryRestoration& restoration(RecoveredTradeSession& session)
    {
        return std::get<TradeRecoveryRestoration>(session.native.value);
    }
    std::optional<Case> owned(const RecoveredTradeSession& session, std::uint64_t epoch)
    {
        return refusal([&] { testsupport::runTask(coordinator->owns(session, epoch)); });
    }
};

TEST_F(TradeDeliveryValidationTest, ARecoveredSessionThatHoldsTogetherPassesRestoredOrLive)
{
    // Validation is static: it judges the session by its own contents, without the coordinator's
    // epoch or state.
    EXPECT_EQ(refusal([&] { TradeDeliveryCoordinator::validate(recovered()); }), std::nullopt);
    EXPECT_EQ(refusal([&] { TradeDeliveryCoordinator::validate(heldLive(liveLease())); }), std::nullopt);
}

TEST_F(TradeDeliveryValidationTest, EveryMismatchOfTheRecoveredSessionIsInvalidRecovery)
{
    struct Row {
        const char* name;
        // Picks the form of session the row starts from. Rows that edit the restoration must leave
        // this false.
        bool live;
        std::function<void(RecoveredTradeSession&)> change;
    };
    // The session ID must be exactly 32 characters without uppercase letters, so 31 and 33 are
    // both refused. For the two records a single flipped bit in byte 40 of the journaled debt is
    // enough.
    const Row rows[] = {
        { "another origin", false, [](auto& s) { s.account.origin = "https://other.example.net"; } },
        { "an uppercase session id", false, [](auto& s) { s.sessionID[3] = 'A'; } },
        { "a session id of 31 characters", false, [](auto& s) { s.sessionID.pop_back(); } },
        { "a session id of 33 characters", false, [](auto& s) { s.sessionID += '0'; } },
        { "no journaled debt", false, [](auto& s) { s.recovery.journal.debt.reset(); } },
        { "another incoming record", false, [](auto& s) { s.recovery.journal.debt->incoming[40] ^= 1; } },
        { "another given record", false, [](auto& s) { s.recovery.journal.debt->gave[40] ^= 1; } },
        { "another trade id in the binding", false,
            [](auto& s) {
                // This refers to the binding that is about to be replaced. The new value is built
                // completely before the assignment, so the old parts can still be read through it.
                const auto& b = s.recovery.binding;
                s.recovery.binding
                    = { b.requestID(), std::string(32, '9'), b.stage(), b.baseline(), b.selected() };
            } },
        { "a binding of stage delivered for a committed debt", false,
            [this](auto& s) {
                const auto& b = s.recovery.binding;
                // The selected context is one revision past the baseline, as a delivered save
                // would be. The binding is thus plausible in itself, and what is refused is that
                // the debt is only committed.
                auto next = SaveReconciliation::context(commit->debt.baseline);
                next = { next.accountID(), next.playerID(), next.campaignID(), next.revision() + 1,
                    next.romSHA1(), next.profileID(), next.rawDigest(), next.lineage(),
                    next.gameSaveCounter() };
                s.recovery.binding = { b.requestID(), b.tradeID(),
                    prylruntime::AuthoritativeTradeRecovery::Stage::deliveredUncollected, b.baseline(),
                    next };
            } },
        { "a selection of generation 0", false,
            [this](auto& s) { restoration(s).selection.generation = 0; } },
        { "a presence of another credential revision", false,
            [this](auto& s) { restoration(s).presence.session.credentialRevision += 1; } },
        { "a restore on another load", false, [this](auto& s) { restoration(s).receipt.generation += 1; } },
        { "a restore without the trade's gate", false,
            [this](auto& s) {
                restoration(s).receipt.recovery = prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade();
            } },
        { "a live game for a delivered trade", true,
            [](auto& s) { s.recovery.stage = pryltrade::ServiceLedgerTradeStage::delivered; } },
        { "a live game of another account", true, [](auto& s) { s.account.pathPrefix = "/api/v4"; } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new session per row keeps one mismatch from hiding another.
        auto session = row.live ? heldLive(liveLease()) : recovered();
        row.change(session);
        EXPECT_EQ(refusal([&] { TradeDeliveryCoordinator::validate(session); }), Case::invalidRecovery);
    }
}

TEST_F(TradeDeliveryValidationTest, OwnershipHoldsOnlyForTheCurrentEpochAndTheSessionsGameAccountAndPresence)
{
    struct Row {
        const char* name;
        std::function<void()> change;
        bool stale;
        std::optional<Case> error;
        int identityReads;
    };
    int reads = 0;
    // Counts the identity reads, which shows whether a refusal came before or after the running
    // game was asked.
    world.duringIdentity = [&] { ++reads; };
    auto other = gary.inputs.selection;
    other.generation += 1;
    // The order of checks shows in the read counts. A stale epoch is refused with 0 reads, so the
    // epoch is compared first; a coordinator retired during the read is refused after 1, so the
    // epoch is compared again once the read returns. Without that second check, a retired run
    // could go on as owner.
    const Row rows[] = {
        { "everything the session's", [] {}, false, std::nullopt, 1 },
        { "an epoch one behind", [] {}, true, Case::retired, 0 },
        { "another load of the cartridge", [&] { world.running = other; }, false, Case::ownershipChanged, 1 },
        { "no account", [&] { world.account.reset(); }, false, Case::ownershipChanged, 1 },
        { "no presence", [&] { world.presence.reset(); }, false, Case::ownershipChanged, 1 },
        { "retired while the identity is read",
            [&] { world.duringIdentity = [&] { ++reads, coordinator->retire(); }; }, false, Case::retired,
            1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // World and hook are set back before each row, because the rows reset or replace them and
        // the last one swaps the hook itself.
        world.running = gary.inputs.selection;
        world.account = gary.inputs.account;
        world.presence = gary.inputs.session->presence;
        world.duringIdentity = [&] { ++reads; };
        reads = 0;
        row.change();
        // Admitted after the row's change, so the epoch is current unless the row asks for the one
        // before it.
        const auto epoch = coordinator->admit();
        EXPECT_EQ(owned(recovered(), row.stale ? epoch - 1 : epoch), row.error);
        EXPECT_EQ(reads, row.identityReads);
    }
}

TEST_F(TradeDeliveryValidationTest, ALiveGameNoLongerHeldEndsOwnershipWithTheBaselinesOwnError)
{
    const auto lease = liveLease();
    const auto session = heldLive(lease);
    EXPECT_EQ(owned(session, coordinator->admit()), std::nullopt);
    // The same session passed just above, so the cancelled reservation is the only cause of the
    // error that follows.
    lease->reservation->cancel();
    try {
        testsupport::runTask(coordinator->owns(session, coordinator->admit()));
        ADD_FAILURE() << "A cancelled hold still owned the game.";
    } catch (const TradeRecoveryError& error) {
        // The lost hold is reported as a TradeRecoveryError, not as a TradeDeliveryError case, so
        // a caller that handles only the latter would miss it.
        EXPECT_EQ(error.errorCase(), TradeRecoveryError::Case::retired);
    }
}

TEST_F(TradeDeliveryValidationTest, TheCurrentSnapshotMustStillBeTheRecoveredReservationBaselineAndDebt)
{
    EXPECT_EQ(coordinator->current(recovered()), *latest());
    struct Row {
        const char* name;
        std::function<void(RecoveredTradeSession&)> change;
    };
    // The session's copy is changed here, not the journal, so each row makes the two disagree. In
    // the last row the changed campaign leads to a scope with no reservation, which is refused
    // with the same case as a mismatch.
    const Row rows[] = {
        { "another reservation",
            [](auto& s) { s.recovery.journal.reservationID = "00000000-0000-4000-8000-000000000001"; } },
        { "another baseline",
            [](auto& s) { s.recovery.journal.baseline.storageDigest = std::string(64, '0'); } },
        { "another debt", [](auto& s) { s.recovery.journal.debt->credentialRevision += 1; } },
        { "a scope without a reservation",
            [](auto& s) { s.recovery.journal.scope.campaignID = std::string(32, '7'); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto session = recovered();
        row.change(session);
        EXPECT_EQ(refusal([&] { coordinator->current(session); }), Case::invalidRecovery);
    }
}

TEST_F(TradeDeliveryValidationTest, AnIntentIsUnresolvedUntilAnsweredOrSettledByAnAbort)
{
    const auto& scope = commit->journal.scope;
    const Mutation deliver(Mutation::Deliver { commit->debt, gary.inputs.save, std::string(32, '1') });
    const auto deliverIntent = TradeJournalActionIntent::make(scope, deliver);
    // The abort is built from the deliver mutation, which ties it to that operation, but it has an
    // operation ID of its own.
    const auto abortIntent
        = TradeJournalActionIntent::make(scope, Mutation::abort(deliver, std::string(32, '2')));
    // An answer repeats the intent's scope, action, operation ID and request digest, so it belongs
    // to exactly that intent.
    const auto answer = [](const TradeJournalActionIntent& intent, TradeJournalActionOutcome outcome) {
        return TradeJournalActionCompletion { intent.scope, intent.action, intent.operationID,
            intent.requestDigest, std::move(outcome) };
    };
    // The outcome names the deliver's ID and digest, not the abort's. That link is how an answered
    // abort settles a deliver that never got its own answer.
    const TradeJournalActionOutcome abortedDeliver { TradeJournalActionOutcome::Aborted {
        deliverIntent.operationID, deliverIntent.requestDigest } };
    const auto deliveredReceipt
        = pryltradestorage::TradeServerSaveReceipt::make(scope, commit->debt.baseline);
    // Ten filler bytes replace the stored data, so the mutation cannot be restored from this
    // intent. It has to count as unresolved, since skipping it could hide an operation that was
    // sent.
    auto broken = deliverIntent;
    broken.persistenceData.assign(10, 0x7b);

    struct Row {
        const char* name;
        std::vector<TradeJournalActionRecord> added;
        bool unresolved;
    };
    // What counts is whether the deliver is settled. A pending abort leaves nothing open when its
    // deliver was answered, but with an unanswered deliver both remain open.
    const Row rows[] = {
        { "only answered records", {}, false },
        { "a deliver without answer", { { deliverIntent, std::nullopt } }, true },
        { "a deliver answered",
            { { deliverIntent,
                answer(deliverIntent, { TradeJournalActionOutcome::Delivered { deliveredReceipt } }) } },
            false },
        { "a deliver targeted by a later answered abort",
            { { deliverIntent, std::nullopt }, { abortIntent, answer(abortIntent, abortedDeliver) } },
            false },
        { "a pending abort of an answered deliver",
            { { deliverIntent,
                  answer(deliverIntent, { TradeJournalActionOutcome::Delivered { deliveredReceipt } }) },
                { abortIntent, std::nullopt } },
            false },
        { "a pending abort of an unanswered deliver",
            { { deliverIntent, std::nullopt }, { abortIntent, std::nullopt } }, true },
        { "a pending intent that cannot be read back", { { broken, std::nullopt } }, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto snapshot = commit->journal;
        // The added records follow the commit's own, which are already answered: the first row
        // adds nothing and is resolved.
        snapshot.actions.insert(snapshot.actions.end(), row.added.begin(), row.added.end());
        EXPECT_EQ(TradeDeliveryCoordinator::unresolved(snapshot), row.unresolved);
    }
    auto empty = commit->journal;
    empty.actions.clear();
    EXPECT_FALSE(TradeDeliveryCoordinator::unresolved(empty));
}

} // namespace
} // namespace prylsavecoordinator::deliveryvalidationtests
