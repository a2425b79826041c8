/*
 * Finds the table of map-name pointers in a ROM image and counts its entries. The address from the
 * layout is tried first; if the routes aren't there, the whole image is searched for the text
 * "ROUTE 1" and for a pointer to it. Either way spellsRoutes must confirm the place before
 * locateMapNames counts.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::uint32_t mapNamesRomBase = 0x08000000;
constexpr std::size_t longestMapName = 24;
constexpr std::uint8_t mapNameEnd = 0xFF;
// In a table of name pointers, entry 13 is "ROUTE 1" and the routes follow in order.
constexpr std::size_t firstRouteOffset = 52;
constexpr int routesChecked = 12;
constexpr std::size_t entriesCounted = 400;

// The word at `offset` when it points into the image.
std::optional<std::uint32_t> romPointer(std::span<const std::uint8_t> rom, std::size_t offset)
{
    if (offset + 4 > rom.size())
        return std::nullopt;
    const auto value = littleEndianWord(rom.subspan(offset));
    // Compared in 64 bits so that the end of the image can't overflow. A 16 MiB image accepts
    // 0x08000000 to 0x08FFFFFF.
    if (value >> 24 < 0x08 || std::uint64_t(value) >= mapNamesRomBase + std::uint64_t(rom.size()))
        return std::nullopt;
    return value;
}

// The name at a ROM address: up to 24 bytes ended by 0xFF.
std::optional<std::string> mapName(std::span<const std::uint8_t> rom, std::uint32_t address)
{
    if (address < mapNamesRomBase || address - mapNamesRomBase >= rom.size())
        return std::nullopt;
    const auto offset = std::size_t(address - mapNamesRomBase);
    // A name that starts less than 24 bytes before the end of the image is refused, even a short
    // one.
    if (offset + longestMapName > rom.size())
        return std::nullopt;
    const auto window = rom.subspan(offset, longestMapName);
    auto length = std::size_t(std::ranges::find(window, mapNameEnd) - window.begin());
    // find gives 24 when the window has no end byte, so this reads the byte after it and still
    // accepts a name of exactly 24 bytes. An empty name is refused.
    if (length == 0 || offset + length >= rom.size() || rom[offset + length] != mapNameEnd)
        return std::nullopt;
    std::string text;
    for (const auto& page : GameTextReader::decodePages(rom.subspan(offset, length + 1)))
        text += page.text;
    return text;
}

// Twelve routes in a row, at bytes 52 to 99 of the table, make a chance match unlikely. A missing
// name compares as different and fails the check.
bool spellsRoutes(std::span<const std::uint8_t> rom, std::size_t start)
{
    for (int route = 1; route <= routesChecked; ++route) {
        const auto address = romPointer(rom, start + firstRouteOffset + 4 * std::size_t(route - 1));
        if (!address || mapName(rom, *address) != "ROUTE " + std::to_string(route))
            return false;
    }
    return true;
}

// Where the table starts when it is not at the layout's address: 52 bytes before a pointer to "ROUTE 1".
std::optional<std::size_t> searchedTableStart(std::span<const std::uint8_t> rom)
{
    const auto routeOne = GameTextReader::encode("ROUTE 1");
    if (!routeOne)
        return std::nullopt;
    std::vector<std::uint32_t> candidates;
    // The end byte must follow, so "ROUTE 10" doesn't match. The text may occur several times,
    // hence a list of candidates.
    for (std::size_t offset = 0; offset + routeOne->size() + 1 < rom.size(); ++offset)
        if (std::equal(routeOne->begin(), routeOne->end(), rom.begin() + std::ptrdiff_t(offset))
            && rom[offset + routeOne->size()] == mapNameEnd)
            candidates.push_back(mapNamesRomBase + std::uint32_t(offset));
    if (candidates.empty())
        return std::nullopt;
    // Found in address order, so sorted: each word of the image is looked up in logarithmic time.
    for (std::size_t offset = 0; offset + 4 <= rom.size(); offset += 4) {
        // The first test keeps the subtraction from wrapping below 0. Only word-aligned pointers
        // are considered.
        if (offset >= firstRouteOffset
            && std::ranges::binary_search(candidates, littleEndianWord(rom.subspan(offset)))
            && spellsRoutes(rom, offset - firstRouteOffset))
            return offset - firstRouteOffset;
    }
    return std::nullopt;
}

} // namespace

std::optional<GameTextReader::MapNames> GameTextReader::locateMapNames(
    std::span<const std::uint8_t> rom, const GameTextLayout& layout)
{
    std::optional<std::size_t> start;
    // The comparison with the ROM base comes first, as a lower address would wrap in the
    // subtraction.
    if (layout.mapNames && *layout.mapNames >= mapNamesRomBase
        && spellsRoutes(rom, *layout.mapNames - mapNamesRomBase))
        start = *layout.mapNames - mapNamesRomBase;
    else
        start = searchedTableStart(rom);
    if (!start)
        return std::nullopt;
    std::int64_t count = 0;
    for (std::size_t index = 0; index < entriesCounted; ++index) {
        const auto address = romPointer(rom, *start + 4 * index);
        const auto text = address ? mapName(rom, *address) : std::nullopt;
        // The count runs to the last entry with a readable name, so gaps don't end it: names at 0
        // to 108 and at 110 give 111.
        if (text && !prylreading::letters(QString::fromStdString(*text)).isEmpty())
            count = std::int64_t(index) + 1;
    }
    if (count == 0)
        return std::nullopt;
    return MapNames { mapNamesRomBase + std::uint32_t(*start), count };
}

} // namespace prylfeatures
