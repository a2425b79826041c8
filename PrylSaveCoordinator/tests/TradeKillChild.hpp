#pragma once

#include "PrylSaveCoordinator/tests/TradeLedgerTraders.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A kill test's child process: this test executable run again for one test case, with its orders in a file
// that the environment names, and talking to the fake that lives in the parent.
namespace prylsavecoordinator::killchild {

// What a child learns of one trader: its credential and account, journal, cartridge and game.
nlohmann::json traderOrders(fixtures::Trader& trader);

// In the child: its orders, or none when the executable runs as a parent.
std::optional<nlohmann::json> orders();

// In the child: the trader's signed-in account and the active ledger client over it.
struct ChildTrader {
    std::shared_ptr<prylservices::ServiceAccount> credential;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    SaveReconciliationAccount account;
    SaveReconciliationSelection selection;
};
ChildTrader childTrader(const nlohmann::json& trader);

// In the parent: runs the test case `test` of this executable as a child under `orders`, written to
// `file`, while the event loop runs for the fake; whether it ended by a signal. A child that outlives its
// deadline is killed and fails the test.
bool diedBySignal(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file);

} // namespace prylsavecoordinator::killchild
