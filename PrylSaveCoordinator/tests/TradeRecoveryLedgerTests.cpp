/*
 * Loses, repeats or overtakes a trade step between two players on a fake ledger and checks that
 * recovery settles it once, in the journal and at the ledger alike. A test usually has ash request
 * and gary inspect, then breaks a send through the beforeSend hook, clears the hook and runs a
 * settlement or recovery. The verdict comes from three places that must agree: the trader's latest
 * journal snapshot, the log of actions he sent, and the ledger's own state and trade count. The
 * parameterized fixture ends a request in several ways behind gary's back, and the last test stops
 * recovery on purpose where the trade's save would be restored.
 */
#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTradeStorage/values/TradeJournalUnapplied.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>

namespace prylsavecoordinator::recoveryledgertests {
namespace {

using Case = TradeRecoveryError::Case;
using RecoveryState = TradeRecoveryCoordinator::State;
using fixtures::refusal;
using fixtures::Trader;
using prylsavecoordinator::TradeRequestReview;
using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

using fixtures::TradeRecoveryLedgerTest;

// The ledger commits the acceptance and only its answer is lost, so recovery must learn the
// outcome by asking for the operation. The mutation count has to stay where it was before
// recovery, while exactly one operation query appears in gary's log.
TEST_F(TradeRecoveryLedgerTest, AnAcceptanceWhoseReplyWasLostIsReadBackAndNeverSentAgain)
{
    request(ash, gary);
    auto incoming = inspect(gary);
    // The drop is armed only when a mutation is about to leave. Arming it earlier would let some
    // other action's reply use up the single drop, and the acceptance would be answered normally.
    gary.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            fake.ledger().dropReplies(1);
    };
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    // The hook has to go before recovery runs, or it would still act on any mutation that recovery
    // sends.
    gary.beforeSend = nullptr;
    const auto mutationsBefore = sentCount<ServiceLedgerTradeAction::Mutate>(gary);

    const auto recovered = resolveAll(gary, *garyRecovery);
    EXPECT_EQ(recovered.phase, TradeJournalPhase::committed);
    ASSERT_TRUE(recovered.debt);
    // After the commit gary's debt names what he is to receive, which is byte for byte the mon ash
    // offered from his baseline.
    EXPECT_TRUE(std::ranges::equal(recovered.debt->incoming, ash.baseline->mon(0).bytes()));
    EXPECT_EQ(recovered, *gary.latest());
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), mutationsBefore);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Operation>(gary), 1u);
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

// Here the acceptance is stopped before the ledger sees it, so there is no outcome to read back.
// Recovery adds an abort as a second journaled action, after which the acceptance is settled even
// if it turns up later.
TEST_F(TradeRecoveryLedgerTest, AnAcceptanceThatNeverReachedTheLedgerIsAbortedAndCanNeverCommit)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    loseMutations(gary);
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    gary.beforeSend = nullptr;
    // Taken from the journal before recovery runs, so that the very same mutation, with its
    // operation ID, can be delivered late further down.
    const auto accept = gary.latest()->actions.front().intent.recoveredMutation();

    const auto recovered = resolveAll(gary, *garyRecovery);
    ASSERT_EQ(recovered.actions.size(), 2u);
    // The acceptance keeps no completion of its own. The completed abort behind it is what settles
    // it, so unresolved() finds nothing although the first action still looks open.
    EXPECT_FALSE(recovered.actions[0].completion);
    EXPECT_TRUE(recovered.actions[1].completion);
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(recovered), std::nullopt);
    // The log was not cleared, so the two are the acceptance that was lost and the abort that
    // recovery sent.
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 2u);

    // The acceptance arriving late is answered with the abort and commits nothing.
    testsupport::runTask(sendLedgerTradeAction(
        gary.client, { ServiceLedgerTradeAction::Mutate { accept } }, gary.inputs.session->sessionID));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    // The abort ends only gary's acceptance, not ash's request: gary can still inspect the same
    // request.
    EXPECT_TRUE(inspect(gary).request == outgoing.request);
}

