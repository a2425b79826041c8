#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace prylsavecoordinator::recoveryledgertests {
namespace {

using Case = TradeRecoveryError::Case;
using RecoveryState = TradeRecoveryCoordinator::State;
using fixtures::refusal;
using fixtures::Trader;
using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;

using fixtures::TradeRecoveryLedgerTest;

TEST_F(TradeRecoveryLedgerTest, AnAcceptanceWhoseReplyWasLostIsReadBackAndNeverSentAgain)
{
    request(ash, gary);
    auto incoming = inspect(gary);
    gary.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            fake.ledger().dropReplies(1);
    };
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    gary.beforeSend = nullptr;
    const auto mutationsBefore = sentCount<ServiceLedgerTradeAction::Mutate>(gary);

    const auto recovered = resolveAll(gary, *garyRecovery);
    EXPECT_EQ(recovered.phase, TradeJournalPhase::committed);
    ASSERT_TRUE(recovered.debt);
    EXPECT_TRUE(std::ranges::equal(recovered.debt->incoming, ash.baseline->mon(0).bytes()));
    EXPECT_EQ(recovered, *gary.latest());
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), mutationsBefore);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Operation>(gary), 1u);
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

TEST_F(TradeRecoveryLedgerTest, AnAcceptanceThatNeverReachedTheLedgerIsAbortedAndCanNeverCommit)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    loseMutations(gary);
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    gary.beforeSend = nullptr;
    const auto accept = gary.latest()->actions.front().intent.recoveredMutation();

    const auto recovered = resolveAll(gary, *garyRecovery);
    ASSERT_EQ(recovered.actions.size(), 2u);
    EXPECT_FALSE(recovered.actions[0].completion);
    EXPECT_TRUE(recovered.actions[1].completion);
    EXPECT_EQ(TradeRecoveryCoordinator::unresolved(recovered), std::nullopt);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 2u);

    // The acceptance arriving late is answered with the abort and commits nothing.
    testsupport::runTask(sendLedgerTradeAction(
        gary.client, { ServiceLedgerTradeAction::Mutate { accept } }, gary.inputs.session->sessionID));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(inspect(gary).request == outgoing.request);
}

TEST_F(TradeRecoveryLedgerTest, AWithdrawnRequestIsCancelledAtTheLedgerAndReleasedInTheJournal)
{
    auto outgoing = request(ash, gary);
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
    ASSERT_EQ(journaled->actions.size(), 2u);
    EXPECT_EQ(journaled->actions[1].intent.action, pryltradestorage::TradeJournalAction::cancel);
    EXPECT_TRUE(journaled->actions[1].completion);
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
}

} // namespace
} // namespace prylsavecoordinator::recoveryledgertests
