#pragma once

#include "PrylSaveCoordinator/tests/TradeLedgerTraders.hpp"
#include "tests/support/KillChild.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// What a trade kill test's child process learns of its trader, and the trader it makes of it.
namespace prylsavecoordinator::killchild {

// What a child learns of one trader: its credential and account, journal, cartridge and game.
nlohmann::json traderOrders(fixtures::Trader& trader);

using testsupport::killchild::diedBySignal;
using testsupport::killchild::orders;

// In the child: the trader's signed-in account and the active ledger client over it.
struct ChildTrader {
    std::shared_ptr<prylservices::ServiceAccount> credential;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    SaveReconciliationAccount account;
    SaveReconciliationSelection selection;
};
ChildTrader childTrader(const nlohmann::json& trader);

} // namespace prylsavecoordinator::killchild