// The plain settlement with nothing lost: one cancel ends the request at the ledger, its answer
// releases the reservation, and gary is no longer offered anything.
TEST_F(TradeRecoveryLedgerTest, AWithdrawnRequestIsCancelledAtTheLedgerAndReleasedInTheJournal)
{
    auto outgoing = request(ash, gary);
    // Drops the actions of the request itself, so the counts below cover the settlement alone.
    ash.sent.clear();
    settle(ash, *ashRecovery, outgoing.request);
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(ash.latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Work>(ash), 3u);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Operation>(ash), 1u);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 1u);
    EXPECT_FALSE(testsupport::runTask(gary.coordinator->incoming()));
}

// The first settlement throws and leaves the recovery held and the journal still at requested,
// although the ledger did cancel. The second one finds the answer and releases the reservation
// without sending another mutation.
TEST_F(TradeRecoveryLedgerTest, ACancelWhoseReplyWasLostIsReadBackByTheNextSettlement)
{
    auto outgoing = request(ash, gary);
    ash.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            fake.ledger().dropReplies(1);
    };
    EXPECT_THROW(settle(ash, *ashRecovery, outgoing.request), pryltrade::ServiceLedgerTradeError);
    EXPECT_EQ(ashRecovery->state(), RecoveryState::held);
    ash.beforeSend = nullptr;
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);

    const auto mutationsBefore = sentCount<ServiceLedgerTradeAction::Mutate>(ash);
    settle(ash, *ashRecovery, outgoing.request);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), mutationsBefore);
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
}

// Once gary's acceptance has committed, a cancel can no longer be the answer. The settlement must
// refuse with recoveryRequired, send no mutation, leave the journal exactly as it was and stay
// held, so that the full recovery takes the trade from there.
TEST_F(TradeRecoveryLedgerTest, ARequestAcceptedMeanwhileIsLeftToRecovery)
{
    auto outgoing = request(ash, gary);
    testsupport::runTask(gary.coordinator->accept(inspect(gary)));
    const auto before = *ash.latest();
    ash.sent.clear();
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { settle(ash, *ashRecovery, outgoing.request); }),
        Case::recoveryRequired);
    EXPECT_EQ(*ash.latest(), before);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 0u);
    EXPECT_EQ(ashRecovery->state(), RecoveryState::held);
}

// The peer declined the request: the sender's settlement cancels it too, which the ledger answers for the
// request it already ended, and the reservation is released.
TEST_F(TradeRecoveryLedgerTest, ARequestThePeerDeclinedIsSettledByTheSendersOwnCancel)
{
    auto outgoing = request(ash, gary);
    testsupport::runTask(gary.coordinator->cancel(inspect(gary)));
    settle(ash, *ashRecovery, outgoing.request);
    EXPECT_EQ(ashRecovery->state(), RecoveryState::clear);
    const auto journaled = ash.latest();
    EXPECT_EQ(journaled->phase, TradeJournalPhase::released);
    // The first action is the request itself and the second the settlement's cancel, which must
    // carry an answer even though gary had already ended the request.
    ASSERT_EQ(journaled->actions.size(), 2u);
    EXPECT_EQ(journaled->actions[1].intent.action, pryltradestorage::TradeJournalAction::cancel);
    EXPECT_TRUE(journaled->actions[1].completion);
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
}

// Declared ahead because the struct below holds a pointer to one of its member functions, while
// the class in turn takes that struct as its parameter.
class TradeRecoveryAnsweredElsewhereTest;

// gary accepted ash's request on this device, but the acceptance never left it; meanwhile the request
// ended without it, each way the ledger lets a request end elsewhere, so that nothing of this device's
// reservation took effect.
struct AnsweredElsewhere {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between the endings.
    const char* name;
    // Ends the request, given as gary received it, while gary's app is away.
    void (TradeRecoveryAnsweredElsewhereTest::*end)(const TradeRequestReview& incoming);
    // The request's state at the ledger afterwards.
    const char* state;
};

