#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylfeatures {

// Where one game keeps its menus: the main-loop state, the main callback of each screen it knows, the RAM
// variables of each menu, the ROM tables the menus print from and a few constants. Addresses are GBA bus
// addresses; 0 means the game has no such structure for the readers. Callbacks compare with bit 0 clear.
struct MenuLayout {
    // The main-loop state; its second callback is the word at gMain + 4.
    std::uint32_t gMain = 0;
    std::uint32_t cbOverworld = 0;
    std::uint32_t cbBag = 0;
    std::uint32_t cbParty = 0;
    std::uint32_t cbPokedex = 0;
    std::uint32_t cbTrainerCard = 0;
    std::uint32_t cbSummary = 0;
    std::uint32_t cbOptionMenu = 0;
    std::uint32_t cbOptionMenuSetup = 0;
    // Byte: window id of the start menu, 0xFF while it is closed.
    std::uint32_t startMenuWindowId = 0;
    std::uint32_t startMenuCursorPos = 0;
    std::uint32_t startMenuCount = 0;
    // 9 bytes: the action id shown on each row.
    std::uint32_t startMenuOrder = 0;
    // 8-byte entries per action id; the first word points to the action's name.
    std::uint32_t startMenuActions = 0;
    std::uint32_t startMenuDescriptions = 0;
    std::uint32_t optionMenuPointer = 0;
    std::uint32_t optionMenuNames = 0;
    // Per option row, a table of pointers to the value names, or none.
    std::vector<std::optional<std::uint32_t>> optionValueTables;
    std::uint32_t optionValueCounts = 0;
    std::uint32_t trainerCardPointer = 0;
    // Party menu state; the selected slot byte is at + 9.
    std::uint32_t partyMenu = 0;
    // The six 100-byte party records.
    std::uint32_t playerParty = 0;
    std::uint32_t bagState = 0;
    // 8 bytes per pocket: pointer to the item slots, capacity byte at + 4.
    std::uint32_t bagPockets = 0;
    // 44 bytes per item id.
    std::uint32_t items = 0;
    // The game's 16 tasks, 40 bytes each.
    std::uint32_t tasks = 0;
    std::uint32_t taskMainMenuInput = 0;
    std::uint32_t cbMainMenu = 0;
    std::uint32_t battlerInMenu = 0;
    // 4 words: the controller function of each battler.
    std::uint32_t battlerControllers = 0;
    std::uint32_t cbChooseAction = 0;
    std::uint32_t cbChooseMove = 0;
    std::uint32_t actionCursor = 0;
    std::uint32_t moveCursor = 0;
    // 88 bytes per battler.
    std::uint32_t battleMons = 0;
    std::uint32_t battlersCount = 0;
    std::uint32_t questLogState = 0;
    // 13 bytes per move id.
    std::uint32_t moveNames = 0;
    // 12 bytes per move id: type byte at + 2, base PP byte at + 4.
    std::uint32_t battleMoves = 0;
    // 7 bytes per type.
    std::uint32_t typeNames = 0;
    std::uint32_t cbPokeStorage = 0;
    // Byte: 0 box, 1 party.
    std::uint32_t storageCursorArea = 0;
    // Signed byte.
    std::uint32_t storageCursorSlot = 0;
    // Word holding the storage address: current box byte at + 0, boxes from + 4.
    std::uint32_t storagePointer = 0;
    std::uint32_t pokedexData = 0;
    // pokedexEntryStride bytes per national number.
    std::uint32_t pokedexEntries = 0;
    // 11 bytes per species.
    std::uint32_t speciesNames = 0;
    // 16-bit national numbers; species n at + (n - 1) * 2.
    std::uint32_t speciesToNationalDex = 0;
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    // Action ids below this are known.
    std::int64_t startMenuActionCount = 0;
    // Action ids whose label is the player's name.
    std::set<std::int64_t> startMenuPlayerRows;
    // Title menu row labels per menu type.
    std::vector<std::vector<std::string>> mainMenuShapes;
    std::uint32_t taskMainMenuHighlight = 0;
    bool bagPocketIsByte = false;
    std::int64_t bagPocketOffset = 0;
    std::int64_t bagRowOffset = 0;
    std::int64_t bagScrollOffset = 0;
    std::vector<std::string> bagPocketNames;
    // Items of this pocket never speak a quantity.
    std::int64_t bagKeyItemsPocket = 0;
    // Items of this pocket always speak a quantity; -1 for none.
    std::int64_t bagBerriesPocket = 0;
    // Offset in save block 2 of the key item quantities are XORed with.
    std::uint32_t encryptionKey = 0;
    // Offset in save block 1 of the event flag bits.
    std::uint32_t flagsOffset = 0;
    std::int64_t flagPokedexGet = 0;
    // The first of the 8 badge flags.
    std::int64_t flagBadge01 = 0;
    std::int64_t dexMagicOffset = 0;
    std::uint8_t dexMagicValue = 0;
    std::uint32_t pokedexEntryStride = 0;
    // Species numbers below this are valid.
    std::int64_t speciesCount = 0;
    std::uint32_t trainerCardSnapshot = 0;
    // Offsets of the trainer card's 70-byte text buffers.
    std::vector<std::int64_t> trainerCardStrings;
    std::uint32_t cbNamingScreen = 0;
    std::uint32_t namingScreen = 0;
    // 68 bytes per sprite.
    std::uint32_t sprites = 0;
    // 3 keyboards x 4 rows x 8 columns, one byte each.
    std::uint32_t keyboardChars = 0;
    std::uint32_t pageToKeyboardId = 0;
    std::uint32_t pageColumnCounts = 0;
    std::uint32_t summaryScreen = 0;
    std::uint32_t summaryMoveCursor = 0;
    // The save block fields are the blocks themselves, not words holding their addresses.
    bool saveBlocksAreDirect = false;

    bool operator==(const MenuLayout&) const = default;
};

} // namespace prylfeatures
