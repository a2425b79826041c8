#pragma once

#include "PrylTrade/TradeEvolutionMechanics.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace pryltrade::fixtures {

// Level L begins at L³ experience (the medium-fast growth rate from level 2 on).
inline std::vector<std::uint32_t> cubicExperience()
{
    std::vector<std::uint32_t> table(101);
    for (std::uint32_t level = 1; level <= 100; ++level)
        table[level] = level * level * level;
    return table;
}

// The evolved species' name bytes used by the tests: its first letters, then the end byte.
inline std::vector<std::uint8_t> evolvedName()
{
    return { 0xBB, 0xC6, 0xBB, 0xC4, 0xBB, 0xD4, 0xBB, 0xC7, 0xFF, 0xFF };
}

inline TradeEvolutionMechanics mechanicsFor(std::int64_t species,
    std::vector<std::int64_t> baseStats = { 50, 50, 50, 50, 50, 50 },
    std::map<std::int64_t, std::vector<TradeEvolutionMove>> levelMoves = {},
    std::set<std::int64_t> unreplaceable = {})
{
    return { species, std::move(baseStats), cubicExperience(), evolvedName(), std::move(levelMoves),
        std::move(unreplaceable) };
}

} // namespace pryltrade::fixtures
