#include "PrylSaveCoordinator/tests/TradeKillChild.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace prylsavecoordinator::killchild {

namespace {

// The environment variable that names the child's orders.
constexpr const char* ordersVariable = "TELLURIM_TRADE_KILL_CHILD_ORDERS";

} // namespace

nlohmann::json traderOrders(fixtures::Trader& trader)
{
    const auto encoded = prylservices::ServiceAccount::Stored { *trader.credential->profile(),
        trader.credential->token(prylservices::ServiceAccount::credentialID) }
                             .encoded();
    const auto& selection = trader.inputs.selection;
    return { { "credential", std::string(encoded.begin(), encoded.end()) }, { "player", trader.player() },
        { "origin", trader.inputs.account.origin }, { "prefix", trader.inputs.account.pathPrefix },
        { "journal", trader.journalRoot() }, { "aside", trader.asideFolder() },
        { "token", selection.token.toString().toStdString() }, { "rom", selection.romSHA1 },
        { "generation", selection.generation } };
}

std::optional<nlohmann::json> orders()
{
    const char* file = std::getenv(ordersVariable);
    if (!file)
        return std::nullopt;
    return nlohmann::json::parse(std::ifstream(file));
}

ChildTrader childTrader(const nlohmann::json& trader)
{
    auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string stored = trader.at("credential");
    storage->record = std::vector<std::uint8_t>(stored.begin(), stored.end());
    auto credential = prylservices::ServiceAccount::create(storage);
    testsupport::runTask(credential->restore());
    auto client = prylservices::trade::ServiceLedgerTradeClient::create(credential,
        std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
    client->setActive(true);
    auto account = SaveReconciliationAccount::make(
        credential->credentialRevision(), trader.at("player"), trader.at("origin"), trader.at("prefix"));
    const SaveReconciliationSelection selection { QUuid::fromString(
                                                      QString::fromStdString(trader.at("token"))),
        trader.at("rom"), trader.at("generation") };
    return { std::move(credential), std::move(client), std::move(account), selection };
}

bool diedBySignal(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file)
{
    std::ofstream(file) << orders.dump();
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ordersVariable, QString::fromStdString(file.string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), { QString::fromStdString("--gtest_filter=" + test) });
    // The loop runs while waiting: the fake answering the child lives in this process.
    const bool ended = testsupport::waitUntil(
        [&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(90));
    if (!ended) {
        child.kill();
        ADD_FAILURE() << "the child " << test << " outlived its deadline";
    }
    child.waitForFinished();
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0)
        ADD_FAILURE() << "the child " << test << " failed: " << child.readAllStandardOutput().toStdString();
    return ended && child.exitStatus() == QProcess::CrashExit;
}

} // namespace prylsavecoordinator::killchild
