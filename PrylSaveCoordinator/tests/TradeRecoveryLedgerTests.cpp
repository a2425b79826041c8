#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/tests/TradeLedgerTraders.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <gtest/gtest.h>

#include <QString>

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

// The two players of the fake, each with a recovery coordinator over its own journal and ledger client.
class TradeRecoveryLedgerTest : public fixtures::TradeLedgerTest {
protected:
    void SetUp() override
    {
        TradeLedgerTest::SetUp();
        ashRecovery = std::make_unique<fixtures::RecoveryProbe>(ash.journal, recoveryPorts(ash));
        garyRecovery = std::make_unique<fixtures::RecoveryProbe>(gary.journal, recoveryPorts(gary));
    }

    static TradeRecoveryPorts recoveryPorts(Trader& trader)
    {
        TradeRecoveryPorts made;
        made.trade = [&trader](ServiceLedgerTradeAction action) {
            trader.sent.push_back(action);
            if (trader.beforeSend)
                trader.beforeSend(action);
            return sendLedgerTradeAction(trader.client, std::move(action));
        };
        made.identity = [&trader]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(trader.inputs.selection);
        };
        made.resetTransports = [&trader] { trader.client->resetConnection(); };
        made.newOperationID = [] {
            return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString();
        };
        made.currentAccount = [&trader] { return std::optional(trader.inputs.account); };
        return made;
    }

    // Every unanswered mutation of the trader's reservation settled, one after the other.
    TradeJournalSnapshot resolveAll(Trader& trader, fixtures::RecoveryProbe& recovery)
    {
        return recovery.run<TradeJournalSnapshot>(
            64, [&](std::uint64_t epoch) -> QCoro::Task<TradeJournalSnapshot> {
                auto snapshot = *trader.latest();
                while (const auto intent = TradeRecoveryCoordinator::unresolved(snapshot))
                    snapshot = co_await recovery.resolve(*intent, snapshot, trader.inputs.account, epoch);
                co_return snapshot;
            });
    }
    void settle(Trader& trader, fixtures::RecoveryProbe& recovery,
        const pryltrade::ServiceLedgerTradeRequest& request)
    {
        testsupport::runTask(recovery.settleRequest(request, trader.inputs.selection, trader.inputs.account));
    }
    // Mutations are lost on their way to the ledger while set.
    static void loseMutations(Trader& trader)
    {
        trader.beforeSend = [](const ServiceLedgerTradeAction& action) {
            if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
                throw pryltrade::ServiceLedgerTradeError::network(7);
        };
    }

    std::unique_ptr<fixtures::RecoveryProbe> ashRecovery;
    std::unique_ptr<fixtures::RecoveryProbe> garyRecovery;
};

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

TEST_F(TradeRecoveryLedgerTest, ACancelTheLedgerRefusesStopsTheSettlementWithTheCancelJournaled)
{
    auto outgoing = request(ash, gary);
    testsupport::runTask(gary.coordinator->cancel(inspect(gary)));
    std::optional<pryltrade::ServiceLedgerTradeError> failure;
    try {
        settle(ash, *ashRecovery, outgoing.request);
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        failure = error;
    }
    EXPECT_EQ(failure, pryltrade::ServiceLedgerTradeError::refused("request_unavailable"));
    EXPECT_EQ(ashRecovery->state(), RecoveryState::held);
    const auto journaled = ash.latest();
    ASSERT_EQ(journaled->actions.size(), 2u);
    EXPECT_EQ(journaled->actions[1].intent.action, pryltradestorage::TradeJournalAction::cancel);
    EXPECT_FALSE(journaled->actions[1].completion);
}

} // namespace
} // namespace prylsavecoordinator::recoveryledgertests