// Each ending is a public member function because the constants below take its address at
// namespace scope. A test calls acceptNeverSent() first and hands its result to endElsewhere(),
// which runs the ending that the parameter selects.
class TradeRecoveryAnsweredElsewhereTest : public TradeRecoveryLedgerTest,
                                           public ::testing::WithParamInterface<AnsweredElsewhere> {
public:
    // gary's other device accepts it, then delivers and collects his side of the trade.
    void acceptedOnAnotherDevice(const TradeRequestReview& incoming)
    {
        // The fresh operation ID keeps this acceptance apart from the one waiting in gary's
        // journal, so aborting the lost one cannot touch it. It is sent within gary's session,
        // unlike the cancel below.
        sendFromOtherDevice({ pryltrade::ServiceLedgerTradeMutation::Accept {
                                incoming.request, freshOperation(), std::nullopt } },
            true);
        // As that device's delivery and collection leave gary's side of the trade.
        changeLedger([](fakeservice::FakeLedgerState& ledger) {
            // Relies on the acceptance just above having committed the ledger's only trade. Gary
            // received the request, so his is the "to" side.
            ledger.trades.at(ledger.trades.begin()->first)["to"]["collected"] = true;
        });
    }
    void declinedOnAnotherDevice(const TradeRequestReview& incoming)
    {
        sendFromOtherDevice({ pryltrade::ServiceLedgerTradeMutation::Cancel {
                                incoming.request, incoming.request.to.scope, freshOperation() } },
            false);
    }
    void withdrawnByTheRequester(const TradeRequestReview&)
    {
        // Needs the request that acceptNeverSent() stored; before that call the optional is empty.
        testsupport::runTask(ash.coordinator->cancel(*outgoing));
    }
    void expired(const TradeRequestReview&)
    {
        changeLedger([](fakeservice::FakeLedgerState& ledger) {
            // Sets the state directly, so the test need not wait for a request to run out.
            ledger.requests.at(ledger.requests.begin()->first)["state"] = "expired";
        });
    }

protected:
    // ash's request, and gary's acceptance of it journaled and prepared but lost on its way to the ledger;
    // the request as gary received it.
    TradeRequestReview acceptNeverSent()
    {
        outgoing = request(ash, gary);
        auto incoming = inspect(gary);
        loseMutations(gary);
        EXPECT_THROW(
            testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
        // Recovery ends the lost acceptance with an abort, which is a mutation too and would be
        // lost as well if the hook stayed.
        gary.beforeSend = nullptr;
        return incoming;
    }
    void endElsewhere(const TradeRequestReview& incoming) { (this->*GetParam().end)(incoming); }

    // What gary's other device sends with his credential: a mutation of a fresh operation.
    void sendFromOtherDevice(pryltrade::ServiceLedgerTradeMutation mutation, bool inSession)
    {
        testsupport::runTask(
            sendLedgerTradeAction(gary.client, { ServiceLedgerTradeAction::Mutate { mutation } },
                inSession ? std::optional(gary.inputs.session->sessionID) : std::nullopt));
    }
    static std::string freshOperation()
    {
        // A UUID's usual text has 36 characters; without its 4 hyphens 32 are left, the length of
        // the operation ID written out in the takeover test below.
        return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString();
    }
    // Changes the fake's ledger as the service's own work leaves it.
    void changeLedger(const std::function<void(fakeservice::FakeLedgerState&)>& change)
    {
        // The change is made on a copy and takes effect only when restore() puts it back.
        auto state = fake.ledger().held();
        change(state);
        fake.ledger().restore(std::move(state));
    }

    std::optional<TradeRequestReview> outgoing;
};

TEST_P(TradeRecoveryAnsweredElsewhereTest, TheReservationIsReleasedOnceAndNothingIsCancelled)
{
    endElsewhere(acceptNeverSent());
    // One trade when the other device accepted, none for the other endings, so the final check
    // compares with this count instead of with zero.
    const auto tradesBefore = fake.ledger().committedTrades();
    gary.sent.clear();

    EXPECT_FALSE(recover(gary, *garyRecovery));
    EXPECT_EQ(garyRecovery->state(), RecoveryState::clear);
    const auto released = *gary.latest();
    EXPECT_EQ(released.phase, TradeJournalPhase::released);
    EXPECT_EQ(released.releaseReason, pryltradestorage::TradeJournalReleaseReason::aborted);
    EXPECT_TRUE(pryltradestorage::everyMutationAborted(released));
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 1u) << "the acceptance's abort, no cancel";

    // Every later start finds nothing left and writes nothing.
    for (int start = 0; start < 2; ++start) {
        EXPECT_FALSE(recover(gary, *garyRecovery));
        // Comparing whole snapshots makes a rewrite of the reservation fail here, even one that
        // would leave its phase and reason alone.
        EXPECT_EQ(*gary.latest(), released);
    }
    EXPECT_TRUE(ledgerIdle(gary));
    const auto ledger = fake.ledger().held();
    ASSERT_EQ(ledger.requests.size(), 1u);
    // The ending reached elsewhere must still stand: an accepted request stays accepted, and an
    // expired one is not turned into a cancelled one by gary's recovery.
    EXPECT_EQ(ledger.requests.begin()->second["state"], GetParam().state);
    EXPECT_EQ(fake.ledger().committedTrades(), tradesBefore);
}

