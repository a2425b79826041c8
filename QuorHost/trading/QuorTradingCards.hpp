#pragma once

#include "QuorHost/trading/QuorTradingRecords.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The texts of the trade screen's Pokémon rows and cards, read from the other players' presence texts and
// the running cartridge's name tables. `names` is null while the tables are not loaded. Pure.
namespace quorhost::trading {

// The species count a trade check uses while the cartridge's name tables are not loaded.
inline constexpr std::int64_t defaultSpeciesCount = 412;
// The species bound for a Pokémon of another game, whose numbering this game does not know.
inline constexpr std::int64_t otherGameSpeciesLimit = 65536;

std::int64_t speciesCount(const prylfeatures::GameTradeSession* names);

// Whether a player running `peerROM` can trade with a player running `own`.
bool tradeable(std::string_view peerROM, std::string_view own);
// The region a cartridge plays in, as the player reads it.
std::string regionTitle(std::string_view romSHA1);

// A species or nickname in the game's character set; none when it does not decode or is blank.
std::optional<std::string> gameName(std::span<const std::uint8_t> bytes);
std::string speciesName(const prylfeatures::GameTradeSession* names, std::int64_t species);
// The five-line card of a Pokémon.
std::string cardDetails(const prylfeatures::GameTradeSession* names, const CardSummary& summary);
// The lines that explain a cross-region translation; none without one.
std::vector<std::string> translationLines(
    const std::optional<pryltrade::ServiceLedgerTradeTranslation>& translation);

// The name `row` arrives under in a game that names it by its species, when that is not the name it has.
std::optional<std::string> arrivalName(const QuorTradePokemon& row);
// What tells a Pokémon from another of its species and level: its nature, as its card names it.
std::string natureText(std::int64_t nature);
// Drops the distinction of every row that no other row of `rows` reads alike.
void keepDistinctionsOfAlike(std::vector<QuorTradePokemon>& rows);

// A party advisory "species:level"; none unless both are in bounds.
std::optional<Advisory> advisory(std::string_view text, std::int64_t speciesLimit);
// A party detail "species:level:item:moves:stats:nature"; none unless every field is in bounds.
std::optional<CardSummary> cardSummary(std::string_view wire, std::int64_t speciesLimit);

} // namespace quorhost::trading
