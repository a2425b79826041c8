#pragma once

#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <optional>

namespace prylsavecoordinator {

// Ends a reservation of which the ledger holds no open request and which nothing it sent has changed:
// released as cancelled when it sent nothing, as aborted once every mutation it sent is proven aborted (its
// request was answered elsewhere). Nothing when a mutation of it may have taken effect.
std::optional<pryltradestorage::TradeJournalSnapshot> releasedWithoutEffect(
    pryltradestorage::TradeJournal& journal, const pryltradestorage::TradeJournalSnapshot& snapshot);

} // namespace prylsavecoordinator