// The endings that leave gary's save where it was.
class TradeRecoveryAnsweredOnTheSameSaveTest : public TradeRecoveryAnsweredElsewhereTest { };

// Nothing was traded, so a new request must get a reservation of its own on the same server save,
// with no trace of the aborted acceptance in its way.
TEST_P(TradeRecoveryAnsweredOnTheSameSaveTest, ThePlayerTradesAgainFromTheSameSave)
{
    endElsewhere(acceptNeverSent());
    recover(gary, *garyRecovery);
    const auto released = *gary.latest();

    const auto next = request(gary, ash);
    const auto reserved = *gary.latest();
    EXPECT_NE(reserved.reservationID, released.reservationID);
    EXPECT_EQ(reserved.baseline.serverSave, released.baseline.serverSave);
    EXPECT_EQ(reserved.phase, TradeJournalPhase::requested);
    EXPECT_EQ(reserved.requestID, next.request.requestID);
}

// ash asks again once his first request ended: gary's next start releases the reservation of his lost
// acceptance, leaves the new request open and plays; it is offered to him, and he can accept it.
TEST_P(TradeRecoveryAnsweredOnTheSameSaveTest, TheRequestersNextRequestIsOfferedAtTheNextStart)
{
    endElsewhere(acceptNeverSent());
    // When gary declined or the request expired, ash's journal has not heard of it yet. His
    // recovery releases that reservation before he asks again.
    recover(ash, *ashRecovery);
    const auto next = request(ash, gary);
    gary.sent.clear();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(recover(gary, *garyRecovery));
        EXPECT_EQ(garyRecovery->state(), RecoveryState::clear);
        EXPECT_EQ(gary.latest()->phase, TradeJournalPhase::released);
        EXPECT_EQ(gary.latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::aborted);
    }
    // Counted over both starts: the first sends the abort and the second sends no mutation, so
    // neither of them cancels ash's new request.
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 1u) << "the acceptance's abort alone";
    const auto offered = inspect(gary);
    EXPECT_EQ(offered.request, next.request);

    // The aborted acceptance belonged to the first request and must not hinder this one, which
    // commits the only trade.
    testsupport::runTask(gary.coordinator->accept(offered));
    EXPECT_EQ(gary.latest()->phase, TradeJournalPhase::committed);
    EXPECT_EQ(gary.latest()->requestID, next.request.requestID);
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

// The last value is what the ledger must still say after gary's recovery. A decline and a
// withdrawal both leave "cancelled", so that state alone does not tell which player ended the
// request.
const AnsweredElsewhere acceptedAndCollected { "acceptedAndCollectedOnAnotherDevice",
    &TradeRecoveryAnsweredElsewhereTest::acceptedOnAnotherDevice, "accepted" };
const AnsweredElsewhere declined { "declinedOnAnotherDevice",
    &TradeRecoveryAnsweredElsewhereTest::declinedOnAnotherDevice, "cancelled" };
const AnsweredElsewhere withdrawn { "withdrawnByTheRequester",
    &TradeRecoveryAnsweredElsewhereTest::withdrawnByTheRequester, "cancelled" };
const AnsweredElsewhere expiredUnanswered { "expired", &TradeRecoveryAnsweredElsewhereTest::expired,
    "expired" };

// Replaces the index that GoogleTest would otherwise append, so a failing case ends in, for
// example, "/expired" instead of "/3".
std::string endingName(const ::testing::TestParamInfo<AnsweredElsewhere>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Endings, TradeRecoveryAnsweredElsewhereTest,
    ::testing::Values(acceptedAndCollected, declined, withdrawn, expiredUnanswered), endingName);
// Leaves out the acceptance on the other device, since that one commits a trade. Three endings
// with two tests make six cases here, against four endings with one test above.
INSTANTIATE_TEST_SUITE_P(Endings, TradeRecoveryAnsweredOnTheSameSaveTest,
    ::testing::Values(declined, withdrawn, expiredUnanswered), endingName);

