#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace pryltradestorage {

// The proof that the previous trade of a scope ended, carried by a reservation that follows it: the
// completion that ended it, the service's current save head and a random id. None checks itself; the
// transition function checks each against the previous reservation.
struct TradeCollectedHeadReconciliation {
    TradeJournalActionCompletion collection;
    TradeServerSaveReceipt currentServerHead;
    std::string reconciliationID; // upper-case UUID text
    bool operator==(const TradeCollectedHeadReconciliation&) const = default;
};

struct TradeAbortedHeadReconciliation {
    TradeJournalActionCompletion abort;
    TradeServerSaveReceipt currentServerHead;
    std::string reconciliationID;
    bool operator==(const TradeAbortedHeadReconciliation&) const = default;
};

struct TradeCancelledHeadReconciliation {
    TradeJournalActionCompletion cancellation;
    TradeServerSaveReceipt currentServerHead;
    std::string reconciliationID;
    bool operator==(const TradeCancelledHeadReconciliation&) const = default;
};

// Three members each, the completion under its kind's key; reading checks the form only (JSON errors).
nlohmann::json toJson(const TradeCollectedHeadReconciliation& reconciliation);
nlohmann::json toJson(const TradeAbortedHeadReconciliation& reconciliation);
nlohmann::json toJson(const TradeCancelledHeadReconciliation& reconciliation);
TradeCollectedHeadReconciliation collectedReconciliationFromJson(JournalObjectReader object);
TradeAbortedHeadReconciliation abortedReconciliationFromJson(JournalObjectReader object);
TradeCancelledHeadReconciliation cancelledReconciliationFromJson(JournalObjectReader object);

} // namespace pryltradestorage
