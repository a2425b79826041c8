/*
 * Checks how an unanswered reserve is resolved: the ledger is first asked about the operation, and
 * if it does not hold it, an abort is journaled and sent. The fixture journals the reserve as it
 * is built and routes queries and mutations to two functions that a test can replace. Runs go
 * through a budgeted operation, so the tests can stop one between journaling and sending and
 * resume from the snapshot left behind. The last test covers where the request of a reservation is
 * read from, in the journal or from the ledger.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace prylsavecoordinator::interruptedtests {
namespace {

using Case = TradeRecoveryError::Case;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using Outcome = pryltradestorage::TradeJournalActionOutcome;
using fixtures::Action;
using fixtures::refusal;
using fixtures::Reply;

// The player's reserve journaled ahead and never answered, and a ledger scripted per test: the operation
// query answered by `query`, every mutation by `mutated`.
class TradeRecoveryInterruptedTest : public fixtures::TradeRecoveryScript {
protected:
    TradeRecoveryInterruptedTest()
    {
        // `query` and `mutated` are looked up at each call, so a test can replace them after
        // construction.
        ledger = [this](const Action& action) {
            if (std::holds_alternative<Action::Operation>(action.value))
                return query();
            const auto& mutation = std::get<Action::Mutate>(action.value).mutation;
            // Recorded before it is answered, so a mutation counts as sent even when its handler
            // throws.
            mutations.push_back(mutation);
            return mutated(mutation);
        };
    }

    TradeJournalSnapshot resolved(const TradeJournalSnapshot& snapshot, int calls = 64)
    {
        // The first action is the reserve in every snapshot passed here; an abort is journaled
        // after it and is not what gets resolved directly.
        return recovery->run<TradeJournalSnapshot>(calls, [&](std::uint64_t epoch) {
            return recovery->resolve(snapshot.actions.front().intent, snapshot, account, epoch);
        });
    }
    pryltrade::ServiceLedgerTradeRequest original(const TradeJournalSnapshot& snapshot)
    {
        return recovery->run<pryltrade::ServiceLedgerTradeRequest>(
            64, [&](std::uint64_t epoch) { return recovery->originalRequest(snapshot, account, epoch); });
    }
    // A proof that the abort `sent` aborted its original.
    Reply proofOf(const ServiceLedgerTradeMutation& sent) const
    {
        // Throws when `sent` is not an abort, so with the default handler any other mutation would
        // fail the test.
        const auto& abort = std::get<ServiceLedgerTradeMutation::Abort>(sent.value());
        return abortProof(*abort.original, abort.operationID);
    }
    TradeJournalSnapshot current() { return *latest(); }

    const ServiceLedgerTradeMutation reserve = reserveMutation(std::string(32, '1'));
    const ServiceLedgerTradeMutation abort = ServiceLedgerTradeMutation::abort(reserve, std::string(32, '7'));
    // Written to the journal while the fixture is constructed, after `reserve`, on which it
    // depends. Each test therefore starts with this one open action.
    const TradeJournalSnapshot pending = prepare(reserve, reserveRequest());
    // A 404 is how the ledger says it does not hold the operation, and it is what leads on to an
    // abort.
    std::function<Reply()> query = []() -> Reply { throw ServiceLedgerTradeError::httpStatus(404); };
    std::function<Reply(const ServiceLedgerTradeMutation&)> mutated
        = [this](const ServiceLedgerTradeMutation& sent) { return proofOf(sent); };
    std::vector<ServiceLedgerTradeMutation> mutations;
};

TEST_F(TradeRecoveryInterruptedTest, AnOperationTheLedgerHoldsIsAnsweredByOneQuery)
{
    query = [&] { return replyTo(reserve); };
    const auto after = resolved(pending);
    EXPECT_EQ(sent.size(), 1u);
    // One query out of the default 64 leaves 63.
    EXPECT_EQ(recovery->callsRemaining(), 63);
    EXPECT_TRUE(mutations.empty());
    EXPECT_EQ(after, current());
    ASSERT_EQ(after.actions.size(), 1u);
    EXPECT_TRUE(after.actions.front().completion);
    EXPECT_EQ(after.phase, TradeJournalPhase::requested);
}

TEST_F(TradeRecoveryInterruptedTest, AProofOfAnEarlierAbortAnsweringTheQueryIsAdmittedWithoutAnotherAbort)
{
    const auto journaled = prepare(abort, pending);
    // The question is about the reserve but the answer proves the abort, so it is the second
    // action that gets completed.
    query = [&] { return proofOf(abort); };
    const auto after = resolved(journaled);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(mutations.empty());
    ASSERT_EQ(after.actions.size(), 2u);
    EXPECT_FALSE(after.actions[0].completion);
    ASSERT_TRUE(after.actions[1].completion);
    EXPECT_TRUE(std::holds_alternative<Outcome::Aborted>(after.actions[1].completion->outcome.value));
}

TEST_F(TradeRecoveryInterruptedTest, AnOperationTheLedgerDoesNotHoldIsAbortedUnderANewJournaledAbort)
{
    // The abort must be in the journal before the ledger sees it.
    mutated = [&](const ServiceLedgerTradeMutation& sent) {
        // Read from inside the ledger's handler, at the moment the abort arrives. If it were sent
        // before being journaled, a crash in between would leave a proof that local history could
        // not match.
        const auto journaled = current();
        EXPECT_EQ(journaled.actions.size(), 2u);
        EXPECT_EQ(journaled.actions.back().intent, TradeJournalActionIntent::make(journaled.scope, sent));
        return proofOf(sent);
    };
    const auto after = resolved(pending);
    // One query and one abort.
    EXPECT_EQ(sent.size(), 2u);
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(mutations.front(), ServiceLedgerTradeMutation::abort(reserve, std::string(31, 'd') + "1"));
    ASSERT_EQ(after.actions.size(), 2u);
    EXPECT_TRUE(after.actions[1].completion);
    // A completed abort settles the reserve it targets, so nothing is left to resolve.
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(after), std::nullopt);
    EXPECT_EQ(after, current());
}

TEST_F(TradeRecoveryInterruptedTest, AnUnansweredAbortIsSentAgainUnderItsJournaledId)
{
    const auto journaled = prepare(abort, pending);
    const auto after = resolved(journaled);
    EXPECT_EQ(mutations, std::vector { abort });
    // The abort keeps the id it was journaled with, so no new one is drawn.
    EXPECT_EQ(operations, 0);
    ASSERT_EQ(after.actions.size(), 2u);
    EXPECT_TRUE(after.actions[1].completion);
    EXPECT_EQ(after, current());
}

TEST_F(TradeRecoveryInterruptedTest, AQueryFailingOtherwiseReachesTheCallerWithTheJournalUnchanged)
{
    struct Row {
        const char* name;
        ServiceLedgerTradeError error;
    };
    // None of these proves that the operation is absent. Aborting on a 500 or a timeout would act
    // on a guess, so the error goes to the caller as it came.
    const Row rows[] = {
        { "status 500", ServiceLedgerTradeError::httpStatus(500) },
        { "status 409", ServiceLedgerTradeError::httpStatus(409) },
        { "a refusal", ServiceLedgerTradeError::refused("operation_conflict") },
        { "the network", ServiceLedgerTradeError::network(7) },
        { "a timeout", ServiceLedgerTradeError(ServiceLedgerTradeError::Case::timedOut) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        query = [&]() -> Reply { throw row.error; };
        std::optional<ServiceLedgerTradeError> failure;
        try {
            // The rows can share `pending` without starting over because a failed query writes
            // nothing.
            resolved(pending);
        } catch (const ServiceLedgerTradeError& error) {
            failure = error;
        }
        EXPECT_EQ(failure, row.error);
        EXPECT_TRUE(mutations.empty());
        EXPECT_EQ(current(), pending);
    }
    // The rows above did send their queries, so the list is emptied to show that a budget of 0
    // stops even the first one.
    sent.clear();
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { resolved(pending, 0); }), Case::budgetExceeded);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(current(), pending);
}

TEST_F(TradeRecoveryInterruptedTest, AnAbortThatCouldNotBeSentIsSentByTheNextResolve)
{
    // The single unit goes to the query. The abort is then journaled, and the refusal comes when
    // it is due to be sent, which leaves two actions with the second still open.
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { resolved(pending, 1); }), Case::budgetExceeded);
    const auto waiting = current();
    ASSERT_EQ(waiting.actions.size(), 2u);
    EXPECT_FALSE(waiting.actions[1].completion);
    EXPECT_TRUE(mutations.empty());

    const auto after = resolved(waiting);
    ASSERT_EQ(mutations.size(), 1u);
    // What the second resolve sends is the journaled abort itself. A fresh one would have added a
    // third action.
    EXPECT_EQ(TradeJournalActionIntent::make(waiting.scope, mutations.front()), waiting.actions[1].intent);
    EXPECT_EQ(after.actions.size(), 2u);
    EXPECT_TRUE(after.actions[1].completion);
    // One id was drawn across both resolves.
    EXPECT_EQ(operations, 1);
}

TEST_F(TradeRecoveryInterruptedTest, ARetireDuringTheQueryEndsResolvingRetired)
{
    query = [&] {
        // The reply that follows is a good one, yet it must not be used: the epoch it was
        // requested under has passed by the time it arrives.
        recovery->retire();
        return replyTo(reserve);
    };
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { resolved(pending); }), Case::retired);
    // Idle is what the retire left; the late failure does not turn it into held.
    EXPECT_EQ(recovery->state(), TradeRecoveryCoordinator::State::idle);
    EXPECT_TRUE(mutations.empty());
}

TEST_F(TradeRecoveryInterruptedTest, TheOriginalRequestIsReadFromTheJournalOrAskedOfTheLedger)
{
    // A sending reservation asks the ledger for the request its answered reserve created.
    query = [&] { return replyTo(reserve); };
    const auto requested = resolved(pending);
    sent.clear();
    // The whole request comes back, although it takes a query to the ledger to get it.
    EXPECT_EQ(original(requested), requestFor(quoteFor(0, 1)));
    EXPECT_EQ(sent.size(), 1u);

    // Without a request in the result it is refused.
    query = [&] {
        auto answer = replyTo(reserve);
        std::get<pryltrade::ServiceLedgerTradeResult>(answer.state).request.reset();
        return answer;
    };
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { original(requested); }), Case::invalidReply);

    // Without an answered reserve there is nothing to ask about.
    sent.clear();
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { original(pending); }), Case::localHistoryRequired);
    EXPECT_TRUE(sent.empty());

    // An accepting reservation reads its newest accept or cancel.
    startOver();
    // Differs from the accepted request by 1 in its expiry, so the result shows which of the two
    // actions was read.
    auto later = incomingRequest();
    later.expires += 1;
    // The arguments nest, so the accept is journaled first and the cancel last, which makes the
    // cancel the newest.
    const auto accepting = prepare(
        ServiceLedgerTradeMutation::Cancel { later, baseline.head().scope, std::string(32, '4') },
        prepare(ServiceLedgerTradeMutation::Accept { incomingRequest(), std::string(32, '3'), std::nullopt },
            reserveAccept()));
    sent.clear();
    EXPECT_EQ(original(accepting), later);
    // The journaled mutation carries its request in full, so the ledger is not asked.
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace prylsavecoordinator::interruptedtests
