/*
 * Turns the memory behind an open screen into a MenuState made of a screen name, a key and the
 * words to speak. The state readers take the menu layout, read the cursor and check it against its
 * limit before computing an address from it. Keys are built from the selection and some of the
 * spoken values, so a change in these shows as a different key. When the selection itself can't be
 * read there is no state, while a missing extra, such as a nature or a description, is just left
 * out of the speech. Nothing is kept between calls.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>
#include <array>

namespace prylfeatures {
namespace {

constexpr std::uint32_t partyMenuSlot = 9;
constexpr int partyCancel = 6;
constexpr std::size_t recordLevel = 84;
constexpr std::size_t recordHP = 86;
constexpr std::size_t recordMaxHP = 88;
constexpr std::size_t recordAttack = 90;
constexpr std::size_t recordDefense = 92;
constexpr std::size_t recordSpeed = 94;
constexpr std::size_t recordSpecialAttack = 96;
// The last value read from a party record ends at byte 100, so partyRecordSize must be at least
// that.
constexpr std::size_t recordSpecialDefense = 98;
constexpr std::uint32_t summaryShownMon = 0x3290;
constexpr std::uint32_t summaryMode = 0x3270;
constexpr std::uint32_t summaryPage = 0x3214;
constexpr std::uint32_t summaryIsEgg = 0x3200;
constexpr std::uint32_t summaryNature = 0x3028;
constexpr std::uint32_t summaryItem = 0x3074;
constexpr std::uint32_t summaryMoves = 0x3258;
constexpr std::uint32_t summaryMoveTypes = 0x324E;
constexpr std::uint32_t summaryMovePP = 0x30B8;
constexpr std::uint32_t summaryMoveMaxPP = 0x30F0;
constexpr std::int64_t summaryMoveText = 11;
constexpr std::uint8_t lastSummaryMode = 3;
constexpr std::uint8_t lastMoveCursor = 4;
constexpr int lastBoxSlot = 29;
constexpr int lastPartySlot = 5;
constexpr std::uint8_t lastBox = 13;
constexpr std::uint32_t boxSize = 2400;
// Slots 0 to 29 at 80 bytes each fill the 2400 bytes of a box exactly, so these sizes and
// lastBoxSlot have to change together.
constexpr std::uint32_t boxRecordSize = 80;
constexpr std::int64_t storageRecordRead = 20;
constexpr std::uint32_t pocketEntrySize = 8;
constexpr std::int64_t lastItemId = 399;
constexpr std::int64_t itemRecordRead = 25;
constexpr std::size_t itemIsImportant = 24;
constexpr std::uint32_t itemDescription = 20;
constexpr std::int64_t itemDescriptionLength = 120;
constexpr std::uint32_t namingPageAndCursor = 0x1E22;
constexpr std::uint32_t namingEntered = 0x1800;
constexpr std::int64_t namingEnteredLength = 16;
constexpr std::uint8_t lastNamingPage = 2;
constexpr std::uint8_t lastSprite = 63;
constexpr std::uint8_t lastKeyboard = 2;
constexpr std::uint32_t spriteSize = 68;
constexpr std::uint32_t spritePosition = 46;
constexpr std::array<const char*, 3> namingButtons { "Switch letters", "Delete", "Finished" };
constexpr std::int64_t optionStateSize = 20;
// The row number follows seven two-byte option values, one for each row from 0 to 6, which take up
// bytes 0 to 13.
constexpr std::size_t optionRow = 14;
constexpr std::uint16_t lastOptionRow = 6;
constexpr std::uint16_t frameTypeRow = 5;
constexpr std::int64_t optionTextLength = 120;

// There is no bounds check: the caller must have read at least offset + 2 bytes. The wide signed
// result lets callers add and multiply without wrapping.
std::int64_t half(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return littleEndianHalf(bytes.subspan(offset));
}

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace

// The record must reach past the end of the nickname, but need not be complete; storageState
// passes just its first 20 bytes.
std::optional<std::string> GameTextReader::recordName(std::span<const std::uint8_t> record)
{
    return nameText(record.subspan(monNicknameOffset, monNicknameLength));
}

// The name decoder keeps line feeds, so they are made spaces here to keep the spoken text on one
// line.
std::optional<std::string> GameTextReader::summaryText(std::uint32_t address, std::int64_t length) const
{
    const auto bytes = read(address, length);
    auto text = bytes ? nameText(*bytes) : std::nullopt;
    if (text)
        std::ranges::replace(*text, '\n', ' ');
    return text;
}

// Slots 0 to 5 are party members, 6 is the cancel button and anything higher gives no state. Slot
// 2 holding ABRA at level 12 with 25 of 30 points gives the key "slot-2-ABRA-25" and the speech
// "ABRA, level 12, 25 of 30 H P". With the current points in the key, healing shows as a new state
// even though the cursor stays put.
std::optional<MenuState> GameTextReader::partyMenuState(const MenuLayout& menus) const
{
    const auto slot = byteAt(menus.partyMenu + partyMenuSlot);
    if (!slot || *slot > partyCancel)
        return std::nullopt;
    if (*slot == partyCancel)
        return MenuState { "party", "cancel", "Cancel" };
    const auto record = read(menus.playerParty + *slot * partyRecordSize, partyRecordSize);
    const auto name = record ? recordName(*record) : std::nullopt;
    if (!name)
        return std::nullopt;
    const std::span<const std::uint8_t> mon = *record;
    const auto hp = decimal(half(mon, recordHP));
    return MenuState { "party", "slot-" + decimal(*slot) + "-" + *name + "-" + hp,
        *name + ", level " + decimal(mon[recordLevel]) + ", " + hp + " of " + decimal(half(mon, recordMaxHP))
            + " H P" };
}

std::optional<MenuState> GameTextReader::summaryState(const MenuLayout& menus) const
{
    const auto summary = menus.summaryScreen ? pointer(menus.summaryScreen) : std::nullopt;
    const auto mode = summary ? byteAt(*summary + summaryMode) : std::nullopt;
    // The page is read only after the mode has passed its limit, which filters out a pointer to
    // memory that is not a summary.
    const auto page = mode && *mode <= lastSummaryMode ? byteAt(*summary + summaryPage) : std::nullopt;
    if (!page)
        return std::nullopt;
    // A page was read, so the summary pointer is known to hold a value here.
    const auto p = *summary;
    // The egg test comes before the record is read, so an egg is announced as such and its name is
    // never spoken.
    if (const auto egg = byteAt(p + summaryIsEgg); egg && *egg != 0)
        return MenuState { "summary", "summary-egg", "Egg" };
    const auto record = read(p + summaryShownMon, partyRecordSize);
    const auto name = record ? recordName(*record) : std::nullopt;
    if (!name)
        return std::nullopt;
    const std::span<const std::uint8_t> mon = *record;
    switch (*page) {
    case 0: {
        const auto level = decimal(mon[recordLevel]);
        auto speech = *name + ", level " + level;
        if (const auto nature = summaryText(p + summaryNature, 10))
            speech += ". " + *nature;
        if (const auto item = summaryText(p + summaryItem, 15))
            speech += ". Item: " + *item;
        return MenuState { "summary", "summary-info-" + *name + "-" + level, speech };
    }
    case 1: {
        const auto hp = decimal(half(mon, recordHP));
        return MenuState { "summary", "summary-skills-" + *name + "-" + hp,
            *name + ". " + hp + " of " + decimal(half(mon, recordMaxHP)) + " H P. Attack "
                + decimal(half(mon, recordAttack)) + ". Defense " + decimal(half(mon, recordDefense))
                + ". Special attack " + decimal(half(mon, recordSpecialAttack)) + ". Special defense "
                + decimal(half(mon, recordSpecialDefense)) + ". Speed " + decimal(half(mon, recordSpeed)) };
    }
    case 2: {
        // Four two-byte ids. Slots whose id moveName rejects, such as an empty slot with id 0, are
        // skipped, so the spoken list has no gaps.
        const auto moves = read(p + summaryMoves, 8);
        std::vector<std::string> names;
        for (std::size_t slot = 0; moves && slot < 4; ++slot)
            if (auto move = moveName(menus, half(*moves, 2 * slot)))
                names.push_back(std::move(*move));
        if (names.empty())
            return std::nullopt;
        std::string spoken;
        std::string key;
        for (const auto& move : names) {
            spoken += (spoken.empty() ? "" : ". ") + move;
            key += "-" + move;
        }
        return MenuState { "summary", "summary-moves-" + *name + key, "Moves. " + spoken };
    }
    case 3: {
        const auto cursor = menus.summaryMoveCursor ? byteAt(menus.summaryMoveCursor) : std::nullopt;
        // The ten bytes are five ids, one more than on the moves page, because the cursor can
        // stand on a fifth row. An id of 0 under the cursor is read as the cancel row.
        const auto moves = cursor && *cursor <= lastMoveCursor ? read(p + summaryMoves, 10) : std::nullopt;
        if (!moves)
            return std::nullopt;
        const auto id = half(*moves, 2 * std::size_t(*cursor));
        if (id == 0)
            return MenuState { "summary", "summary-move-cancel", "Cancel" };
        auto speech = moveName(menus, id);
        if (!speech)
            return std::nullopt;
        // The type, the name of the type and the points are extras: if any of them can't be read,
        // the move is still spoken without it.
        const auto type = menus.typeNames ? halfAt(p + summaryMoveTypes + *cursor * 2u) : std::nullopt;
        const auto typeName = type && *type <= lastType
            ? tableName(menus.typeNames + std::uint32_t(*type * typeNameLength), typeNameLength)
            : std::nullopt;
        if (typeName)
            *speech += ". " + *typeName;
        // The points are stored as encoded text, 11 bytes for each row, so cursor 2 reads 22 bytes
        // past the start. They are spoken only when both the current and the maximum text are
        // there.
        const auto pp = summaryText(p + summaryMovePP + *cursor * 11u, summaryMoveText);
        const auto maxPP = summaryText(p + summaryMoveMaxPP + *cursor * 11u, summaryMoveText);
        if (pp && maxPP)
            *speech += ". " + *pp + " of " + *maxPP + " PP";
        return MenuState { "summary", "summary-move-" + decimal(*cursor) + "-" + decimal(id), *speech };
    }
    default:
        return std::nullopt;
    }
}

std::optional<MenuState> GameTextReader::storageState(const MenuLayout& menus) const
{
    const auto area = menus.storageCursorArea ? byteAt(menus.storageCursorArea) : std::nullopt;
    const auto slotByte = area ? byteAt(menus.storageCursorSlot) : std::nullopt;
    // The slot byte is signed: 0xFF becomes -1, which is rejected just like a byte that could not
    // be read.
    const int slot = slotByte ? std::int8_t(*slotByte) : -1;
    if (slot < 0)
        return std::nullopt;
    std::uint32_t address = 0;
    std::string prefix;
    if (*area == 0 && slot <= lastBoxSlot) {
        const auto storage = pointer(menus.storagePointer);
        const auto box = storage ? byteAt(*storage) : std::nullopt;
        if (!box || *box > lastBox)
            return std::nullopt;
        // The storage starts with the current box number, and the boxes begin four bytes in. Box
        // 2, slot 5 lies 4 + 2 * 2400 + 5 * 80 = 5204 bytes past the start, and is spoken as "Box
        // 3" because players count from 1.
        address = *storage + 4 + *box * boxSize + std::uint32_t(slot) * boxRecordSize;
        prefix = "Box " + decimal(*box + 1) + ", ";
    } else if (*area == 1 && slot <= lastPartySlot) {
        address = menus.playerParty + std::uint32_t(slot) * partyRecordSize;
    } else {
        return std::nullopt;
    }
    const auto record = read(address, storageRecordRead);
    if (!record)
        return std::nullopt;
    const auto place = decimal(*area) + "-" + decimal(slot);
    // Emptiness is judged by the nickname: a record whose name decodes to nothing is announced as
    // an empty slot. A record that can't be read at all has already given no state.
    if (const auto name = recordName(*record))
        return MenuState { "storage", "pc-" + place + "-" + *name, prefix + *name };
    return MenuState { "storage", "empty-" + place, "Empty" };
}

// Finds the item under the cursor by going from the pocket number to that pocket's scroll and row,
// then to its list of item slots, and from the item id to the item's record. The close row is not
// stored anywhere; it is taken to be whatever comes after the last used slot.
std::optional<MenuState> GameTextReader::bagState(const MenuLayout& menus) const
{
    const auto bag = menus.bagState;
    const auto state = bag ? read(bag, 28) : std::nullopt;
    if (!state)
        return std::nullopt;
    const auto pocketOffset = std::uint32_t(menus.bagPocketOffset);
    // Games differ in the width of the pocket number. The byte is widened so both cases share a
    // type, and a failed read stays empty.
    const auto pocket = menus.bagPocketIsByte ? std::optional<std::uint16_t>(byteAt(bag + pocketOffset))
                                              : halfAt(bag + pocketOffset);
    if (!pocket || *pocket >= menus.bagPocketNames.size())
        return std::nullopt;
    const auto scroll = halfAt(bag + std::uint32_t(menus.bagScrollOffset) + *pocket * 2u);
    const auto row = halfAt(bag + std::uint32_t(menus.bagRowOffset) + *pocket * 2u);
    // A pocket entry is a pointer to its item slots followed by the number of slots, of which the
    // low byte is used.
    const auto entry = menus.bagPockets + *pocket * pocketEntrySize;
    const auto pocketEntry = read(entry, pocketEntrySize);
    const auto itemSlots = pocketEntry ? pointer(entry) : std::nullopt;
    if (!scroll || !row || !itemSlots)
        return std::nullopt;
    const std::int64_t index = *scroll + *row;
    const std::int64_t capacity = (*pocketEntry)[4];
    // An index equal to the capacity is let through, because in a full pocket the close row comes
    // right after the last slot.
    if (index > capacity)
        return std::nullopt;
    const auto screen = "bag-" + decimal(*pocket);
    const auto close = MenuState { screen, "bag-close", "Close bag" };
    // An empty capacity is settled here, before a read of zero bytes is asked for.
    if (capacity == 0)
        return close;
    const auto items = read(*itemSlots, capacity * 4);
    if (!items)
        return std::nullopt;
    // Each slot is a two-byte id followed by a two-byte quantity, and the first id of 0 ends the
    // list. With three items used, indexes 0 to 2 are items and 3 is the close row.
    std::int64_t used = 0;
    while (used < capacity && half(*items, std::size_t(used) * 4) != 0)
        ++used;
    if (index >= used)
        return close;
    const auto item = half(*items, std::size_t(index) * 4);
    if (item > lastItemId)
        return std::nullopt;
    const auto itemEntry = menus.items + std::uint32_t(item * itemRecordSize);
    const auto record = read(itemEntry, itemRecordRead);
    const auto nameBytes = record ? itemNameBytes(menus, item) : std::nullopt;
    auto name = nameBytes ? nameText(*nameBytes) : std::nullopt;
    if (!name)
        return std::nullopt;
    std::int64_t quantity = 1;
    // Berries always have their quantity looked up and key items never do. In the other pockets it
    // depends on the byte at itemIsImportant, where anything but 0 suppresses the quantity.
    const bool saysQuantity = *pocket == menus.bagBerriesPocket
        || (*pocket != menus.bagKeyItemsPocket && (*record)[itemIsImportant] == 0);
    if (saysQuantity) {
        const auto block = saveBlock2(menus);
        // Quantities are stored XORed with the low half of the key in the save: 0x1234 stored
        // under key 0x1231 means 5. If the key can't be read the quantity stays 1, and so nothing
        // is said about it.
        if (const auto key = block ? halfAt(*block + menus.encryptionKey) : std::nullopt)
            quantity = *key ^ half(*items, std::size_t(index) * 4 + 2);
    }
    if (quantity > 1)
        *name += ". You have " + decimal(quantity);
    if (const auto description = romString(itemEntry + itemDescription, itemDescriptionLength))
        *name += ". " + *description;
    return MenuState { screen,
        "bag-" + decimal(*pocket) + "-" + decimal(index) + "-" + decimal(item) + "-" + decimal(quantity),
        menus.bagPocketNames[*pocket] + ". " + *name };
}

// Follows a chain of small tables: the page gives a keyboard, the keyboard gives a column count,
// and the cursor's sprite gives the column and row. Each value is checked before it is used as an
// index into the next table.
std::optional<MenuState> GameTextReader::namingScreenState(const MenuLayout& menus) const
{
    const auto naming = menus.namingScreen && menus.sprites ? pointer(menus.namingScreen) : std::nullopt;
    const auto pageAndCursor = naming ? read(*naming + namingPageAndCursor, 2) : std::nullopt;
    if (!pageAndCursor || (*pageAndCursor)[0] > lastNamingPage || (*pageAndCursor)[1] > lastSprite)
        return std::nullopt;
    const auto page = (*pageAndCursor)[0];
    const auto keyboard = byteAt(menus.pageToKeyboardId + page);
    const auto columns
        = keyboard && *keyboard <= lastKeyboard ? byteAt(menus.pageColumnCounts + *keyboard) : std::nullopt;
    const auto position
        = columns ? read(menus.sprites + (*pageAndCursor)[1] * spriteSize + spritePosition, 4) : std::nullopt;
    if (!position)
        return std::nullopt;
    // The position is signed, so a cursor placed left of or above the grid comes out negative and
    // is rejected.
    const int x = std::int16_t(half(*position, 0));
    const int y = std::int16_t(half(*position, 2));
    if (x < 0 || y < 0 || y > 3)
        return std::nullopt;
    const auto typed = read(*naming + namingEntered, namingEnteredLength);
    // A name with nothing typed yet decodes to none and is treated as empty text, so the key under
    // the cursor is still spoken.
    const auto entered = typed ? nameText(*typed).value_or("") : "";
    std::string label;
    if (x < *columns) {
        // A keyboard has four rows of eight codes: column 3 in row 2 of keyboard 1 is code 3 + (2
        // + 4) * 8 = 51.
        const auto code = byteAt(menus.keyboardChars + std::uint32_t(x + (y + *keyboard * 4) * 8));
        if (!code)
            return std::nullopt;
        // Columns from the count onwards belong to the buttons, which fill rows 0 to 2. Row 3 has
        // no button and gives no state.
        label = spokenKey(*code);
    } else if (y == 3) {
        return std::nullopt;
    } else {
        label = namingButtons[std::size_t(y)];
    }
    return MenuState { "naming",
        "naming-" + decimal(page) + "-" + decimal(x) + "-" + decimal(y) + "-" + entered,
        entered.empty() ? label : label + ". " + entered };
}

std::optional<MenuState> GameTextReader::optionMenuState(const MenuLayout& menus) const
{
    const auto options = menus.optionMenuPointer ? pointer(menus.optionMenuPointer) : std::nullopt;
    const auto state = options ? read(*options, optionStateSize) : std::nullopt;
    if (!state)
        return std::nullopt;
    const auto row = std::uint16_t(half(*state, optionRow));
    if (row > lastOptionRow)
        return std::nullopt;
    // The option values are indexed by row, so the value for row 4 is at byte 8.
    const auto value = half(*state, std::size_t(row) * 2);
    auto speech = romString(menus.optionMenuNames + row * 4u, optionTextLength);
    if (!speech)
        return std::nullopt;
    // Frame types have no names and are spoken as numbers counted from 1, so a stored 0 becomes
    // "type 1". Earlier rows look their value up in a table of string pointers, four bytes apiece;
    // the last row is spoken by its name alone.
    if (row == frameTypeRow) {
        *speech += ": type " + decimal(value + 1);
    } else if (row < frameTypeRow && row < menus.optionValueTables.size() && menus.optionValueTables[row]) {
        if (const auto named
            = romString(*menus.optionValueTables[row] + std::uint32_t(value) * 4, optionTextLength))
            *speech += ": " + *named;
    }
    return MenuState { "options", "row-" + decimal(row) + "-" + decimal(value), *speech };
}

} // namespace prylfeatures
