/*
 * Lets two coordinators, ash's and gary's, trade through one shared fake ledger, so that what one
 * player does reaches the other only through a later poll. request() brings a trade to the open
 * request on ash's side, and inspect() gives gary the review to accept or cancel. Each trader has
 * a journal of their own, and an action by one leaves the other's journal as it was, which is why
 * the tests look at both. The counts of sent actions and committed trades show that a refusal or a
 * lost answer does not lead to a second mutation.
 */
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylSaveCoordinator/tests/TradeLedgerTraders.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::ledgertests {
namespace {

using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;
using State = TradeRequestCoordinator::State;
using Error = TradeRequestError::Case;
using fixtures::refusal;
using fixtures::Trader;

class TradeRequestLedgerTest : public fixtures::TradeLedgerTest { };

TEST_F(TradeRequestLedgerTest, QuoteConfirmReceiveAndAcceptCommitTheTradeInBothJournals)
{
    auto outgoing = request(ash, gary);
    EXPECT_EQ(ash.coordinator->state(), State::requested);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
    EXPECT_EQ(ash.latest()->requestID, outgoing.request.requestID);

    auto incoming = inspect(gary);
    EXPECT_EQ(incoming.direction, pryltrade::ServiceLedgerTradeDirection::incoming);
    EXPECT_EQ(incoming.request, outgoing.request);
    EXPECT_EQ(gary.coordinator->state(), State::incoming);
    // The same open request polled again keeps its id in a new epoch.
    auto again = inspect(gary);
    EXPECT_EQ(again.id, incoming.id);
    EXPECT_NE(again.epoch, incoming.epoch);
    // The same id is not enough: the first review carries an older epoch, so only the one from the
    // latest poll can be accepted.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(gary.coordinator->accept(incoming)); }),
        Error::staleReview);

    auto commit = testsupport::runTask(gary.coordinator->accept(again));
    EXPECT_EQ(gary.coordinator->state(), State::committed);
    EXPECT_FALSE(gary.coordinator->requestReview());
    EXPECT_EQ(commit.journal.phase, TradeJournalPhase::committed);
    EXPECT_EQ(commit.journal, *gary.latest());
    // The debt is seen from gary, who accepts: ash's record in slot 0 comes in and gary's own in
    // slot 1 is given.
    EXPECT_EQ(commit.debt.incoming, ash.baseline->mon(0));
    EXPECT_EQ(commit.debt.given, gary.baseline->mon(1));
    EXPECT_EQ(commit.session, *gary.inputs.session);
    EXPECT_EQ(commit.journal.intent,
        pryltradestorage::TradeJournalIntent::accept(ash.player(), outgoing.request.requestID));

    // The requester now has a committed trade owed: it is for recovery, not for another request.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(ash.coordinator->incoming()); }),
        Error::recoveryRequired);
    EXPECT_EQ(ash.coordinator->state(), State::recoveryRequired);
}

TEST_F(TradeRequestLedgerTest, TheRequesterWithdrawsItsRequestAndMayAskAgainOnTheSameSave)
{
    auto outgoing = request(ash, gary);
    testsupport::runTask(ash.coordinator->cancel(outgoing));
    EXPECT_EQ(ash.coordinator->state(), State::cancelled);
    EXPECT_FALSE(ash.coordinator->requestReview());
    auto released = ash.latest();
    EXPECT_EQ(released->phase, TradeJournalPhase::released);
    EXPECT_EQ(released->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    // Gary never saw the request, so an empty poll simply leaves that coordinator idle.
    EXPECT_FALSE(testsupport::runTask(gary.coordinator->incoming()));
    EXPECT_EQ(gary.coordinator->state(), State::idle);

    // The next reservation on the same save follows the cancelled one, proven by the ledger's record.
    const auto operationsBefore = sentCount<ServiceLedgerTradeAction::Operation>(ash);
    auto second = request(ash, gary);
    // Exactly one more lookup than before the second request. It concerns the cancelled
    // reservation, whose end has to be proven before a new one may follow it.
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Operation>(ash), operationsBefore + 1);
    EXPECT_NE(ash.latest()->reservationID, released->reservationID);
    EXPECT_EQ(ash.latest()->requestID, second.request.requestID);
}

TEST_F(TradeRequestLedgerTest, TheReceiverDeclinesARequestItNeverReserved)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    testsupport::runTask(gary.coordinator->cancel(incoming));
    EXPECT_EQ(gary.coordinator->state(), State::cancelled);
    auto declined = gary.latest();
    EXPECT_EQ(declined->phase, TradeJournalPhase::released);
    // The intent reads accept although the request was turned down. It only names the request that
    // was received; the phase and the action tell how it ended.
    EXPECT_EQ(declined->intent,
        pryltradestorage::TradeJournalIntent::accept(ash.player(), outgoing.request.requestID));
    // The one action is the cancel itself, in a reservation that was opened just for it.
    EXPECT_EQ(declined->actions.size(), 1u);
    // The ledger holds no request for the requester any more; its own reservation is left to recovery.
    EXPECT_FALSE(testsupport::runTask(ash.coordinator->incoming()));
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
}

TEST_F(TradeRequestLedgerTest, ARequestAnsweredTwiceIsSettledOnce)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    testsupport::runTask(gary.coordinator->accept(incoming));
    // Counted after the acceptance, so the comparison at the end shows whether the two late
    // answers settled anything more.
    const auto trades = fake.ledger().committedTrades();

    // The requester's withdrawal comes after the acceptance: the ledger shows the debt, nothing is sent.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(ash.coordinator->cancel(outgoing)); }),
        Error::recoveryRequired);
    EXPECT_EQ(ash.coordinator->state(), State::held);
    // This one is the reserve from request(). The cancel polled the ledger, found the debt and
    // sent no mutation.
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 1u);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
    // Accepting the same review again is refused before anything is asked.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(gary.coordinator->accept(incoming)); }),
        Error::staleReview);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 1u);
    EXPECT_EQ(fake.ledger().committedTrades(), trades);
}

TEST_F(TradeRequestLedgerTest, AnAcceptanceWhoseAnswerIsLostNeedsRecoveryAndIsNeverSentAgain)
{
    request(ash, gary);
    auto incoming = inspect(gary);
    // Armed only when the accept is about to go out. Accept polls the work first, and armed any
    // earlier the drop would hit that reply instead.
    gary.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            fake.ledger().dropReplies(1);
    };
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    EXPECT_EQ(gary.coordinator->state(), State::recoveryRequired);
    auto prepared = gary.latest();
    // The journal knows only that the accept was prepared, while the ledger has already committed
    // it. The missing completion marks that gap.
    EXPECT_EQ(prepared->phase, TradeJournalPhase::reserved);
    ASSERT_EQ(prepared->actions.size(), 1u);
    EXPECT_FALSE(prepared->actions.front().completion);
    // The journal's unanswered accept stops the next operation before it reaches the ledger.
    const auto sent = gary.sent.size();
    EXPECT_EQ(refusal<TradeRequestError>(
                  [&] { testsupport::runTask(gary.coordinator->quote(ash.player(), 0, 1)); }),
        Error::recoveryRequired);
    EXPECT_EQ(gary.sent.size(), sent);
    // The one trade is the accept whose reply was dropped: the ledger carried it out, so a lost
    // answer must not be taken for a failed trade.
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

} // namespace
} // namespace prylsavecoordinator::ledgertests
