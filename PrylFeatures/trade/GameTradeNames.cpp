/*
 * Builds maps from id to name out of a cartridge image and answers the session's name lookups from
 * them. Species names stay raw game bytes, while move and item names become decoded text. The
 * table readers check the whole table against the image before they touch an entry, and give an
 * empty map if it does not fit. Ids start at 1 throughout, so record 0 counts towards a table's
 * size but gets no name. The lookups at the end search the finished maps and do not go back to the
 * image.
 */
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <algorithm>

namespace prylfeatures {

namespace {

// An entry is ten name bytes and one more, so a name of full length still has room for its
// terminator.
constexpr std::int64_t speciesEntryBytes = 11;
constexpr std::size_t nameByteCount = 10;

// Liquid Crystal keeps its item records where this pointer says; a different pointer is another layout.
constexpr std::size_t liquidCrystalMinimumImage = 0x99D120;
constexpr std::size_t liquidCrystalItemPointer = 0x9A8D8;
// Read as a little-endian word, these bytes are 0x089990AC, which is liquidCrystalItems plus
// 0x08000000; the two constants must change together.
constexpr std::array<std::uint8_t, 4> liquidCrystalItemTable { 0xAC, 0x90, 0x99, 0x08 };
constexpr std::size_t liquidCrystalItems = 0x9990AC;
constexpr std::size_t liquidCrystalItemRecord = 44;
constexpr std::size_t liquidCrystalItemName = 14;
// Records 0 to 374 take 375 * 44 = 16,500 bytes and end at 0x99D120, the minimum image size above.
// A change to the count, the record size or the start has to move that minimum too.
constexpr int liquidCrystalItemCount = 374;

bool hasTerminator(std::span<const std::uint8_t> entry)
{
    return std::ranges::find(entry, GameProfile::NameTable::terminator) != entry.end();
}

// The trimmed text of a terminated entry, or none.
std::optional<std::string> entryText(std::span<const std::uint8_t> entry)
{
    // An entry without a terminator is taken as damaged and skipped, not decoded up to its end.
    if (!hasTerminator(entry))
        return std::nullopt;
    auto text = GameTextReader::decodeText(entry);
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::map<int, GameTradeSession::NameBytes> GameTradeSession::names(
    std::span<const std::uint8_t> romData, const GameProfile& profile)
{
    std::map<int, NameBytes> names;
    const auto* table = std::get_if<GameProfile::NameTable::FixedWidth>(&profile.names.species.value);
    // The base must not lie below romBase, or the unsigned subtraction that follows would wrap to
    // a huge offset.
    if (!table || table->stride != speciesEntryBytes || table->base < GameProfile::NameTable::romBase
        || table->count < 1)
        return names;
    const std::uint64_t offset = table->base - GameProfile::NameTable::romBase;
    // Dividing the remaining bytes avoids a product that could overflow, and testing the offset
    // first keeps the subtraction from wrapping. With 100 bytes left, 9 entries of 11 fit and a
    // count of 10 is refused.
    if (offset > romData.size()
        || static_cast<std::uint64_t>(table->count) > (romData.size() - offset) / speciesEntryBytes)
        return names;
    for (std::int64_t id = 1; id < table->count; ++id) {
        const auto entry = romData.subspan(
            static_cast<std::size_t>(offset + static_cast<std::uint64_t>(id * speciesEntryBytes)),
            speciesEntryBytes);
        // The terminator may be the eleventh byte, which is not copied; a name of ten characters
        // is therefore stored without one.
        if (hasTerminator(entry))
            names.emplace(static_cast<int>(id), NameBytes(entry.begin(), entry.begin() + nameByteCount));
    }
    return names;
}

// Brings both table forms to one shape: in a fixed-width table the text fills the record, in a
// struct table it is a field at an offset. Other forms leave the shape unset and give no names.
std::map<int, std::string> GameTradeSession::tableNames(
    std::span<const std::uint8_t> romData, const GameProfile::NameTable& table)
{
    struct Shape {
        std::uint32_t base;
        std::int64_t stride;
        std::int64_t offset;
        std::int64_t length;
        std::int64_t count;
    };
    std::optional<Shape> shape;
    if (const auto* fixed = std::get_if<GameProfile::NameTable::FixedWidth>(&table.value))
        shape = Shape { fixed->base, fixed->stride, 0, fixed->stride, fixed->count };
    else if (const auto* inStruct = std::get_if<GameProfile::NameTable::InStruct>(&table.value))
        shape
            = Shape { inStruct->base, inStruct->stride, inStruct->offset, inStruct->length, inStruct->count };
    std::map<int, std::string> names;
    // The field must end within its record. The size check below covers whole records, so this is
    // what keeps the field of the last record inside the image.
    if (!shape || shape->base < GameProfile::NameTable::romBase || shape->stride < 1 || shape->length < 1
        || shape->offset < 0 || shape->stride < shape->offset + shape->length || shape->count < 1)
        return names;
    const std::uint64_t tableOffset = shape->base - GameProfile::NameTable::romBase;
    if (tableOffset > romData.size()
        || (romData.size() - tableOffset) / static_cast<std::uint64_t>(shape->stride)
            < static_cast<std::uint64_t>(shape->count))
        return names;
    for (std::int64_t id = 1; id < shape->count; ++id) {
        const auto at = tableOffset + static_cast<std::uint64_t>(id * shape->stride + shape->offset);
        if (auto text = entryText(
                romData.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(shape->length))))
            names.emplace(static_cast<int>(id), std::move(*text));
    }
    return names;
}

std::map<int, std::string> GameTradeSession::liquidCrystalItemNames(std::span<const std::uint8_t> romData)
{
    std::map<int, std::string> names;
    // The size is tested first because the pointer lies below that minimum, so the subspan after
    // it is within the image.
    if (romData.size() < liquidCrystalMinimumImage
        || !std::ranges::equal(romData.subspan(liquidCrystalItemPointer, 4), liquidCrystalItemTable))
        return names;
    for (int id = 1; id <= liquidCrystalItemCount; ++id) {
        const auto at = liquidCrystalItems + static_cast<std::size_t>(id) * liquidCrystalItemRecord;
        if (auto text = entryText(romData.subspan(at, liquidCrystalItemName)))
            names.emplace(id, std::move(*text));
    }
    return names;
}

// The profile supplies the counts and the reader the text. If either table has another form than
// expected, both maps come back empty.
std::pair<std::map<int, std::string>, std::map<int, std::string>> GameTradeSession::displayNames(
    const GameTextReader& reader, const GameProfile& profile,
    std::optional<std::span<const std::uint8_t>> romData)
{
    const auto* moves = std::get_if<GameProfile::NameTable::FixedWidth>(&profile.names.moves.value);
    const auto* items = std::get_if<GameProfile::NameTable::InStruct>(&profile.names.items.value);
    std::map<int, std::string> moveNames;
    std::map<int, std::string> itemNames;
    if (!moves || !items)
        return {};
    if (profile.sha1 == GameProfile::liquidCrystal().sha1) {
        // Without the image, Liquid Crystal still gets its move names but no item names.
        if (romData)
            itemNames = liquidCrystalItemNames(*romData);
    } else {
        for (std::int64_t id = 1; id < items->count; ++id)
            if (auto name = reader.itemNameForDisplay(id))
                itemNames.emplace(static_cast<int>(id), std::move(*name));
    }
    for (std::int64_t id = 1; id < moves->count; ++id)
        if (auto name = reader.moveNameForDisplay(id))
            moveNames.emplace(static_cast<int>(id), std::move(*name));
    return { std::move(moveNames), std::move(itemNames) };
}

// Unlike a table entry, these bytes need no terminator, since a full name can use all ten.
std::optional<std::string> GameTradeSession::receivedNameForDisplay(std::span<const std::uint8_t> nameBytes)
{
    if (nameBytes.size() != nameByteCount)
        return std::nullopt;
    auto text = GameTextReader::decodeText(nameBytes);
    if (text.empty())
        return std::nullopt;
    return text;
}

int GameTradeSession::speciesLimit() const
{
    // The upper bound is exclusive: it is the first id that may not be traded.
    return static_cast<int>(m_profile.mon.limits().tradeSpecies.upperBound);
}

std::optional<GameTradeSession::NameBytes> GameTradeSession::speciesNameBytes(int species) const
{
    const auto name = m_speciesNames.find(species);
    // The constructor accepts any map, so the id range and the length are checked here again
    // instead of relying on the table reader.
    if (species <= 0 || species >= speciesLimit() || name == m_speciesNames.end()
        || name->second.size() != nameByteCount)
        return std::nullopt;
    return name->second;
}

std::optional<std::string> GameTradeSession::moveNameForDisplay(int move) const
{
    const auto name = m_moveNames.find(move);
    return name == m_moveNames.end() ? std::nullopt : std::optional(name->second);
}

std::optional<std::string> GameTradeSession::itemNameForDisplay(int item) const
{
    const auto name = m_itemNames.find(item);
    return name == m_itemNames.end() ? std::nullopt : std::optional(name->second);
}

} // namespace prylfeatures
