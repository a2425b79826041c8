/*
 * Puts the Pokédex screen into words. pokedexState reads one block of the game's memory and tries
 * its views in a fixed order: open entry, list, menu, then category page. An open entry goes
 * through pokedexEntry, which joins number, name, category, size and description from the game's
 * tables once a bit in the save allows it. The phrase functions convert metric values to feet,
 * inches and pounds in integer arithmetic.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

namespace prylfeatures {
namespace {

constexpr std::int64_t pokedexStateSize = 112;
constexpr std::size_t entrySpeciesShown = 75;
constexpr std::size_t entrySpecies = 90;
constexpr std::size_t listTask = 65;
constexpr std::size_t menuTask = 23;
constexpr std::size_t categoryCount = 44;
constexpr std::size_t categoryCursor = 45;
constexpr std::size_t categorySpecies = 24;
constexpr std::uint8_t noTask = 0xFF;
constexpr std::uint32_t nationalListEntry = 0x10000;
constexpr int mostCategories = 4;
constexpr std::uint32_t seenFlags = 40;
constexpr std::int64_t dexEntryRead = 16;
constexpr std::int64_t categoryInRomLength = 32;
constexpr std::int64_t categoryLength = 12;
constexpr std::uint8_t romPointerTop = 0x08;
constexpr std::uint32_t entryHeight = 12;
constexpr std::uint32_t entryWeight = 14;
constexpr std::uint32_t entryDescription = 16;
constexpr std::int64_t entryDescriptionLength = 220;

} // namespace

std::optional<MenuState> GameTextReader::pokedexState(const MenuLayout& menus, std::uint32_t callback) const
{
    const auto address = menus.pokedexData ? pointer(menus.pokedexData) : std::nullopt;
    const auto state = address ? read(*address, pokedexStateSize) : std::nullopt;
    if (!state)
        return std::nullopt;
    const std::span<const std::uint8_t> dex = *state;
    if (dex[entrySpeciesShown] != noTask) {
        const auto species = littleEndianHalf(dex.subspan(entrySpecies));
        // If no entry text can be built, control falls through to the views below, which require
        // the Pokédex callback.
        if (auto entry = pokedexEntry(menus, species))
            return MenuState { "pokedexEntry", "dex-" + std::to_string(species), std::move(*entry) };
    }
    if (callback != menus.cbPokedex)
        return std::nullopt;
    if (auto row = dex[listTask] != noTask ? listMenuRow(menus, dex[listTask]) : std::nullopt) {
        // Bit 16 marks a row to be numbered and the low 16 bits hold the species: 0x10019 is
        // species 25. Without the bit, or without a number, the row's label stands alone.
        const auto national = (row->index & nationalListEntry) != 0
            ? nationalDexNumber(menus, row->index & 0xFFFF)
            : std::nullopt;
        auto label = national ? "Number " + std::to_string(*national) + ". " + row->label : row->label;
        return MenuState { "pokedexList",
            "dexlist-" + std::to_string(row->row) + "-" + std::to_string(row->index), std::move(label) };
    }
    if (auto row = dex[menuTask] != noTask ? listMenuRow(menus, dex[menuTask]) : std::nullopt)
        return MenuState { "pokedexMenu", "dexmenu-" + std::to_string(row->row), std::move(row->label) };
    const int count = dex[categoryCount];
    const int cursor = dex[categoryCursor];
    // The bounds keep the species read inside the block: cursor is at most 3, so the offset is at
    // most 24 + 2 * 3 = 30.
    if (count < 1 || count > mostCategories || cursor >= count)
        return std::nullopt;
    const auto species = littleEndianHalf(dex.subspan(categorySpecies + 2 * std::size_t(cursor)));
    auto name = speciesName(menus, species);
    if (!name)
        return std::nullopt;
    return MenuState { "pokedexCategory", "dexcat-" + std::to_string(cursor) + "-" + std::to_string(species),
        std::move(*name) };
}

std::optional<std::string> GameTextReader::pokedexEntry(const MenuLayout& menus, std::int64_t species) const
{
    const auto name = speciesName(menus, species);
    const auto number = name ? nationalDexNumber(menus, species) : std::nullopt;
    if (!number)
        return std::nullopt;
    auto text = "Number " + std::to_string(*number) + ". " + *name + ".";
    const auto block = saveBlock2(menus);
    // One bit per number, counted from 1: number 25 gives 24, so byte 40 + 3, bit 0. While the bit
    // is clear, just number and name are returned.
    const auto flags = block ? byteAt(*block + seenFlags + std::uint32_t(*number - 1) / 8) : std::nullopt;
    if (!flags || ((*flags >> ((*number - 1) % 8)) & 1) == 0)
        return text;
    if (menus.pokedexEntries == 0)
        return std::nullopt;
    const auto entry = menus.pokedexEntries + std::uint32_t(*number) * menus.pokedexEntryStride;
    const auto bytes = read(entry, dexEntryRead);
    if (!bytes)
        return std::nullopt;
    // Byte 3 is the top byte of a little-endian word: 0x08 there means the entry starts with a
    // pointer to the category, otherwise the first 12 bytes are its text.
    const auto category = (*bytes)[3] == romPointerTop ? romString(entry, categoryInRomLength)
                                                       : nameText(std::span(*bytes).first(categoryLength));
    if (category)
        text += " The " + *category + " Pokémon.";
    text += " " + heightPhrase(littleEndianHalf(std::span(*bytes).subspan(entryHeight))) + " "
        + weightPhrase(littleEndianHalf(std::span(*bytes).subspan(entryWeight)));
    if (const auto description = romString(entry + entryDescription, entryDescriptionLength))
        text += " " + *description;
    return text;
}

std::string GameTextReader::heightPhrase(std::int64_t decimetres)
{
    auto tenthsOfInch = std::int32_t(std::int32_t(decimetres) * 10000 / 2) / 127;
    // Rounding comes before the split into feet so that it can carry: 3 decimetres give 118,
    // raised to 128, hence 1 foot and no inches. The last digit is dropped later, so adding 10 is
    // enough.
    if (tenthsOfInch % 10 > 4)
        tenthsOfInch += 10;
    const auto feet = tenthsOfInch / 120;
    const auto rest = tenthsOfInch - feet * 120;
    const auto unit = tenthsOfInch >= 120 && tenthsOfInch < 240 ? " foot" : " feet";
    auto phrase = "Height " + std::to_string(feet) + unit;
    if (rest >= 10)
        phrase += " " + std::to_string(rest / 10) + " inch" + (rest / 10 == 1 ? "" : "es");
    return phrase + ".";
}

std::string GameTextReader::weightPhrase(std::int64_t hectograms)
{
    auto hundredthsOfPound = std::int32_t(hectograms * 100000 / 4536);
    // The hundredths digit is dropped below, so adding 10 rounds the tenths up: 130 hectograms
    // give 2865, raised to 2875, read as 28.7 pounds.
    if (hundredthsOfPound % 10 >= 5)
        hundredthsOfPound += 10;
    return "Weight " + std::to_string(hundredthsOfPound / 100) + "."
        + std::to_string(hundredthsOfPound / 10 % 10) + " pounds.";
}

} // namespace prylfeatures
