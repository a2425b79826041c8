/*
 * Supplies the steps that the menu readers share: choosing the layout for the running game,
 * turning encoded bytes into text, and following pointers to save data, list tasks and strings. A
 * failed read comes back as an empty optional, or as false from the flag test, so callers can
 * chain these steps without probing memory first. Both text functions go through one joiner and
 * differ in how they treat page breaks and line feeds.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::uint32_t taskSize = 40;
constexpr int taskCount = 16;
constexpr std::size_t taskActive = 4;
constexpr std::size_t taskItems = 8;
constexpr std::size_t taskTotal = 20;
constexpr std::size_t taskCursor = 32;
constexpr std::size_t taskScroll = 34;
constexpr std::uint32_t listItemSize = 8;
constexpr std::int64_t listLabelLength = 32;
constexpr std::uint32_t lowestItemsAddress = 0x02000000;
constexpr std::uint32_t highestItemsAddress = 0x09FFFFFF;

// The decoded pages joined with `separator`, line feeds made `lineFeed` when given, trimmed of spaces and
// tabs; none when nothing is left.
std::optional<std::string> joinedPages(
    std::span<const std::uint8_t> bytes, std::string_view separator, std::optional<char> lineFeed)
{
    std::string text;
    bool first = true;
    for (const auto& page : GameTextReader::decodePages(bytes)) {
        if (!first)
            text += separator;
        text += page.text;
        first = false;
    }
    // Replacing comes before trimming, so a line feed at either end becomes a space and is then
    // cut off with the others.
    if (lineFeed)
        std::ranges::replace(text, '\n', *lineFeed);
    text = trimmedName(text, false);
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

// An entry under the layout key wins over one under the game code. Null means that neither is
// listed, so callers must test the result; it points into the table and is not theirs to free.
const MenuLayout* GameTextReader::menuLayout() const
{
    const auto& table = menuLayouts();
    if (const auto byKey = table.find(m_layoutKey); byKey != table.end())
        return &byKey->second;
    if (const auto byCode = table.find(m_gameCode); byCode != table.end())
        return &byCode->second;
    return nullptr;
}

// Line feeds survive here, so a caller that wants one line has to replace them itself, as
// summaryText does.
std::optional<std::string> GameTextReader::nameText(std::span<const std::uint8_t> bytes)
{
    return joinedPages(bytes, "", std::nullopt);
}

// A page "Hello\nthere" followed by a page "friend" gives "Hello there friend".
std::optional<std::string> GameTextReader::proseText(std::span<const std::uint8_t> bytes)
{
    return joinedPages(bytes, " ", ' ');
}

// The argument is the address where the pointer is stored, not where the text starts. An
// unreadable pointer, unreadable bytes and text that trims to nothing all give none.
std::optional<std::string> GameTextReader::romString(std::uint32_t pointerAt, std::int64_t maxLength) const
{
    const auto address = pointer(pointerAt);
    const auto bytes = address ? read(*address, maxLength) : std::nullopt;
    return bytes ? proseText(*bytes) : std::nullopt;
}

// A field of 0 means the layout has no such block. Otherwise the field is the block's own address
// when direct, or the place that holds a pointer to it, which is followed anew on each call.
std::optional<std::uint32_t> GameTextReader::saveBlock(std::uint32_t field, bool direct) const
{
    if (field == 0)
        return std::nullopt;
    if (direct)
        return field;
    return pointer(field);
}

std::optional<std::uint32_t> GameTextReader::saveBlock1(const MenuLayout& menus) const
{
    return saveBlock(menus.saveBlock1Pointer, menus.saveBlocksAreDirect);
}

std::optional<std::uint32_t> GameTextReader::saveBlock2(const MenuLayout& menus) const
{
    return saveBlock(menus.saveBlock2Pointer, menus.saveBlocksAreDirect);
}

bool GameTextReader::isFlagSet(const MenuLayout& menus, std::uint32_t flag) const
{
    const auto base = saveBlock1(menus);
    // Flags are packed eight to a byte, lowest bit first: flag 20 is bit 4 of the byte at offset
    // 2.
    const auto byte = base ? read(*base + menus.flagsOffset + flag / 8, 1) : std::nullopt;
    return byte && ((*byte)[0] >> (flag % 8) & 1) != 0;
}

std::optional<std::string> GameTextReader::playerName(const MenuLayout& menus) const
{
    const auto block = saveBlock2(menus);
    const auto bytes = block ? read(*block, playerNameLength) : std::nullopt;
    return bytes ? nameText(*bytes) : std::nullopt;
}

std::optional<std::uint32_t> GameTextReader::currentCallback(const MenuLayout& menus) const
{
    const auto callback = wordAt(menus.gMain + mainCallbackOffset);
    if (!callback)
        return std::nullopt;
    // Bit 0 of a function pointer marks Thumb code and is no part of the address. It is cleared,
    // so 0x08000101 matches a layout entry of 0x08000100; layout entries must therefore be even.
    return *callback & ~std::uint32_t(1);
}

std::optional<GameTextReader::ListMenuRow> GameTextReader::listMenuRow(
    const MenuLayout& menus, int taskId) const
{
    if (menus.tasks == 0 || taskId < 0 || taskId >= taskCount)
        return std::nullopt;
    const auto task = read(menus.tasks + std::uint32_t(taskId) * taskSize, taskSize);
    if (!task || (*task)[taskActive] == 0)
        return std::nullopt;
    const std::span<const std::uint8_t> fields = *task;
    const auto items = littleEndianWord(fields.subspan(taskItems));
    const int total = littleEndianHalf(fields.subspan(taskTotal));
    // The cursor counts from the top visible line and the scroll counts the lines above it, so
    // cursor 2 with scroll 5 is row 7 of the whole list.
    const int row
        = littleEndianHalf(fields.subspan(taskCursor)) + littleEndianHalf(fields.subspan(taskScroll));
    // Task data can hold anything, so the row and the items pointer must both be plausible before
    // an address is computed from them.
    if (total == 0 || row >= total || items < lowestItemsAddress || items > highestItemsAddress)
        return std::nullopt;
    // An entry holds a label pointer and then a four-byte index: for row 3 they lie 24 and 28
    // bytes past the start of the items.
    const auto entry = items + std::uint32_t(row) * listItemSize;
    auto label = romString(entry, listLabelLength);
    const auto index = read(entry + 4, 4);
    if (!label || !index)
        return std::nullopt;
    return ListMenuRow { std::move(*label), littleEndianWord(*index), row, total };
}

// These cases are tried before the character map, so their marks are spoken as words; a code found
// in neither place is "Blank".
std::string GameTextReader::spokenKey(std::uint8_t code)
{
    switch (code) {
    case 0x00:
        return "Space";
    case 0xAB:
        return "Exclamation mark";
    case 0xAC:
        return "Question mark";
    case 0xAD:
        return "Full stop";
    case 0xAE:
        return "Dash";
    case 0xB5:
        return "Male symbol";
    case 0xB6:
        return "Female symbol";
    case 0xB8:
        return "Comma";
    case 0xBA:
        return "Slash";
    default:
        break;
    }
    const auto character = charmap().find(code);
    return character == charmap().end() ? "Blank" : character->second;
}

} // namespace prylfeatures
