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
struct GameTradePokemonDisplay {
    // A name lookup from an id; none when the id has no name.
    using NameLookup = std::function<std::optional<std::string>(std::int64_t)>;

    std::int64_t species = 0;
    std::int64_t level = 0;
    std::int64_t item = 0;
    // 0 to 24.
    std::int64_t nature = 0;
    std::vector<std::int64_t> moves;
    // HP, attack, defense, speed, special attack, special defense.
    std::vector<std::int64_t> stats;

    explicit GameTradePokemonDisplay(const PartyMon& mon);
    // The summary in `wire`, or none when any field is missing or out of range.
    static std::optional<GameTradePokemonDisplay> parse(
        std::string_view wire, std::int64_t speciesLimit, std::int64_t moveLimit);

    // The five-line card text.
    std::string detail(const NameLookup& itemName, const NameLookup& moveName) const;
    // A nickname for display, or none when it is blank or holds a character this decoder does not know.
    static std::optional<std::string> name(std::span<const std::uint8_t> bytes);

    static const std::array<const char*, 25>& natureNames();

    bool operator==(const GameTradePokemonDisplay&) const = default;

private:
    GameTradePokemonDisplay() = default;
};

} // namespace pryltrade
