/*
 * Checks what reaches the trade journal when a ledger reply is admitted and when the follow-up
 * steps of recorded answers are written. A test journals a mutation first, then passes `admit` a
 * reply together with the mutation that was sent; the two are built separately so that they can
 * disagree. An accepted reply completes the action it proves and is then materialized, which moves
 * the reservation's phase on. A refused reply must leave the latest snapshot equal to the one
 * taken before, which most comparisons here rest on.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace prylsavecoordinator::followuptests {
namespace {

using Case = TradeRecoveryError::Case;
using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using Outcome = pryltradestorage::TradeJournalActionOutcome;
using fixtures::refusal;
using fixtures::Reply;

// The helpers write to the journal when called and return the resulting snapshot, so a test keeps
// that snapshot as its "before" and does not call the helper twice for one record.
class TradeRecoveryFollowUpsTest : public fixtures::TradeRecoveryScript {
protected:
    // The reserve journaled ahead and never answered.
    TradeJournalSnapshot pendingReserve() { return prepare(reserve, reserveRequest()); }
    // The reserve answered and its request noted.
    TradeJournalSnapshot requested() { return recovery->materialize(reserveAnswered(pendingReserve())); }
    // Records the answer alone. The phase does not reach requested until `materialize` runs, which
    // gives the tests a journal stopped between the two writes.
    TradeJournalSnapshot reserveAnswered(const TradeJournalSnapshot& snapshot)
    {
        return recordAnswer(reserve, { Outcome::Reserved { request.requestID } }, snapshot);
    }
    // The intent comes from `sent`, not from the snapshot's actions, so a test can claim to have
    // sent something the journal does not hold.
    TradeJournalSnapshot admitted(
        const Reply& reply, const ServiceLedgerTradeMutation& sent, const TradeJournalSnapshot& snapshot)
    {
        return recovery->admit(
            reply, TradeJournalActionIntent::make(snapshot.scope, sent), snapshot, account);
    }
    // Reads the journal itself rather than a returned snapshot; something must have been
    // journaled, as the result is dereferenced unchecked.
    TradeJournalSnapshot current() { return *latest(); }

    // Declaration order matters here: `abort` is built from `reserve`, and `cancel` from
    // `request`.
    const ServiceLedgerTradeMutation reserve = reserveMutation(std::string(32, '1'));
    const ServiceLedgerTradeMutation abort = ServiceLedgerTradeMutation::abort(reserve, std::string(32, '7'));
    const pryltrade::ServiceLedgerTradeRequest request = requestFor(quoteFor(0, 1));
    const ServiceLedgerTradeMutation cancel
        = ServiceLedgerTradeMutation::Cancel { request, baseline.head().scope, std::string(32, '2') };
};

TEST_F(TradeRecoveryFollowUpsTest, MaterializingWritesOnlyTheFollowUpsTheJournalLacks)
{
    struct Row {
        const char* name;
        // Kept as a function so that its journal writes happen after `startOver`, in the row's own
        // fresh journal.
        std::function<TradeJournalSnapshot()> journaled;
        TradeJournalPhase phase;
        // Revisions that the tested `materialize` call adds, not counting those spent on setting
        // the row up.
        std::uint64_t writes;
    };
    const Row rows[] = {
        { "nothing answered", [&] { return pendingReserve(); }, TradeJournalPhase::reserved, 0 },
        { "reserve answered", [&] { return reserveAnswered(pendingReserve()); }, TradeJournalPhase::requested,
            1 },
        { "request already noted", [&] { return requested(); }, TradeJournalPhase::requested, 0 },
        { "cancel answered while requested",
            [&] {
                // The cancel's answer is recorded but the release is not, so one write is still
                // owed.
                return recordAnswer(
                    cancel, { Outcome::Cancelled { request.requestID } }, prepare(cancel, requested()));
            },
            TradeJournalPhase::released, 1 },
        { "cancel answered and released",
            [&] {
                // The inner `materialize` has already written the release, so the tested call
                // finds nothing left and the revision stays put.
                return recovery->materialize(recordAnswer(
                    cancel, { Outcome::Cancelled { request.requestID } }, prepare(cancel, requested())));
            },
            TradeJournalPhase::released, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOver();
        const auto before = row.journaled();
        const auto after = recovery->materialize(before);
        EXPECT_EQ(after.phase, row.phase);
        // With the reserve answered at revision n the result is n + 1; called again on that result
        // it stays at n + 1, so repeating the step after an interruption is harmless.
        EXPECT_EQ(after.token.revision, before.token.revision + row.writes);
        EXPECT_EQ(after, current());
        if (row.phase == TradeJournalPhase::released)
            EXPECT_EQ(after.releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
        if (row.phase == TradeJournalPhase::requested)
            EXPECT_EQ(after.requestID, request.requestID);
    }
}

TEST_F(TradeRecoveryFollowUpsTest, AReplyNotProvenForTheAccountAndTheJournaledMutationWritesNothing)
{
    struct Row {
        const char* name;
        // Receives both the reply and the sent mutation, because some rows must change them
        // together to leave the journal as the one party that disagrees.
        std::function<void(Reply&, ServiceLedgerTradeMutation&)> change;
        Case refusal;
    };
    const auto differentReserve = reserveMutation(reserve.operationID());
    // The credential has to match exactly, so a revision one higher is refused just like one that
    // is lower.
    const Row rows[] = {
        { "an older credential", [](Reply& r, auto&) { r.credentialRevision -= 1; }, Case::invalidReply },
        { "a newer credential", [](Reply& r, auto&) { r.credentialRevision += 1; }, Case::invalidReply },
        { "another player", [](Reply& r, auto&) { r.playerID = "player-2"; }, Case::invalidReply },
        { "another account", [](Reply& r, auto&) { r.accountID = "account-2"; }, Case::invalidReply },
        { "pending work", [](Reply& r, auto&) { r.state = Reply::Work {}; }, Case::invalidReply },
        { "a result for an operation never journaled",
            [&](Reply& r, ServiceLedgerTradeMutation& sent) {
                // Reply and sent mutation agree with each other here, but the journal holds an
                // operation under the id of ones, not of twos.
                sent = reserveMutation(std::string(32, '2'));
                r = replyTo(sent);
            },
            Case::invalidReply },
        { "a result for another mutation under the journaled id",
            [&](Reply& r, ServiceLedgerTradeMutation& sent) {
                // The id is the journaled one and the quote is not, so matching by operation id
                // alone would wrongly let this through.
                sent = ServiceLedgerTradeMutation::Reserve { quoteFor(1, 1), reserve.operationID(),
                    std::nullopt };
                r = replyTo(sent);
            },
            Case::invalidReply },
        { "a result that is not the reserve's",
            [&](Reply& r, auto&) {
                std::get<pryltrade::ServiceLedgerTradeResult>(r.state).reference = std::string(32, 'e');
            },
            Case::invalidReply },
        { "an abort proof of an abort never journaled",
            [&](Reply& r, auto&) { r = abortProof(reserve, std::string(32, '8')); },
            Case::localHistoryRequired },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOver();
        const auto before = pendingReserve();
        auto sent = reserve;
        auto reply = replyTo(reserve);
        row.change(reply, sent);
        EXPECT_EQ(refusal<TradeRecoveryError>([&] { admitted(reply, sent, before); }), row.refusal);
        // Snapshots are compared whole, revision included, so even a write that changed nothing
        // else would show.
        EXPECT_EQ(current(), before);
    }
}

TEST_F(TradeRecoveryFollowUpsTest, AReservedResultIsRecordedAndItsRequestNoted)
{
    const auto before = pendingReserve();
    const auto after = admitted(replyTo(reserve), reserve, before);
    EXPECT_EQ(after, current());
    // One revision for the completed action and one for noting its request: `admit` runs the
    // follow-up itself, and the caller need not materialize.
    EXPECT_EQ(after.token.revision, before.token.revision + 2);
    EXPECT_EQ(after.phase, TradeJournalPhase::requested);
    EXPECT_EQ(after.requestID, request.requestID);
    ASSERT_TRUE(after.actions.front().completion);
    EXPECT_EQ(after.actions.front().completion->outcome, Outcome { Outcome::Reserved { request.requestID } });
}

TEST_F(TradeRecoveryFollowUpsTest, AnAbortAnsweredWithTheOriginalsResultCompletesTheOriginal)
{
    const auto before = prepare(abort, pendingReserve());
    const auto after = admitted(replyTo(reserve), abort, before);
    // Actions keep journal order: index 0 is the reserve and index 1 the abort. The reserve's
    // result says the abort came too late, so the abort stays open and the reservation goes on as
    // requested.
    ASSERT_EQ(after.actions.size(), 2u);
    EXPECT_TRUE(after.actions[0].completion);
    EXPECT_FALSE(after.actions[1].completion);
    EXPECT_EQ(after.phase, TradeJournalPhase::requested);
}

TEST_F(TradeRecoveryFollowUpsTest, AnAbortProofCompletesOnlyTheJournaledAbort)
{
    const auto before = prepare(abort, pendingReserve());
    const auto after = admitted(abortProof(reserve, abort.operationID()), abort, before);
    ASSERT_EQ(after.actions.size(), 2u);
    EXPECT_FALSE(after.actions[0].completion);
    ASSERT_TRUE(after.actions[1].completion);
    // The outcome names its target by id and by the digest of the reserve's canonical body, which
    // ties the proof to that exact mutation.
    const Outcome aborted { Outcome::Aborted {
        reserve.operationID(), TradeRecoveryValidation::digest(reserve.canonicalBody()) } };
    EXPECT_EQ(after.actions[1].completion->outcome, aborted);
    EXPECT_EQ(after, current());
}

TEST_F(TradeRecoveryFollowUpsTest, AnAbortProofThatDoesNotProveTheJournaledAbortWritesNothing)
{
    struct Row {
        const char* name;
        std::function<void(pryltrade::ServiceLedgerTradeAbort&)> change;
        Case refusal;
    };
    // Each row alters one field of an otherwise valid proof. In the last, the id is in the journal
    // but belongs to a reserve, so being journaled is not enough: it must be an abort.
    const Row rows[] = {
        { "another target", [](auto& p) { p.targetOperationID = std::string(32, '9'); },
            Case::localHistoryRequired },
        { "another digest", [](auto& p) { p.intentDigest = std::string(64, '0'); },
            Case::localHistoryRequired },
        { "another scope", [](auto& p) { p.scope.campaignID = std::string(32, '0'); },
            Case::localHistoryRequired },
        { "the reserve's own id as the abort", [&](auto& p) { p.abortOperationID = reserve.operationID(); },
            Case::localHistoryRequired },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOver();
        const auto before = prepare(abort, pendingReserve());
        auto reply = abortProof(reserve, abort.operationID());
        row.change(std::get<pryltrade::ServiceLedgerTradeAbort>(reply.state));
        EXPECT_EQ(refusal<TradeRecoveryError>([&] { admitted(reply, abort, before); }), row.refusal);
        EXPECT_EQ(current(), before);
    }
    // A proof of another journaled abort than the one sent.
    startOver();
    // Both aborts are journaled, so history is not what fails. The proof names the one ending in 8
    // while the one ending in 7 was sent, hence an invalid reply and not a missing history.
    const auto second = ServiceLedgerTradeMutation::abort(reserve, std::string(32, '8'));
    const auto before = prepare(second, prepare(abort, pendingReserve()));
    EXPECT_EQ(refusal<TradeRecoveryError>(
                  [&] { admitted(abortProof(reserve, second.operationID()), abort, before); }),
        Case::invalidReply);
    EXPECT_EQ(current(), before);
}

TEST_F(TradeRecoveryFollowUpsTest, AnAcceptedResultRecordsTheCommittedDebtUnderTheAccountsCredential)
{
    const ServiceLedgerTradeMutation accept
        = ServiceLedgerTradeMutation::Accept { incomingRequest(), std::string(32, '3'), std::nullopt };
    const auto before = prepare(accept, reserveAccept());
    const auto after = admitted(replyTo(accept), accept, before);
    EXPECT_EQ(after.phase, TradeJournalPhase::committed);
    ASSERT_TRUE(after.debt);
    const auto owed = debtFor(incomingRequest());
    EXPECT_EQ(after.debt->tradeID, owed.tradeID);
    // The debt is bound to the revision of the account that admitted the result.
    EXPECT_EQ(after.debt->credentialRevision, account.credentialRevision);
    EXPECT_TRUE(std::ranges::equal(after.debt->incoming, owed.incoming.bytes()));
    EXPECT_EQ(after, current());
}

TEST_F(TradeRecoveryFollowUpsTest, ASettlementAdmitsOnlyTheRequestItSettlesAsReserved)
{
    auto other = request;
    // The id is left alone and just the expiry moves by 1, so the settlement must compare the
    // whole request.
    other.expires += 1;
    const auto before = pendingReserve();
    const auto admitUnder = [&](const pryltrade::ServiceLedgerTradeRequest& settled) {
        // The settlement exists while an operation runs, so `admit` has to be called from inside
        // one to be measured against it.
        return recovery->run<TradeJournalSnapshot>(
            1,
            [&](std::uint64_t) -> QCoro::Task<TradeJournalSnapshot> {
                co_return admitted(replyTo(reserve), reserve, before);
            },
            fixtures::RecoveryProbe::Settlement { settled, selection, account });
    };
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { admitUnder(other); }), Case::requestChanged);
    EXPECT_EQ(current(), before);
    // The same `before` can be used again because the refusal above left the journal at that
    // revision.
    EXPECT_EQ(admitUnder(request).phase, TradeJournalPhase::requested);
}

} // namespace
} // namespace prylsavecoordinator::followuptests
