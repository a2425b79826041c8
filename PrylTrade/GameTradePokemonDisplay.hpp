#pragma once

#include "PrylTrade/PartyMon.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade {

// The summary of a Pokémon offered in a trade, from its record or from the text form in which it travels
// between players (six fields separated by ":", e.g. "25:5:0:84.45:20.11.9.14.10.10:3").
class GameTradePokemonDisplay {
public:
    // A name lookup from an id; none when the id has no name.
    using NameLookup = std::function<std::optional<std::string>(std::int64_t)>;

    explicit GameTradePokemonDisplay(const PartyMon& mon);
    // Throws std::invalid_argument unless `nature` is 0 to 24 and `stats` holds six values.
    GameTradePokemonDisplay(std::int64_t species, std::int64_t level, std::int64_t item, std::int64_t nature,
        std::vector<std::int64_t> moves, std::vector<std::int64_t> stats);
    // The summary in `wire`, or none when any field is missing or out of range.
    static std::optional<GameTradePokemonDisplay> parse(
        std::string_view wire, std::int64_t speciesLimit, std::int64_t moveLimit);

    // The five-line card text.
    std::string detail(const NameLookup& itemName, const NameLookup& moveName) const;
    // A nickname for display, or none when it is blank or holds a character this decoder does not know.
    static std::optional<std::string> name(std::span<const std::uint8_t> bytes);

    static const std::array<const char*, 25>& natureNames();

    std::int64_t species() const { return m_species; }
    std::int64_t level() const { return m_level; }
    std::int64_t item() const { return m_item; }
    // 0 to 24.
    std::int64_t nature() const { return m_nature; }
    const std::vector<std::int64_t>& moves() const { return m_moves; }
    // HP, attack, defense, speed, special attack, special defense.
    const std::vector<std::int64_t>& stats() const { return m_stats; }

    bool operator==(const GameTradePokemonDisplay&) const = default;

private:
    std::int64_t m_species;
    std::int64_t m_level;
    std::int64_t m_item;
    std::int64_t m_nature;
    std::vector<std::int64_t> m_moves;
    std::vector<std::int64_t> m_stats;
};

} // namespace pryltrade
