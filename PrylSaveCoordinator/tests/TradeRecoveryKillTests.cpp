#include "PrylSaveCoordinator/tests/TradeKillChild.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"

#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace prylsavecoordinator::recoverykilltests {
namespace {

using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;

// In the child: the player's recovery against the parent's fake, killed by SIGKILL at its first mutation,
// after the mutation's intent is journaled: before it leaves ("journaled"), or once the ledger answered it
// and before the answer is journaled ("answered").
TEST(TradeRecoveryKillChild, RecoversUntilKilled)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const auto read = orders->at("trader");
    const auto trader = killchild::childTrader(read);
    const bool answered = orders->at("stage") == "answered";
    TradeRecoveryPorts ports;
    ports.trade = [client = trader.client, answered](
                      ServiceLedgerTradeAction action) -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
        const bool mutation = std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value);
        if (mutation && !answered)
            std::raise(SIGKILL);
        auto reply = co_await sendLedgerTradeAction(client, std::move(action));
        if (mutation)
            std::raise(SIGKILL);
        co_return reply;
    };
    ports.resetTransports = [client = trader.client] { client->resetConnection(); };
    ports.newOperationID
        = [] { return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString(); };
    ports.currentAccount = [account = trader.account] { return std::optional(account); };
    const std::string root = read.at("journal");
    TradeRecoveryCoordinator recovery(std::make_shared<pryltradestorage::TradeJournal>(root),
        TradeJournalLeftovers(root, read.at("aside")), std::move(ports));
    testsupport::runTask(recovery.recover(trader.selection, trader.account), std::chrono::seconds(60));
    ADD_FAILURE() << "the child was not killed";
}

class TradeRecoveryKillTest : public fixtures::TradeRecoveryLedgerTest,
                              public ::testing::WithParamInterface<const char*> {
protected:
    // Runs the trader's recovery in a child process until it dies; whether it died by a signal.
    bool killedWhileRecovering(fixtures::Trader& trader)
    {
        return killchild::diedBySignal("TradeRecoveryKillChild.RecoversUntilKilled",
            { { "trader", killchild::traderOrders(trader) }, { "stage", GetParam() } },
            trader.folder.path() / "orders.json");
    }
};

// Killed between the cancel's journaled intent and its answer, a recovery in a fresh process ends the
// request exactly once: the ledger holds no work, and the journal one answered cancel and the release.
TEST_P(TradeRecoveryKillTest, AFreshRecoveryEndsTheRequestExactlyOnce)
{
    request(ash, gary);
    ASSERT_TRUE(killedWhileRecovering(ash));

    ash.journal = std::make_shared<pryltradestorage::TradeJournal>(ash.journalRoot());
    const auto interrupted = ash.latest();
    ASSERT_EQ(interrupted->actions.size(), 2u);
    EXPECT_EQ(interrupted->actions[1].intent.action, pryltradestorage::TradeJournalAction::cancel);
    EXPECT_FALSE(interrupted->actions[1].completion);
    // The ledger ended the request only when the cancel reached it.
    EXPECT_EQ(ledgerIdle(ash), std::string(GetParam()) == "answered");

    const auto fresh = recoveryOf(ash);
    EXPECT_FALSE(recover(ash, *fresh));
    const auto settled = ash.latest();
    EXPECT_EQ(settled->phase, TradeJournalPhase::released);
    const auto cancelled = std::ranges::count_if(settled->actions, [](const auto& record) {
        return record.completion
            && std::holds_alternative<pryltradestorage::TradeJournalActionOutcome::Cancelled>(
                record.completion->outcome.value);
    });
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(ledgerIdle(ash));
    EXPECT_TRUE(ledgerIdle(gary));
    EXPECT_EQ(fake.ledger().committedTrades(), 0u);
    EXPECT_TRUE(ash.journal->inspectActiveRecovery().empty());
}

INSTANTIATE_TEST_SUITE_P(Stages, TradeRecoveryKillTest, ::testing::Values("journaled", "answered"));

} // namespace
} // namespace prylsavecoordinator::recoverykilltests
