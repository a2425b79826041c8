#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

namespace prylsavecoordinator {

// An accepted trade handed on to delivery: the reservation with the committed debt recorded, the debt as
// the ledger returned it, and the online session of the save the acceptance started from.
struct TradeRequestCommit {
    pryltradestorage::TradeJournalSnapshot journal;
    pryltrade::ServiceLedgerTradeDebt debt;
    ReconciledSaveSession session;
};

} // namespace prylsavecoordinator
