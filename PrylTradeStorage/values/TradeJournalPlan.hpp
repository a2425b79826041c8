#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTrade/TradeEvolutionSavePatch.hpp"
#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"
#include "PrylTradeStorage/values/TradeJournalDebt.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// The sealed delivery plan: the receiving party before and after, the slot written, the running cartridge
// it was made for, the trade it delivers and the save patches of a trade evolution.
struct TradeJournalPlan {
    TradeJournalParty preimage;
    TradeJournalParty postimage;
    std::vector<std::uint8_t> received;
    std::int64_t slot = 0;
    std::string cartridgeToken; // upper-case UUID text
    std::uint64_t nativeGeneration = 0;
    std::string romSHA1;
    std::string lineage;
    std::string tradeID;
    std::optional<std::vector<pryltrade::TradeEvolutionSavePatch>> evolutionSavePatches;

    // The journal's form of a planner result; invalidInput for a plan that appends. Applies no plan rule.
    static TradeJournalPlan of(const pryltrade::TradeDeliveryPlan& plan);

    // The party images' own errors first, then invalidInput unless the plan fits the cartridge, the
    // reservation's baseline party and its committed debt, record for record and byte for byte.
    void validate(const TradeJournalBaseline& baseline, const TradeJournalDebt& debt,
        const TradeJournalScope& scope) const;

    bool operator==(const TradeJournalPlan&) const = default;
};

// The JSON form; "evolutionSavePatches" is left out when absent.
nlohmann::json toJson(const TradeJournalPlan& plan);
TradeJournalPlan planFromJson(JournalObjectReader object);

} // namespace pryltradestorage
