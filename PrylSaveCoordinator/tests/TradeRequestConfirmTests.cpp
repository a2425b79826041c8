/*
 * Puts the confirm step of a TradeRequestCoordinator through its paces with a scripted ledger,
 * watching the journal, the sent actions and the state together. Each test takes a review from a
 * quote, bends one of the ledger callback, the ports or the journal, and then runs confirm to its
 * end. The order under guard is the reserve written to the journal, the mutation sent to the
 * ledger, and the answer recorded in the journal. The failure tests break that chain at different
 * points and check how far it got.
 */
#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::confirmtests {
namespace {

using namespace fixtures;
using Error = TradeRequestError::Case;
using pryltradestorage::TradeJournalPhase;

template <typename Call> std::optional<Error> failure(Call&& call)
{
    return refusal<TradeRequestError>(std::forward<Call>(call));
}

class TradeRequestConfirmTest : public TradeRequestScript {
protected:
    bool mutates(const Action& action) const { return std::holds_alternative<Action::Mutate>(action.value); }
};

TEST_F(TradeRequestConfirmTest, ReservesWritesTheReserveAheadSendsItAndRecordsTheRequest)
{
    std::vector<std::tuple<pryltrade::PartyMon, pryltrade::ServiceSaveReceipt, bool>> asked;
    // The ports are handed over at construction, so a changed port needs a new coordinator. The
    // old one goes first, so that two never work on the journal at once.
    coordinator = nullptr;
    auto made = ports();
    made.chooseEvolutionMoves
        = [&](pryltrade::PartyMon received, pryltrade::PartyMon, pryltrade::ServiceSaveReceipt head,
              bool agreed) -> QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> {
        asked.emplace_back(received, head, agreed);
        // An empty selection is no refusal: confirm goes on to the reserve without one.
        co_return std::nullopt;
    };
    coordinator = std::make_unique<TradeRequestCoordinator>(journal, made);
    // The callback belongs to one coordinator, so the new one needs its own or states would stay
    // empty.
    coordinator->setOnChange([this](State state) { states.push_back(state); });
    // The journal holds the prepared reserve, and nothing else, when the ledger is asked.
    ledger = [&](const Action& action) {
        // The quote's own actions pass through here before a reservation exists, when latest() is
        // still empty, so the journal is read only at the mutation.
        if (mutates(action)) {
            auto snapshot = latest();
            EXPECT_EQ(snapshot->phase, TradeJournalPhase::reserved);
            EXPECT_EQ(snapshot->actions.size(), 1u);
            EXPECT_FALSE(snapshot->actions.front().completion);
        }
        return answer(action);
    };

    auto review = quote();
    auto outgoing = testsupport::runTask(coordinator->confirm(review));
    EXPECT_EQ(outgoing.direction, pryltrade::ServiceLedgerTradeDirection::outgoing);
    EXPECT_EQ(outgoing.request, requestFor(review.quote));
    EXPECT_EQ(outgoing.epoch, review.epoch);
    EXPECT_EQ(outgoing.account, account);
    EXPECT_EQ(coordinator->requestReview()->id, outgoing.id);
    EXPECT_FALSE(coordinator->quoteReview());
    // The first three states come from the quote and the last two from confirm; an extra or
    // repeated state fails the comparison.
    EXPECT_EQ(states,
        (std::vector {
            State::preparing, State::quoting, State::quoted, State::reserving, State::requested }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::tuple(review.quote.incoming, baseline.head(), true));

    // The reserve is the last action sent, so confirm asks the ledger nothing more after its
    // answer.
    const auto& [mutate, sessionID] = sent.back();
    EXPECT_EQ(sessionID, "session-1");
    const auto& reserve = std::get<pryltrade::ServiceLedgerTradeMutation::Reserve>(
        std::get<Action::Mutate>(mutate.value).mutation.value());
    EXPECT_EQ(reserve.quote, review.quote);
    EXPECT_EQ(reserve.operationID, std::string(31, 'c') + "1");
    auto snapshot = latest();
    EXPECT_EQ(snapshot->phase, TradeJournalPhase::requested);
    EXPECT_EQ(snapshot->requestID, outgoing.request.requestID);
    EXPECT_EQ(snapshot->intent, pryltradestorage::TradeJournalIntent::request("player-2", 1));
    // Still one action: the answer completes the entry written ahead instead of adding a second
    // one.
    ASSERT_EQ(snapshot->actions.size(), 1u);
    EXPECT_TRUE(snapshot->actions.front().completion);
}

TEST_F(TradeRequestConfirmTest, OnlyTheCurrentQuoteOfTheCurrentEpochIsConfirmed)
{
    auto review = quote();
    auto other = review;
    // All the rest of the review is equal, so a different id alone is enough to make it stale.
    other.id = "another";
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(other)); }), Error::staleReview);

    // A quote that failed on its account has moved the epoch on.
    signedOut = true;
    EXPECT_THROW(testsupport::runTask(coordinator->quote("player-2", 0, 1)), std::runtime_error);
    signedOut = false;
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(review)); }), Error::staleReview);

    auto current = quote();
    // Retiring drops the current quote too, and the refused confirm after it must not move the
    // state away from idle.
    coordinator->retire();
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(current)); }), Error::staleReview);
    EXPECT_EQ(coordinator->state(), State::idle);
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
    // Three refusals left no reservation behind, so staleness is checked before the journal is
    // written.
    EXPECT_FALSE(latest());
}

