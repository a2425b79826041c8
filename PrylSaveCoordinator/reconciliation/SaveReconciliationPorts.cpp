/*
 * Default answers for three ports, each finishing without a wait; the pending-save default is the
 * cautious one, since true makes a resumption return no session.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliationPorts.hpp"

namespace prylsavecoordinator {

QCoro::Task<std::optional<pryltradestorage::TradeJournalSnapshot>> SaveReconciliationPorts::noTradeJournal(
    pryltradestorage::TradeJournalScope)
{
    co_return std::nullopt;
}

QCoro::Task<bool> SaveReconciliationPorts::assumePendingOrdinarySave(std::string)
{
    co_return true;
}

QCoro::Task<> SaveReconciliationPorts::keepNothing(pryltrade::ServiceSaveReceipt)
{
    co_return;
}

} // namespace prylsavecoordinator
