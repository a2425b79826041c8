/*
 * Plays the receiving side of a trade request against a scripted ledger: inspecting it, accepting
 * or cancelling it, and following up a reservation that was aborted. The fixture's show() sets the
 * open work the ledger reports, inspect() turns that into a review, and accept() or cancel() acts
 * on the review. Acting polls the ledger again, so many tests change the work between the two
 * steps. An inspection that fails ends in recoveryRequired, while an answer stopped by what the
 * ledger, the save or the journal shows ends in held. The tests then read the journal and the sent
 * actions to see that a refusal left neither a new reservation nor a mutation.
 */
#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::incomingtests {
namespace {

using namespace fixtures;
using Error = TradeRequestError::Case;
using pryltrade::ServiceLedgerTradeDirection;
using pryltrade::ServiceLedgerTradeMutation;
using pryltrade::ServiceLedgerTradeRequest;
using pryltrade::ServiceLedgerTradeWork;
using pryltradestorage::TradeJournalPhase;
using Outcome = pryltradestorage::TradeJournalActionOutcome;

// The ledger shows "player-2"'s request to this player unless a test shows other work.
class TradeRequestIncomingTest : public TradeRequestScript {
public:
    using TradeRequestScript::debtFor;
    using TradeRequestScript::incomingRequest;

    // Wraps a request as open work. The direction is seen from this player, so the same request
    // can be shown as the peer's or as the player's own. Public and static, because the case
    // tables below call it from outside the fixture.
    static std::optional<ServiceLedgerTradeWork> pending(
        ServiceLedgerTradeDirection direction, ServiceLedgerTradeRequest request)
    {
        return ServiceLedgerTradeWork { ServiceLedgerTradeWork::Request { direction, std::move(request) } };
    }

protected:
    // Done in the constructor, so that it is in place before any SetUp or test body runs and can
    // be replaced there.
    TradeRequestIncomingTest() { show(pending(ServiceLedgerTradeDirection::incoming, incomingRequest())); }

