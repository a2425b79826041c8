#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeEvolutionMechanics.hpp"

#include <cstdint>
#include <vector>

namespace pryltrade {

// A calculated trade evolution: the record as received and as evolved.
struct TradeEvolutionCalculation {
    PartyMon original;
    PartyMon received;
    // The held item the evolution uses up; 0 for none.
    std::int64_t consumedItem = 0;
    std::vector<TradeEvolutionMoveChoice> choices;
    // The moves placed in a slot, in learning order.
    std::vector<std::int64_t> learnedMoves;

    bool operator==(const TradeEvolutionCalculation&) const = default;
};

struct TradeEvolutionCalculator {
    TradeEvolutionCalculator() = delete;

    // The record `incoming` evolves into as `target` (level, stats, current HP, species, item, the moves of
    // its level with the player's `choices` consumed in order, the target's name and a blank OT name).
    // Throws TradeEvolutionError (`choiceRequired` asks for one more choice) or passes on PartyMonError.
    static TradeEvolutionCalculation calculate(const PartyMon& incoming,
        const TradeEvolutionMechanics& target, std::int64_t consumedItem,
        const std::vector<TradeEvolutionMoveChoice>& choices);
};

} // namespace pryltrade