// Where these tests stop a recovery: at the restoration of the trade's save, with what it was handed.
struct RestorationReached : std::exception {
    explicit RestorationReached(TradeRecoverySelection selection)
        : selection(std::move(selection))
    {
    }
    // Owned by the exception, so it outlives the coroutine whose parameter it was moved from.
    TradeRecoverySelection selection;
};

// gary's other device accepted and committed the trade this device's lost acceptance was for, and is gone
// with its history. This device ends its own reservation and takes the trade over from what the service
// holds, once: every later start goes on with the same reservation, and the journal does not grow.
TEST_F(TradeRecoveryLedgerTest, ATradeAnotherDeviceCommittedIsTakenOverOnce)
{
    request(ash, gary);
    auto incoming = inspect(gary);
    loseMutations(gary);
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    gary.beforeSend = nullptr;
    // Kept to prove two things at the end: the takeover uses another reservation, and this one was
    // released, not overwritten.
    const std::string lost = gary.latest()->reservationID;
    // A fixed operation ID that differs from the journaled one makes the ledger see a second
    // device's acceptance rather than a late arrival of the lost one.
    const pryltrade::ServiceLedgerTradeMutation accept { pryltrade::ServiceLedgerTradeMutation::Accept {
        incoming.request, std::string(32, 'b'), std::nullopt } };
    testsupport::runTask(sendLedgerTradeAction(
        gary.client, { ServiceLedgerTradeAction::Mutate { accept } }, gary.inputs.session->sessionID));

    auto ports = recoveryPorts(gary);
    ports.preserveLive
        = [](TradeRecoverySelection selection,
              SaveReconciliationAccount) -> QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> {
        throw RestorationReached(std::move(selection));
        // Not reached, but the co_return makes the lambda a coroutine. The exception is therefore
        // kept in the task and rethrown where the recovery awaits it, instead of escaping from the
        // call itself.
        co_return std::shared_ptr<const HeldLiveTradeBaseline>();
    };
    // One recovery object serves all the starts, so it must be able to begin again after an
    // exception has ended its previous run.
    fixtures::RecoveryProbe recovery(
        gary.journal, TradeJournalLeftovers(gary.journalRoot(), gary.asideFolder()), ports);
    std::optional<TradeJournalSnapshot> taken;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        std::optional<TradeRecoverySelection> reached;
        try {
            recover(gary, recovery);
        } catch (const RestorationReached& restoration) {
            reached = restoration.selection;
        }
        ASSERT_TRUE(reached) << "the recovery did not reach the restoration of the trade's save";
        EXPECT_EQ(reached->stage, pryltrade::ServiceLedgerTradeStage::committed);
        EXPECT_EQ(reached->receipt, incoming.request.to);
        const TradeJournalSnapshot& journaled = reached->journal;
        EXPECT_EQ(journaled, *gary.latest());
        // The first start has nothing to compare with; the second and third must each find the
        // snapshot that the one before them left.
        if (taken)
            EXPECT_EQ(journaled, *taken) << "a later start wrote again";
        taken = journaled;
    }
    EXPECT_NE(taken->reservationID, lost);
    EXPECT_EQ(taken->phase, TradeJournalPhase::committed);
    // The trade was accepted under the other device's operation, so the new reservation is
    // committed with a debt but has no action of its own.
    EXPECT_TRUE(taken->actions.empty());
    ASSERT_TRUE(taken->debt);
    EXPECT_EQ(taken->debt->requestID, incoming.request.requestID);
    EXPECT_TRUE(std::ranges::equal(taken->debt->incoming, ash.baseline->mon(0).bytes()));
    // The takeover is based on gary's save from before the trade, to which the incoming mon has
    // yet to be added.
    EXPECT_EQ(taken->baseline.saveBytes, gary.inputs.save);
    // The lost reservation is no longer the latest, so it is loaded by its ID; it must have ended
    // as aborted while the trade itself went on under the new one.
    const auto ended = gary.journal->load(taken->scope, lost);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->phase, TradeJournalPhase::released);
    EXPECT_EQ(ended->releaseReason, pryltradestorage::TradeJournalReleaseReason::aborted);
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

} // namespace
} // namespace prylsavecoordinator::recoveryledgertests