    // The ledger answers every work poll with `work` and every other action as usual.
    void show(std::optional<ServiceLedgerTradeWork> work)
    {
        // This replaces the whole callback, so whatever a test installed before is gone. The work
        // is captured by value because the callback outlives this call.
        ledger = [this, work](const Action& action) {
            if (std::holds_alternative<Action::Work>(action.value))
                return reply(Reply::Work { work });
            return answer(action);
        };
    }
    TradeRequestReview inspect()
    {
        // An empty answer means that no request is open. It becomes an exception here, so a test
        // that expects none has to call incoming() directly.
        auto review = testsupport::runTask(coordinator->incoming());
        if (!review)
            throw std::runtime_error("The ledger shows no open request.");
        return *review;
    }
    TradeRequestCommit accept(const TradeRequestReview& review)
    {
        return testsupport::runTask(coordinator->accept(review));
    }
    void cancel(const TradeRequestReview& review) { testsupport::runTask(coordinator->cancel(review)); }
    // A reservation of this request opened as an acceptance, as one that crashed after opening it leaves it.
    pryltradestorage::TradeJournalSnapshot reserveAcceptance()
    {
        // No action is prepared in it, so the journal shows nothing sent for it and an acceptance
        // can still take it up.
        return journal->reserve(baseline.scope(), platform::randomUuid(),
            pryltradestorage::TradeJournalIntent::accept("player-2", incomingRequest().requestID),
            baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    }
    // Gives the first mutation in the order sent, or null if there is none. The pointer leads into
    // sent and is no copy, so read it before more is sent.
    const ServiceLedgerTradeMutation* sentMutation() const
    {
        for (const auto& [action, session] : sent) {
            if (const auto* mutate = std::get_if<Action::Mutate>(&action.value))
                return &mutate->mutation;
        }
        return nullptr;
    }
};

TEST_F(TradeRequestIncomingTest, AnIncomingRequestIsAcceptedIntoACommittedDebtOnTheLiveSession)
{
    auto review = inspect();
    EXPECT_EQ(review.direction, ServiceLedgerTradeDirection::incoming);
    EXPECT_EQ(coordinator->state(), State::incoming);
    auto commit = accept(review);
    EXPECT_EQ(commit.debt, debtFor(incomingRequest()));
    EXPECT_EQ(commit.session, *session);
    // The commit hands out the very snapshot the journal holds last, so a caller can go on from it
    // without reading the journal again.
    EXPECT_EQ(commit.journal, *latest());
    EXPECT_EQ(commit.journal.phase, TradeJournalPhase::committed);
    EXPECT_EQ(states.back(), State::committed);
    // An accept goes out on the live save session, which a cancel does not.
    EXPECT_EQ(sent.back().second, "session-1");
}

// A work reply that the inspection must refuse, and what it throws.
struct IncomingRefusal {
    const char* name;
    // Receives the reply a correct ledger would give and returns it with one thing changed, so
    // that each case tests one check.
    std::function<Reply(const TradeRequestIncomingTest&, Reply)> reply;
    Error error;
};

class TradeRequestIncomingRefusalTest : public TradeRequestIncomingTest,
                                        public testing::WithParamInterface<IncomingRefusal> {
public:
    Reply shown()
    {
        return reply(Reply::Work { pending(ServiceLedgerTradeDirection::incoming, incomingRequest()) });
    }
};

const IncomingRefusal incomingRefusals[] = {
    { "AnotherPlayer",
        [](const auto&, Reply made) {
            made.playerID = "player-7";
            return made;
        },
        Error::invalidReply },
    { "AnotherCredentialRevision",
        [](const auto&, Reply made) {
            made.credentialRevision += 1;
            return made;
        },
        Error::invalidReply },
    { "NotAWorkReply",
        [](const auto&, Reply made) {
            // The identity fields stay right; only the kind of answer does not fit a work poll.
            made.state = Reply::Preparation {};
            return made;
        },
        Error::invalidReply },
    { "AnotherLedgerAccount",
        [](const auto&, Reply made) {
            // The player id is still the right one here, so the account has to be compared on its
            // own.
            made.accountID = "account-9";
            return made;
        },
        Error::invalidReply },
    { "ADebtOwed",
        [](const auto& test, Reply made) {
            // Unlike the cases above, this reply is well formed and believed. A committed debt is
            // simply no request to review, which is why the error is recoveryRequired and not
            // invalidReply.
            auto debt = TradeRequestIncomingTest::debtFor(test.incomingRequest());
            made.state = Reply::Work { ServiceLedgerTradeWork { ServiceLedgerTradeWork::Debt {
                pryltrade::ServiceLedgerTradeStage::committed, debt, std::nullopt } } };
            return made;
        },
        Error::recoveryRequired },
};

TEST_P(TradeRequestIncomingRefusalTest, EndsInRecoveryWithNoReviewAndNothingJournaled)
{
    // With no open work shown the quote goes through, which gives the failing poll a current quote
    // to make stale.
    show(std::nullopt);
    auto quoted = quote();
    ASSERT_TRUE(coordinator->quoteReview());
    // From here each work poll gets the spoiled reply, built afresh from the correct one, while
    // the other actions are answered as usual.
    ledger = [&](const Action& action) {
        return std::holds_alternative<Action::Work>(action.value) ? GetParam().reply(*this, shown())
                                                                  : answer(action);
    };
    EXPECT_EQ(
        refusal<TradeRequestError>([&] { testsupport::runTask(coordinator->incoming()); }), GetParam().error);
    EXPECT_EQ(coordinator->state(), State::recoveryRequired);
    EXPECT_FALSE(coordinator->quoteReview());
    EXPECT_FALSE(coordinator->requestReview());
    EXPECT_FALSE(latest());
    // The failed poll made the quote stale.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(coordinator->confirm(quoted)); }),
        Error::staleReview);
}

INSTANTIATE_TEST_SUITE_P(Replies, TradeRequestIncomingRefusalTest, testing::ValuesIn(incomingRefusals),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeRequestIncomingTest, ARequestThatCannotBeJournaledAsACancelIsRefusedAtInspection)
{
    auto request = incomingRequest();
    request.toNickname.resize(11, 0xbb);
    show(pending(ServiceLedgerTradeDirection::incoming, request));
    // The error is not one of the coordinator's own cases, so it is checked by type. Failing this
    // early means that the player is never offered a review that could not be declined.
    EXPECT_THROW(testsupport::runTask(coordinator->incoming()), pryltrade::ServiceLedgerTradeError);
    EXPECT_EQ(coordinator->state(), State::recoveryRequired);
    EXPECT_FALSE(coordinator->requestReview());
}

TEST_F(TradeRequestIncomingTest, AcceptingARequestTheLedgerNoLongerShowsIsStaleButItsCancelStillGoesOut)
{
    auto review = inspect();
    // Changed after the review was made: accept polls the ledger again and does not rely on what
    // the review showed.
    show(std::nullopt);
    EXPECT_EQ(refusal<TradeRequestError>([&] { accept(review); }), Error::staleReview);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_FALSE(latest());
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
    // The refused acceptance has to keep the review, since the cancel below acts on it.
    ASSERT_TRUE(coordinator->requestReview());

    cancel(review);
    EXPECT_EQ(coordinator->state(), State::cancelled);
    ASSERT_NE(sentMutation(), nullptr);
    EXPECT_TRUE(std::holds_alternative<ServiceLedgerTradeMutation::Cancel>(sentMutation()->value()));
    // A cancel carries no save session.
    EXPECT_FALSE(sent.back().second);
    // The journal was empty before, so the cancel opened a reservation of its own and released it
    // once the ledger had answered.
    EXPECT_EQ(latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
}

// What the ledger shows when the review is acted on, in place of the request reviewed.
struct ChangedWork {
    const char* name;
    // A function and not a value, because the request comes from the fixture, which does not exist
    // yet when the table is built.
    std::function<std::optional<ServiceLedgerTradeWork>(const TradeRequestIncomingTest&)> work;
};

class TradeRequestChangedWorkTest : public TradeRequestIncomingTest,
                                    public testing::WithParamInterface<ChangedWork> { };

const ChangedWork changedWork[] = {
    { "AnotherExpiry",
        [](const auto& test) {
            auto request = test.incomingRequest();
            // The request id stays the same, so matching by id alone would let this change
            // through.
            request.expires += 1;
            return TradeRequestIncomingTest::pending(ServiceLedgerTradeDirection::incoming, request);
        } },
    { "AnotherSlotAsked",
        [](const auto& test) {
            auto request = test.incomingRequest();
            request.toSlot = 1;
            return TradeRequestIncomingTest::pending(ServiceLedgerTradeDirection::incoming, request);
        } },
    { "TheOtherDirection",
        [](const auto& test) {
            // The request itself is unchanged; only the side it is seen from differs.
            return TradeRequestIncomingTest::pending(
                ServiceLedgerTradeDirection::outgoing, test.incomingRequest());
        } },
    { "ADebt",
        [](const auto& test) {
            // The request has already turned into a committed trade, so it is too late for an
            // accept as well as for a cancel.
            return ServiceLedgerTradeWork { ServiceLedgerTradeWork::Debt {
                pryltrade::ServiceLedgerTradeStage::committed,
                TradeRequestIncomingTest::debtFor(test.incomingRequest()), std::nullopt } };
        } },
};

TEST_P(TradeRequestChangedWorkTest, HoldsTheCoordinatorBeforeAnythingIsJournaledOrSent)
{
    // The second round starts in the held state that the first one left, so this also shows that a
    // new inspection leads out of held.
    for (bool accepting : { true, false }) {
        SCOPED_TRACE(accepting ? "accepting" : "cancelling");
        show(pending(ServiceLedgerTradeDirection::incoming, incomingRequest()));
        auto review = inspect();
        show(GetParam().work(*this));
        // The cast gives both branches the type void, which the conditional operator needs as soon
        // as one of them is void.
        EXPECT_EQ(refusal<TradeRequestError>([&] { accepting ? (void)accept(review) : cancel(review); }),
            Error::recoveryRequired);
        EXPECT_EQ(coordinator->state(), State::held);
        EXPECT_FALSE(latest());
        EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ledger, TradeRequestChangedWorkTest, testing::ValuesIn(changedWork),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeRequestIncomingTest, ABaselineNotOnTheRequestedSaveOrRecordIsRefused)
{
    // Each request differs from the player's baseline in one point: the first names a save one
    // count ahead, the second the right save with another record in the slot.
    auto otherHead = incomingRequest();
    otherHead.to.counter += 1;
    auto otherRecord = incomingRequest();
    otherRecord.toGiven = monster(99);
    for (const auto& request : { otherHead, otherRecord }) {
        show(pending(ServiceLedgerTradeDirection::incoming, request));
        // The inspection still succeeds, since it does not compare the request with the save; that
        // is left to accept.
        auto review = inspect();
        EXPECT_EQ(refusal<TradeRequestError>([&] { accept(review); }), Error::invalidBaseline);
        EXPECT_EQ(coordinator->state(), State::held);
        EXPECT_FALSE(latest());
    }
}

// A player who saved past the request keeps no baseline for it; the ledger cancels by the save's scope.
TEST_F(TradeRequestIncomingTest, ADeclineOnASaveSinceReplacedGoesOutByTheScopeAloneWithNothingJournaled)
{
    auto older = incomingRequest();
    older.to.counter -= 1;
    show(pending(ServiceLedgerTradeDirection::incoming, older));
    const auto review = inspect();
    EXPECT_EQ(refusal<TradeRequestError>([&] { accept(review); }), Error::invalidBaseline);
    ASSERT_TRUE(coordinator->requestReview()) << "a refused acceptance leaves the request to decline";

    // A cancel on the current save leaves a released reservation in the journal, but this one must
    // leave none.
    cancel(review);
    EXPECT_EQ(coordinator->state(), State::cancelled);
    EXPECT_FALSE(coordinator->requestReview());
    ASSERT_NE(sentMutation(), nullptr);
    // The request goes out as it was received, with its old counter. Only the scope has to fit,
    // and a newer save does not change that.
    const auto& declined = std::get<ServiceLedgerTradeMutation::Cancel>(sentMutation()->value());
    EXPECT_EQ(declined.request, older);
    EXPECT_EQ(declined.scope, older.to.scope);
    EXPECT_FALSE(sent.back().second) << "a cancel carries no save session";
    EXPECT_FALSE(latest()) << "a decline commits nothing to recover";
}

TEST_F(TradeRequestIncomingTest, ADeclineOnASaveSinceReplacedBesideAnotherRequestsReservationNeedsRecovery)
{
    auto older = incomingRequest();
    older.to.counter -= 1;
    auto other = incomingRequest();
    other.requestID = std::string(32, 'e');
    // An open reservation on the same scope, but for a request other than the one shown. Even a
    // cancel that would write nothing to the journal has to look there first and stop.
    journal->reserve(baseline.scope(), platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::accept("player-2", other.requestID),
        baseline.journalBaseline(baseline.mon(0)), std::nullopt);
    show(pending(ServiceLedgerTradeDirection::incoming, older));
    const auto review = inspect();
    EXPECT_EQ(refusal<TradeRequestError>([&] { cancel(review); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
}

// The requester's evolution policy, and whether the move choice is told the requester agreed to it.
class TradeRequestMoveChoiceTest
    : public TradeRequestIncomingTest,
      public testing::WithParamInterface<std::pair<std::optional<std::string>, bool>> { };

TEST_P(TradeRequestMoveChoiceTest, IsToldWhetherTheRequesterAgreedToTheEvolutionPolicy)
{
    std::vector<std::tuple<pryltrade::PartyMon, pryltrade::ServiceSaveReceipt, bool>> asked;
    auto made = ports();
    made.chooseEvolutionMoves
        = [&](pryltrade::PartyMon received, pryltrade::PartyMon, pryltrade::ServiceSaveReceipt head,
              bool agreed) -> QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> {
        asked.emplace_back(received, head, agreed);
        co_return std::nullopt;
    };
    // No state callback is set on the new coordinator, because this test does not read the
    // recorded states.
    coordinator = std::make_unique<TradeRequestCoordinator>(journal, made);
    auto request = incomingRequest();
    request.evolutionPolicy = GetParam().first;
    show(pending(ServiceLedgerTradeDirection::incoming, request));
    accept(inspect());
    ASSERT_EQ(asked.size(), 1u);
    // The record is the one this player would receive and the head is that of the player's own
    // save; only the flag depends on the requester's policy.
    EXPECT_EQ(asked[0], std::tuple(peerRecord(), baseline.head(), GetParam().second));
    // No choice made: the accept carries none.
    EXPECT_FALSE(std::get<ServiceLedgerTradeMutation::Accept>(sentMutation()->value()).evolution);
}

// A request without a policy gives false for the agreement, and one that carries the
// authorization's policy gives true.
INSTANTIATE_TEST_SUITE_P(Policies, TradeRequestMoveChoiceTest,
    testing::Values(std::pair(std::optional<std::string>(), false),
        std::pair(std::optional<std::string>(pryltrade::ServiceTradeEvolutionAuthorization::policy), true)));

// Only a request that holds a reservation keeps the save it was made on: the player's own, or an incoming
// one whose answer opened one; an incoming request the player left unanswered lets the game save on.
TEST_F(TradeRequestIncomingTest, OnlyARequestHoldingAReservationKeepsTheSave)
{
    inspect();
    EXPECT_FALSE(coordinator->reviewHoldsSave()) << "an incoming request reserves nothing";

    // The ledger shows the same request as before and only the journal has changed, so it is the
    // reservation that turns the answer.
    reserveAcceptance();
    inspect();
    EXPECT_TRUE(coordinator->reviewHoldsSave()) << "its reservation, found in the journal";

    // For the player's own request the direction is enough to keep the save.
    show(pending(ServiceLedgerTradeDirection::outgoing, requestFor(quoteFor(0, 1))));
    inspect();
    EXPECT_TRUE(coordinator->reviewHoldsSave()) << "the player's own request";
}

TEST_F(TradeRequestIncomingTest, AnAcceptanceThatOpenedItsReservationKeepsTheSaveUntilItEnds)
{
    const auto review = inspect();
    // The work poll still confirms the request, so accept gets as far as opening its reservation
    // and loses the answer only afterwards. show() alone would let the mutation succeed.
    ledger = [this](const Action& action) -> Reply {
        if (std::holds_alternative<Action::Mutate>(action.value))
            throw std::runtime_error("The ledger timed out.");
        if (std::holds_alternative<Action::Work>(action.value))
            return reply(Reply::Work { pending(ServiceLedgerTradeDirection::incoming, incomingRequest()) });
        return answer(action);
    };
    EXPECT_THROW(accept(review), std::runtime_error);
    ASSERT_TRUE(coordinator->requestReview());
    // No inspection ran in between, so the failed acceptance itself has to note that it now holds
    // a reservation.
    EXPECT_TRUE(coordinator->reviewHoldsSave());
    // The hold lasts only as long as the review: a poll that finds no request ends both.
    show(std::nullopt);
    EXPECT_FALSE(testsupport::runTask(coordinator->incoming()));
    EXPECT_FALSE(coordinator->reviewHoldsSave()) << "no request under review";
}

TEST_F(TradeRequestIncomingTest, TheRequestsOwnOpenReservationIsTakenUpWithoutANewOne)
{
    const auto opened = reserveAcceptance();
    accept(inspect());
    const auto committed = *latest();
    EXPECT_EQ(committed.reservationID, opened.reservationID);
    EXPECT_EQ(committed.phase, TradeJournalPhase::committed);
    // The reservation was opened without actions, so the one counted here is the accept, prepared
    // inside it.
    EXPECT_EQ(committed.actions.size(), 1u);
}

TEST_F(TradeRequestIncomingTest, AnOpenReservationWithAnUnansweredMutationNeedsRecovery)
{
    const auto opened = reserveAcceptance();
    const auto mutation = ServiceLedgerTradeMutation(
        ServiceLedgerTradeMutation::Accept { incomingRequest(), std::string(32, '9'), std::nullopt });
    // Prepared but never completed, as after a crash between the write and the answer. An empty
    // reservation can be taken up again, but this one cannot, because the ledger may already have
    // acted on the accept.
    const auto prepared
        = journal->prepareAction(pryltradestorage::TradeJournalActionIntent::make(baseline.scope(), mutation),
            baseline.scope(), opened.token);
    for (bool accepting : { true, false }) {
        auto review = inspect();
        EXPECT_EQ(refusal<TradeRequestError>([&] { accepting ? (void)accept(review) : cancel(review); }),
            Error::recoveryRequired);
        EXPECT_EQ(coordinator->state(), State::held);
        // Equal to the prepared snapshot after both rounds, so neither answer added to the journal
        // or closed what is open.
        EXPECT_EQ(*latest(), prepared);
        EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
    }
}

TEST_F(TradeRequestIncomingTest, AnOpenReservationOfAnotherRequestNeedsRecovery)
{
    reserveAcceptance();
    auto request = incomingRequest();
    request.requestID = std::string(32, '7');
    show(pending(ServiceLedgerTradeDirection::incoming, request));
    // The inspection runs inside the same call, but the held state below shows that accept
    // refused: a failed inspection would have ended in recoveryRequired.
    EXPECT_EQ(refusal<TradeRequestError>([&] { accept(inspect()); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_EQ(latest()->actions.size(), 0u);
}

TEST_F(TradeRequestIncomingTest, AnOutgoingRequestWithoutItsReservationIsNotCancelledHere)
{
    show(pending(ServiceLedgerTradeDirection::outgoing, requestFor(quoteFor(0, 1))));
    auto review = inspect();
    EXPECT_EQ(coordinator->state(), State::requested);
    // The player's own request can be reviewed but not accepted. This refusal must leave the
    // review in place, as the cancel after it still acts on it.
    EXPECT_EQ(refusal<TradeRequestError>([&] { accept(review); }), Error::staleReview);
    // Withdrawing a request has to end the reservation that made it. The journal has none here, so
    // the cancel is left to recovery and nothing is sent.
    EXPECT_EQ(refusal<TradeRequestError>([&] { cancel(review); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_FALSE(latest());
    EXPECT_EQ(sentCount<Action::Mutate>(), 0u);
}

TEST_F(TradeRequestIncomingTest, RetiringWhileTheAcceptIsSentLeavesIdleAndTheIntentForRecovery)
{
    auto review = inspect();
    std::shared_ptr<QPromise<void>> held;
    // The hold is armed from inside the work poll because accept polls first. Armed before the
    // call, it would catch the poll, and the mutation would not be sent yet.
    ledger = [&](const Action& action) {
        // The accept follows this work poll.
        if (std::holds_alternative<Action::Work>(action.value))
            held = holdLedger();
        return std::holds_alternative<Action::Work>(action.value)
            ? reply(Reply::Work { pending(ServiceLedgerTradeDirection::incoming, incomingRequest()) })
            : answer(action);
    };
    auto running = coordinator->accept(review);
    ASSERT_EQ(sentCount<Action::Mutate>(), 1u);
    EXPECT_EQ(coordinator->state(), State::accepting);
    EXPECT_EQ(refusal<TradeRequestError>([&] { cancel(review); }), Error::busy);
    coordinator->retire();
    EXPECT_EQ(coordinator->state(), State::idle);
    held->finish();
    // The caller is told retired although the trade was committed, so the error says nothing about
    // the outcome on the ledger.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    EXPECT_EQ(coordinator->state(), State::idle);
    // The answer that still arrived is recorded; the debt it proves is left to recovery.
    EXPECT_EQ(latest()->phase, TradeJournalPhase::committed);
    EXPECT_EQ(refusal<TradeRequestError>([&] { quote(); }), Error::recoveryRequired);
}

// After a reserve whose answer was lost and then aborted on the ledger, the next request on the same save
// follows the aborted reservation once the ledger proves the abort.
class TradeRequestAbortSuccessorTest : public TradeRequestIncomingTest {
protected:
    // Builds the journal that such a loss leaves. Confirm writes the reserve ahead and then
    // throws, and the abort of that reserve is prepared and completed by hand, so no abort is sent
    // to the ledger here.
    void SetUp() override
    {
        show(std::nullopt);
        auto review = quote();
        ledger = [&](const Action& action) -> Reply {
            if (std::holds_alternative<Action::Mutate>(action.value))
                throw std::runtime_error("The ledger timed out.");
            return answer(action);
        };
        EXPECT_THROW(testsupport::runTask(coordinator->confirm(review)), std::runtime_error);
        const auto lost = *latest();
        // Read back from the journal, as confirm threw and returned nothing that names the
        // mutation it sent.
        reserve = lost.actions.front().intent.recoveredMutation();
        // The abort carries the whole mutation it ends and has an operation id of its own, so a
        // proof can name both.
        abort = ServiceLedgerTradeMutation(ServiceLedgerTradeMutation::Abort {
            std::make_shared<const ServiceLedgerTradeMutation>(*reserve), std::string(32, '8') });
        const auto scope = baseline.scope();
        const auto intent = pryltradestorage::TradeJournalActionIntent::make(scope, *abort);
        // Each journal write takes the token of the snapshot before it: the lost reserve's token
        // here, and the prepared abort's token for the completion.
        const auto prepared = journal->prepareAction(intent, scope, lost.token);
        // The outcome names the reserve by its operation id and by the digest of its body.
        // Recording it is what releases the reservation, as the check below shows.
        aborted = journal->recordActionCompletion(
            pryltradestorage::TradeJournalActionCompletion::make(intent,
                { Outcome::Aborted {
                    reserve->operationID(), TradeRecoveryValidation::digest(reserve->canonicalBody()) } }),
            scope, prepared.token);
        ASSERT_EQ(aborted.phase, TradeJournalPhase::released);
        // Drops the callback that throws on mutations; both tests below put in their own through
        // proveWith().
        ledger = nullptr;
    }

    // What a ledger that did abort the reserve would answer. The scope, the target id and the
    // digest come from the reserve, and only the abort's own id comes from the abort.
    pryltrade::ServiceLedgerTradeAbort proof() const
    {
        return { reserve->scope(), abort->operationID(), reserve->operationID(),
            TradeRecoveryValidation::digest(reserve->canonicalBody()) };
    }
    // The ledger proves the abort with `shown` when asked for the abort's recorded answer.
    void proveWith(pryltrade::ServiceLedgerTradeAbort shown)
    {
        ledger = [this, shown](const Action& action) {
            if (std::holds_alternative<Action::Operation>(action.value))
                return reply(shown);
            return answer(action);
        };
    }

    std::optional<ServiceLedgerTradeMutation> reserve;
    std::optional<ServiceLedgerTradeMutation> abort;
    pryltradestorage::TradeJournalSnapshot aborted;
};

TEST_F(TradeRequestAbortSuccessorTest, FollowsTheAbortedReservationProvenByTheLedger)
{
    proveWith(proof());
    auto outgoing = confirm();
    // The new reserve is sent last, so the question about the old one is second from the end. It
    // has to ask about the abort and not about the lost reserve.
    const auto& asked = std::get<Action::Operation>(sent[sent.size() - 2].first.value);
    EXPECT_EQ(asked.mutation, *abort);
    auto next = *latest();
    EXPECT_NE(next.reservationID, aborted.reservationID);
    EXPECT_EQ(next.phase, TradeJournalPhase::requested);
    EXPECT_EQ(next.requestID, outgoing.request.requestID);
}

TEST_F(TradeRequestAbortSuccessorTest, AProofThatDoesNotNameTheAbortedMutationOpensNothing)
{
    // Each proof differs from the right one in a single field, so a check that skipped one of the
    // three would let its case through.
    auto otherDigest = proof();
    otherDigest.intentDigest = std::string(64, '0');
    auto otherTarget = proof();
    otherTarget.targetOperationID = std::string(32, '4');
    auto otherAbort = proof();
    otherAbort.abortOperationID = std::string(32, '3');
    for (const auto& shown : { otherDigest, otherTarget, otherAbort }) {
        proveWith(shown);
        // A refused proof leaves the coordinator held, and the next round can still quote again
        // from there.
        auto review = quote();
        EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(coordinator->confirm(review)); }),
            Error::invalidReply);
        EXPECT_EQ(coordinator->state(), State::held);
        // The aborted reservation is still the latest after each round, so a failed proof leaves
        // nothing to undo.
        EXPECT_EQ(*latest(), aborted);
    }
}

} // namespace
} // namespace prylsavecoordinator::incomingtests
