#pragma once

#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

namespace pryltradestorage {

// Whether the reservation journaled mutations and the ledger is proven to have applied none of them: each
// but the aborts themselves has an abort proof.
bool everyMutationAborted(const TradeJournalSnapshot& snapshot);

} // namespace pryltradestorage
