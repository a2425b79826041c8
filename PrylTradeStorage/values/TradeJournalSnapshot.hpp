#pragma once

#include "PrylTradeStorage/values/TradeDeliveredSaveReceipt.hpp"
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"
#include "PrylTradeStorage/values/TradeJournalDebt.hpp"
#include "PrylTradeStorage/values/TradeJournalIntent.hpp"
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// How far a reservation has come; a successful trade moves through the cases in this order.
enum class TradeJournalPhase {
    reserved,
    requested,
    committed,
    deliveryPrepared,
    delivered,
    synchronized,
    collected,
    released
};

// Why a reservation was released; `aborted`: the ledger is proven never to have applied what it sent;
// `collectedElsewhere`: the ledger no longer owes the committed trade, which another device of the player
// delivered and collected.
enum class TradeJournalReleaseReason { cancelled, declined, expired, aborted, collectedElsewhere };

std::string_view rawValue(TradeJournalPhase phase);
std::string_view rawValue(TradeJournalReleaseReason reason);
// The case whose text equals `rawValue` exactly (no trimming or case folding); nothing otherwise.
std::optional<TradeJournalPhase> tradeJournalPhase(std::string_view rawValue);
std::optional<TradeJournalReleaseReason> tradeJournalReleaseReason(std::string_view rawValue);

// Both are a JSON string of the raw text; reading an unknown text is a JSON error.
nlohmann::json toJson(TradeJournalPhase phase);
nlohmann::json toJson(TradeJournalReleaseReason reason);
TradeJournalPhase phaseFromJson(const nlohmann::json& text);
TradeJournalReleaseReason releaseReasonFromJson(const nlohmann::json& text);

// The journal's head after the last applied record; an append is accepted only against the current one.
struct TradeJournalToken {
    std::string scopeKey;
    std::string reservationID; // upper-case UUID text
    std::uint64_t revision = 0;
    std::string digest; // the payload digest the next record names as its predecessor

    bool operator==(const TradeJournalToken&) const = default;
};

// The replayed state of one reservation. Only the replay of records builds one; it is never stored.
struct TradeJournalSnapshot {
    TradeJournalScope scope;
    std::string reservationID;
    TradeJournalIntent intent;
    TradeJournalBaseline baseline;
    std::vector<TradeJournalActionRecord> actions;
    std::optional<std::string> requestID;
    TradeJournalPhase phase = TradeJournalPhase::reserved;
    std::optional<TradeJournalDebt> debt;
    std::optional<TradeJournalPlan> plan;
    std::optional<TradeDeliveredSaveReceipt> deliveredSave;
    std::optional<TradeServerSaveReceipt> deliveredServerSave;
    std::optional<TradeJournalReleaseReason> releaseReason;
    TradeJournalToken token;

    // Whether the delivery the service accepted is another device's, taken over to be collected here: a
    // server save with no delivered save of this device's.
    bool deliveredElsewhere() const { return deliveredServerSave && !deliveredSave; }
    // Whether some journaled answer reports the abort of the mutation `operationID`.
    bool hasAbortProof(std::string_view operationID) const;
    // The proof of the action record that journals this very intent; made afresh when no record does.
    std::shared_ptr<const TradeJournalProvenIntent> proven(const TradeJournalActionIntent& intent) const;
    // `intent.recoveredMutation()`, read from `proven(intent)`.
    pryltrade::ServiceLedgerTradeMutation recoveredMutation(const TradeJournalActionIntent& intent) const;

    bool operator==(const TradeJournalSnapshot&) const = default;
};

} // namespace pryltradestorage