TEST_F(TradeRequestConfirmTest, AnAbandonedMoveChoiceHoldsTheCoordinatorWithNothingJournaled)
{
    auto review = quote();
    coordinator = nullptr;
    auto made = ports();
    made.chooseEvolutionMoves
        = [](pryltrade::PartyMon, pryltrade::PartyMon, pryltrade::ServiceSaveReceipt,
              bool) -> QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> {
        throw std::runtime_error("The player closed the move choice.");
        // Never reached, but without a co_return the lambda would be no coroutine and would throw
        // at the call itself instead of from the awaited task.
        co_return std::nullopt;
    };
    coordinator = std::make_unique<TradeRequestCoordinator>(journal, made);
    // The replacement coordinator has quoted nothing yet, so confirm needs a review made by it and
    // not the one from above.
    review = testsupport::runTask(coordinator->quote("player-2", 0, 1));
    EXPECT_THROW(testsupport::runTask(coordinator->confirm(review)), std::runtime_error);
    // Held and not recoveryRequired: nothing was journaled, so there is no open action to settle.
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_FALSE(latest());
}

TEST_F(TradeRequestConfirmTest, AnUnfinishedTradeInTheJournalHoldsTheCoordinatorBeforeAnyWrite)
{
    auto review = quote();
    // Written after the quote, so that confirm is the one to find it. latest() does not see this
    // reservation, yet confirm refuses because of it.
    reserveElsewhere("account-1", account.origin, account.pathPrefix, "player-8");
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(review)); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_FALSE(latest());
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
}

TEST_F(TradeRequestConfirmTest, APreviousTradeDeclinedOnTheSameSaveRefusesTheReservation)
{
    auto review = quote();
    auto reserved = journal->reserve(baseline.scope(), platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::request("player-2", 1),
        baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    // Released without ever holding an action, so the journal names no ledger operation that could
    // prove how this reservation ended.
    journal->release(pryltradestorage::TradeJournalReleaseReason::declined, baseline.scope(), reserved.token);
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(review)); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    // The same reservation id as before shows that no new one was opened on top.
    EXPECT_EQ(latest()->reservationID, reserved.reservationID);
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
}

TEST_F(TradeRequestConfirmTest, AFailedLedgerCallLeavesTheReserveWrittenAheadWithoutAnswer)
{
    auto review = quote();
    ledger = [&](const Action& action) -> Reply {
        if (mutates(action))
            throw std::runtime_error("The ledger timed out.");
        return answer(action);
    };
    EXPECT_THROW(testsupport::runTask(coordinator->confirm(review)), std::runtime_error);
    // The reserve may have reached the ledger before the failure, so its outcome is unknown and
    // has to be settled before anything else.
    EXPECT_EQ(coordinator->state(), State::recoveryRequired);
    EXPECT_EQ(coordinator->quoteReview()->id, review.id);
    EXPECT_FALSE(coordinator->requestReview());
    auto snapshot = latest();
    EXPECT_EQ(snapshot->phase, TradeJournalPhase::reserved);
    ASSERT_EQ(snapshot->actions.size(), 1u);
    EXPECT_FALSE(snapshot->actions.front().completion);
}

TEST_F(TradeRequestConfirmTest, AnAnswerOfAnotherCredentialIsNotRecorded)
{
    auto review = quote();
    ledger = [&](const Action& action) {
        // Only the reply to the reserve is changed, so everything before it passes and the refusal
        // comes from checking that one reply.
        auto made = answer(action);
        if (mutates(action))
            made.credentialRevision += 1;
        return made;
    };
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(review)); }), Error::invalidReply);
    EXPECT_EQ(coordinator->state(), State::recoveryRequired);
    // A reply that fails the check counts as no answer, and the action stays open for recovery.
    EXPECT_FALSE(latest()->actions.front().completion);
}

TEST_F(TradeRequestConfirmTest, RetiringDuringTheLedgerCallKeepsIdleAndStillRecordsALateAnswer)
{
    auto review = quote();
    std::shared_ptr<QPromise<void>> held;
    // The coroutine runs at once up to the held call, so the reserve is already sent before
    // runTask is given the task.
    auto running = [&] {
        // The reserve is the next ledger call.
        held = holdLedger();
        return coordinator->confirm(review);
    }();
    ASSERT_EQ(sentCount<Action::Mutate>(), 1u);
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->confirm(review)); }), Error::busy);
    coordinator->retire();
    held->finish();
    // The caller hears retired although the ledger did take the request, so this error does not
    // mean that nothing happened; the journal tells.
    EXPECT_EQ(failure([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    EXPECT_EQ(coordinator->state(), State::idle);
    EXPECT_EQ(latest()->phase, TradeJournalPhase::requested);
    // The coordinator is free again: the journal's open trade is what now stops a new quote.
    EXPECT_EQ(failure([&] { quote(); }), Error::recoveryRequired);
}

} // namespace
} // namespace prylsavecoordinator::confirmtests
