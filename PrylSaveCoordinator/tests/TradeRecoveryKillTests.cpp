#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryTraders.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace prylsavecoordinator::recoverykilltests {
namespace {

using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;

// The child's orders: a file that names the player's credential and account, the journal and where to die.
constexpr const char* recoveryChildOrders = "TELLURIM_TRADE_RECOVERY_CHILD_ORDERS";

// In the child: the player's recovery against the parent's fake, killed by SIGKILL at its first mutation,
// after the mutation's intent is journaled: before it leaves ("journaled"), or once the ledger answered it
// and before the answer is journaled ("answered").
TEST(TradeRecoveryKillChild, RecoversUntilKilled)
{
    const char* orders = std::getenv(recoveryChildOrders);
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const auto read = nlohmann::json::parse(std::ifstream(orders));
    auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string stored = read.at("credential");
    storage->record = std::vector<std::uint8_t>(stored.begin(), stored.end());
    const auto credential = prylservices::ServiceAccount::create(storage);
    testsupport::runTask(credential->restore());
    const auto client = prylservices::trade::ServiceLedgerTradeClient::create(credential,
        std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    client->setActive(true);
    const auto account = SaveReconciliationAccount::make(
        credential->credentialRevision(), read.at("player"), read.at("origin"), read.at("prefix"));

    const bool answered = read.at("stage") == "answered";
    TradeRecoveryPorts ports;
    ports.trade = [client, answered](
                      ServiceLedgerTradeAction action) -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
        const bool mutation = std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value);
        if (mutation && !answered)
            std::raise(SIGKILL);
        auto reply = co_await sendLedgerTradeAction(client, std::move(action));
        if (mutation)
            std::raise(SIGKILL);
        co_return reply;
    };
    ports.resetTransports = [client] { client->resetConnection(); };
    ports.newOperationID
        = [] { return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString(); };
    ports.currentAccount = [account] { return std::optional(account); };
    const std::string root = read.at("journal");
    TradeRecoveryCoordinator recovery(std::make_shared<pryltradestorage::TradeJournal>(root),
        TradeJournalLeftovers(root, read.at("aside")), std::move(ports));
    const SaveReconciliationSelection selection { QUuid::fromString(QString::fromStdString(read.at("token"))),
        read.at("rom"), read.at("generation") };
    testsupport::runTask(recovery.recover(selection, account), std::chrono::seconds(60));
    ADD_FAILURE() << "the child was not killed";
}

class TradeRecoveryKillTest : public fixtures::TradeRecoveryLedgerTest,
                              public ::testing::WithParamInterface<const char*> {
protected:
    // Runs the trader's recovery in a child process until it dies; whether it died by a signal.
    bool killedWhileRecovering(fixtures::Trader& trader)
    {
        const auto orders = trader.folder.path() / "orders.json";
        const auto profile = trader.credential->profile();
        const auto encoded = prylservices::ServiceAccount::Stored { *profile,
            trader.credential->token(prylservices::ServiceAccount::credentialID) }
                                 .encoded();
        const auto& selection = trader.inputs.selection;
        std::ofstream(orders) << nlohmann::json {
            { "credential", std::string(encoded.begin(), encoded.end()) }, { "player", trader.player() },
            { "origin", trader.inputs.account.origin }, { "prefix", trader.inputs.account.pathPrefix },
            { "journal", trader.journalRoot() }, { "aside", trader.asideFolder() },
            { "token", selection.token.toString().toStdString() }, { "rom", selection.romSHA1 },
            { "generation", selection.generation }, { "stage", GetParam() }
        }.dump();
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(recoveryChildOrders, QString::fromStdString(orders.string()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=TradeRecoveryKillChild.RecoversUntilKilled" });
        // The loop runs while waiting: the fake answering the child lives in this process.
        const bool ended = testsupport::waitUntil(
            [&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(90));
        if (!ended)
            child.kill();
        child.waitForFinished();
        return ended && child.exitStatus() == QProcess::CrashExit;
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
