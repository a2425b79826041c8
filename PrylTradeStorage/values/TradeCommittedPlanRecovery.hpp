#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace pryltradestorage {

struct TradeJournalSnapshot;

// Why a committed trade's sealed plan may be replaced by one made afresh for a later cartridge load.
struct TradeCommittedPlanRecovery {
    std::string requestID;
    std::string tradeID;
    TradeServerSaveReceipt baseline;
    std::string cartridgeToken; // upper-case UUID text
    std::uint64_t nativeGeneration = 0;

    // invalidInput for malformed ids or a generation of 0; then the receipt's own error.
    static TradeCommittedPlanRecovery make(std::string requestID, std::string tradeID,
        TradeServerSaveReceipt baseline, std::string cartridgeToken, std::uint64_t nativeGeneration);

    // invalidTransition unless `freshPlan` may replace the plan that `prior` has sealed: the same trade and
    // baseline, another load moving the same Pokémon, no delivery yet and every unanswered mutation known to
    // be aborted. Rebuilding a mutation and the fresh plan's own check pass their errors through.
    void validate(const TradeJournalPlan& freshPlan, const TradeJournalSnapshot& prior) const;

    bool operator==(const TradeCommittedPlanRecovery&) const = default;
};

// Five members; reading checks member types only (JSON errors otherwise).
nlohmann::json toJson(const TradeCommittedPlanRecovery& recovery);
TradeCommittedPlanRecovery recoveryFromJson(JournalObjectReader object);

} // namespace pryltradestorage
