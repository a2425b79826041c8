/*
 * Gives the trade errors their sentences and the preparation blocks their raw names. The sentences
 * come from a switch, while the names sit in one table that is searched in both directions, so a
 * name produced from a block leads back to the same block.
 */
#include "PrylFeatures/trade/GameTradeErrors.hpp"

#include <array>

namespace prylfeatures {

// The switch has no default; the last return serves only a value outside the enumerators.
const char* GameTradeErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::notStable:
        return "The game has not stood idle in the overworld long enough.";
    case Case::reservationRequired:
        return "The game was not read again under the input reservation.";
    case Case::wrongIdentity:
        return "The trade belongs to another running cartridge.";
    case Case::changedParty:
        return "The party in memory is not the one the delivery was planned on.";
    case Case::unsafeIncoming:
        return "The received Pokémon is not in the form a trade delivers.";
    case Case::unavailableSpeciesName:
        return "The cartridge has no name for the received species.";
    }
    return "The trade cannot be delivered.";
}

namespace {

using Block = GameTradePreparationBlockCases::Case;

// The size must equal the number of pairs: one pair too many does not compile, and one too few
// leaves a null name that `fromRawValue` would compare against.
constexpr std::array<std::pair<Block, const char*>, 16> rawValues { {
    { Block::identityChanged, "identityChanged" },
    { Block::notOverworld, "notOverworld" },
    { Block::battle, "battle" },
    { Block::fieldControlsLocked, "fieldControlsLocked" },
    { Block::scriptActive, "scriptActive" },
    { Block::paletteFade, "paletteFade" },
    { Block::movement, "movement" },
    { Block::flashBusy, "flashBusy" },
    { Block::questReplay, "questReplay" },
    { Block::helpScreen, "helpScreen" },
    { Block::saveError, "saveError" },
    { Block::dialogue, "dialogue" },
    { Block::menu, "menu" },
    { Block::emptyParty, "emptyParty" },
    { Block::unsafeWorld, "unsafeWorld" },
    { Block::incompleteSnapshot, "incompleteSnapshot" },
} };

} // namespace

// A block absent from the table is reported as "unsafeWorld".
const char* GameTradePreparationBlockCases::text(Case block) noexcept
{
    for (const auto& [candidate, rawValue] : rawValues)
        if (candidate == block)
            return rawValue;
    return "unsafeWorld";
}

// The match is exact and case-sensitive: "menu" finds its block, "Menu" gives none.
std::optional<GameTradePreparationBlockCases::Case> GameTradePreparationBlockCases::fromRawValue(
    std::string_view rawValue) noexcept
{
    for (const auto& [block, candidate] : rawValues)
        if (rawValue == candidate)
            return block;
    return std::nullopt;
}

} // namespace prylfeatures
