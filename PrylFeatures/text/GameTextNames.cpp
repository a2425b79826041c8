/*
 * Looks up the names of moves, species and items in tables inside the game. Ids are checked
 * against their limits before an address is computed, and the fixed-width entry is then read and
 * decoded. The functions ending in ForDisplay find the layout themselves, while the others expect
 * the caller to pass it in.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::int64_t lastMove = 399;
constexpr std::int64_t lastNationalDexNumber = 386;
// An item's name is the first 14 bytes of its 44-byte record.
constexpr std::int64_t itemNameLength = 14;
constexpr std::int64_t lastItem = 999;
// Liquid Crystal moved its item table; the word at the old table's pointer says where.
constexpr std::int64_t liquidCrystalLastItem = 374;
constexpr std::uint32_t liquidCrystalItemPointer = 0x0809A8D8;
constexpr std::uint32_t liquidCrystalItems = 0x089990AC;
constexpr std::uint8_t nameEnd = 0xFF;

} // namespace

std::optional<std::string> GameTextReader::tableName(std::uint32_t address, std::int64_t length) const
{
    const auto bytes = read(address, length);
    return bytes ? nameText(*bytes) : std::nullopt;
}

// Id 0 means no move and is refused, but it still has an entry in the table, so ids are multiplied
// without subtracting 1.
std::optional<std::string> GameTextReader::moveName(const MenuLayout& menus, std::int64_t id) const
{
    if (menus.moveNames == 0 || id < 1 || id > lastMove)
        return std::nullopt;
    return tableName(menus.moveNames + std::uint32_t(id * moveNameLength), moveNameLength);
}

std::optional<std::string> GameTextReader::speciesName(const MenuLayout& menus, std::int64_t species) const
{
    // speciesCount is an exclusive limit, unlike lastMove and lastItem, which are themselves valid
    // ids.
    if (menus.speciesNames == 0 || species < 1 || species >= menus.speciesCount)
        return std::nullopt;
    return tableName(menus.speciesNames + std::uint32_t(species * speciesNameLength), speciesNameLength);
}

std::optional<std::int64_t> GameTextReader::nationalDexNumber(
    const MenuLayout& menus, std::int64_t species) const
{
    if (menus.speciesToNationalDex == 0 || species < 1 || species >= menus.speciesCount)
        return std::nullopt;
    // This table has no entry for species 0: species 1 is at offset 0 and species 25 at offset 48.
    const auto bytes = read(menus.speciesToNationalDex + std::uint32_t((species - 1) * 2), 2);
    if (!bytes)
        return std::nullopt;
    // The low byte comes first: 0x82 0x01 makes 386, the highest number accepted, and 0x83 0x01 is
    // rejected.
    const std::int64_t number = (*bytes)[0] | (*bytes)[1] << 8;
    if (number == 0 || number > lastNationalDexNumber)
        return std::nullopt;
    return number;
}

// Returns the bytes undecoded, so the caller still has to pass them through nameText. A layout
// without an item table gives none, except for the one game whose table address is fixed above.
std::optional<std::vector<std::uint8_t>> GameTextReader::itemNameBytes(
    const MenuLayout& menus, std::int64_t item) const
{
    if (item < 1 || item > lastItem)
        return std::nullopt;
    const bool liquidCrystal = m_romIdentity && m_romIdentity->sha1() == GameProfile::liquidCrystal().sha1;
    auto table = menus.items;
    if (liquidCrystal) {
        const auto pointer = read(liquidCrystalItemPointer, 4);
        // The fixed address is used only while the word in the game still points to it; otherwise
        // no name is given rather than a wrong one.
        if (item > liquidCrystalLastItem || !pointer || littleEndianWord(*pointer) != liquidCrystalItems)
            return std::nullopt;
        table = liquidCrystalItems;
    }
    if (table == 0)
        return std::nullopt;
    auto bytes = read(table + std::uint32_t(item * itemRecordSize), itemNameLength);
    // A real name in this table ends within its 14 bytes, so an entry without the end mark is not
    // taken for a name.
    if (bytes && liquidCrystal && std::ranges::find(*bytes, nameEnd) == bytes->end())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> GameTextReader::moveNameForDisplay(std::int64_t move) const
{
    const auto* menus = menuLayout();
    return menus ? moveName(*menus, move) : std::nullopt;
}

std::optional<std::string> GameTextReader::speciesNameForDisplay(std::int64_t species) const
{
    const auto* menus = menuLayout();
    return menus ? speciesName(*menus, species) : std::nullopt;
}

std::optional<std::string> GameTextReader::itemNameForDisplay(std::int64_t item) const
{
    const auto* menus = menuLayout();
    const auto bytes = menus ? itemNameBytes(*menus, item) : std::nullopt;
    return bytes ? nameText(*bytes) : std::nullopt;
}

} // namespace prylfeatures
