/*
 * Start menus and screens are laid out byte by byte in an emulated memory, and the reader must
 * name the row under the cursor. Helpers build MemoryChange functions that can be combined with
 * changes(), so a case is a stack of small writes ending in one frame. A frame goes through
 * update() first, and currentMenuState(), isKnownMenuScreen() and isQuestLogPlayback() then answer
 * from it. The main callback stored at gMain + 4 decides which screen is asked, except that a
 * battle is read under an unrelated callback.
 */
#include "PrylFeatures/tests/MenuScreenFixture.hpp"

namespace prylfeatures {
namespace {

// A start menu of `count` rows showing the action ids `order`, the cursor on `cursor`.
MemoryChange startMenu(const MenuLayout& menus, std::uint8_t cursor, std::uint8_t count,
    std::vector<std::uint8_t> order, std::uint8_t window = 1)
{
    // The values are copied but the layout is held by reference, so `menus` must outlive the
    // returned change. The tests pass entries of the static layout tables.
    return [=, &menus](TextMemory& memory) {
        // The cursor and the row count are neighbouring bytes, so one put writes both.
        memory.put(menus.startMenuWindowId, { window }).put(menus.startMenuCursorPos, { cursor, count });
        memory.put(menus.startMenuOrder, order);
    };
}

// The low bit marks Thumb code in a function pointer, so 0x08000100 is stored as 0x08000101. A
// `function` of 0 is stored as 1.
MemoryChange callback(std::uint32_t function)
{
    return [=](TextMemory& memory) { memory.putWord(fireRedMenuLayout().gMain + 4, function | 1); };
}

// Action names for ids 0 and 3 of `key`'s start menu, and a description of action 0 where it has them.
TextCartridge startMenuCartridge(TextCartridge cartridge, std::string_view key)
{
    // at() throws for a key that has no menu layout.
    const auto& menus = GameTextReader::menuLayouts().at(std::string(key));
    cartridge.put(0x08310000, cartridgeText("POKéDEX"));
    cartridge.put(0x08310100, cartridgeText("ANYONE"));
    cartridge.putWord(menus.startMenuActions, 0x08310000);
    // An action entry takes 8 bytes and starts with the pointer to its name, so id 3 lies at +24.
    // Ids 1 and 2 get no name here, which the case of an action without a name relies on.
    cartridge.putWord(menus.startMenuActions + 8 * 3, 0x08310100);
    // A layout without descriptions has 0 here. Writing through it would put the pointer at
    // address 0.
    if (menus.startMenuDescriptions) {
        auto description = GameTextReader::encode("A DEVICE THAT").value();
        // 0xFE is the line break inside a text. The expected state has a space there: "A DEVICE
        // THAT RECORDS POKéMON."
        description.push_back(0xFE);
        const auto rest = cartridgeText("RECORDS POKéMON.");
        description.insert(description.end(), rest.begin(), rest.end());
        cartridge.put(0x08310200, description);
        cartridge.putWord(menus.startMenuDescriptions, 0x08310200);
    }
    return cartridge;
}

TEST(GameTextMenuState, ReadsTheStartMenuRowUnderTheCursor)
{
    const auto& menus = fireRedMenuLayout();
    MenuScreens screens;
    // The fixture's reader is replaced by one whose cartridge also holds the action names and the
    // description.
    screens.reader = std::move(startMenuCartridge(menuCartridge(), "BPRE").make().reader);
    callback(menus.cbOverworld)(screens.base);
    // 0xFF ends a text, so as the first byte of the name it leaves the name empty.
    const auto noName = [](TextMemory& memory) { memory.put(saveBlock2Address, { 0xFF }); };
    // The cursor picks a position in the order, and the action id found there makes the key.
    // Cursor 1 in { 3, 0, 1 } gives id 0 and "start-0", and cursor 2 in { 0, 1, 3 } gives id 3 and
    // "start-3". A cursor equal to the count is past the end even if a byte follows it: cursor 3
    // of 3 rows reads nothing although a fourth id is present. Cursor 9 is refused even when the
    // count says 10.
    screens.expectStates([](const GameTextReader& reader) { return reader.currentMenuState(); },
        {
            { "an action with its description", startMenu(menus, 1, 3, { 3, 0, 1 }),
                MenuState { "startMenu", "start-0", "POKéDEX. A DEVICE THAT RECORDS POKéMON." } },
            { "the player's row", startMenu(menus, 2, 3, { 0, 1, 3 }),
                MenuState { "startMenu", "start-3", "RED" } },
            { "the player's row without a name", changes({ startMenu(menus, 0, 1, { 8 }), noName }),
                MenuState { "startMenu", "start-8", "Player" } },
            { "an action without a name", startMenu(menus, 0, 1, { 1 }), std::nullopt },
            { "a closed menu", startMenu(menus, 1, 3, { 3, 0, 1 }, 0xFF), std::nullopt },
            { "a cursor past the rows", startMenu(menus, 3, 3, { 3, 0, 1, 0 }), std::nullopt },
            { "a cursor past nine rows", startMenu(menus, 9, 10, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }),
                std::nullopt },
            { "no rows", startMenu(menus, 0, 0, { 0 }), std::nullopt },
            { "an unknown action", startMenu(menus, 0, 1, { 9 }), std::nullopt },
        });
}

TEST(GameTextMenuState, EmeraldsStartMenuHasNoDescriptions)
{
    const auto& emerald = GameTextReader::menuLayouts().at("BPEE");
    // Large enough for Emerald's start menu table.
    auto cartridge = TextCartridge("BPEE", 0, 0x1000000);
    cartridge.withNames("BPEE");
    const auto reader = std::move(startMenuCartridge(cartridge, "BPEE").make().reader);
    ASSERT_TRUE(reader);
    // Id 0 has a name in this cartridge and is read without a description. Ids 12 and 13 must give
    // no state rather than a made-up label.
    const std::pair<std::uint8_t, std::optional<MenuState>> cases[] {
        { 0, MenuState { "startMenu", "start-0", "POKéDEX" } }, { 12, std::nullopt }, { 13, std::nullopt }
    };
    TextMemory memory;
    memory.putWord(emerald.gMain + 4, emerald.cbOverworld);
    for (const auto& [action, expected] : cases) {
        // The same memory serves all three cases, so each startMenu() overwrites the order and
        // cursor of the one before.
        startMenu(emerald, 0, 1, { action })(memory);
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->currentMenuState(), expected) << int(action);
    }
    EXPECT_FALSE(reader->isQuestLogPlayback());
}

TEST(GameTextMenuState, AsksTheScreenOfTheMainCallback)
{
    const auto& menus = fireRedMenuLayout();
    constexpr std::uint32_t dex = 0x02033000;
    // Cursor value 6 comes after the six party slots 0 to 5 and is read as "cancel".
    const auto cancelInParty = [&](TextMemory& memory) { memory.put(menus.partyMenu + 9, { 6 }); };
    const auto optionRowSix = [&](TextMemory& memory) {
        // The option menu is reached through a pointer, so both the pointer and the row behind it
        // have to be written.
        memory.putWord(menus.optionMenuPointer, 0x02031000).putHalf(0x02031000 + 14, 6);
    };
    const auto pokedexEntry = [&](TextMemory& memory) {
        // The half-word at +90 is the number that is read out: 2 gives "dex-2" and the name
        // IVYSAUR.
        memory.putWord(menus.pokedexData, dex).put(dex + 75, { 0 }).putHalf(dex + 90, 2);
    };
    const auto battle = [&](TextMemory& memory) {
        // Bit 0x02 of this byte is what makes the reader see a battle as active.
        memory.put(0x03003529, { 2 })
            .put(menus.battlersCount, { 1 })
            .putWord(menus.battlerControllers, menus.cbChooseAction);
    };
    // Id 3 is the player's row, whose label comes from the save block, so the fixture's cartridge
    // needs no action names here.
    const auto openStartMenu = startMenu(menus, 0, 1, { 3 });
    MenuScreens screens;
    // Several screens may have data in memory at once, and these cases fix which one answers.
    // Party data is ignored under another callback, and option data under the party's. An open
    // Pokédex entry goes before the start menu below it. The battle needs no callback of its own,
    // while an unknown callback without a battle gives nothing even with party and start menu data
    // present.
    screens.expectStates([](const GameTextReader& reader) { return reader.currentMenuState(); },
        {
            { "the party", changes({ callback(menus.cbParty), cancelInParty }),
                MenuState { "party", "cancel", "Cancel" } },
            { "the options being set up", changes({ callback(menus.cbOptionMenuSetup), optionRowSix }),
                MenuState { "options", "row-6-0", "CANCEL" } },
            { "the party's screen says nothing", changes({ callback(menus.cbParty), optionRowSix }),
                std::nullopt },
            { "a Pokédex entry over the overworld",
                changes({ callback(menus.cbOverworld), openStartMenu, pokedexEntry }),
                MenuState { "pokedexEntry", "dex-2", "Number 2. IVYSAUR." } },
            { "the start menu", changes({ callback(menus.cbOverworld), openStartMenu }),
                MenuState { "startMenu", "start-3", "RED" } },
            { "a battle under another callback", changes({ callback(0x08000100), battle }),
                MenuState { "battleAction", "action-0", "Fight" } },
            { "another callback", changes({ callback(0x08000100), cancelInParty, openStartMenu }),
                std::nullopt },
        });
}

TEST(GameTextMenuState, KnowsTheMenuScreensAndTheQuestLog)
{
    const auto& menus = fireRedMenuLayout();
    MenuScreens screens;
    ASSERT_TRUE(screens.reader);
    // The overworld counts as no menu screen although a start menu can be read there, and neither
    // does a null callback.
    const std::pair<std::uint32_t, bool> callbacks[] { { menus.cbBag, true }, { menus.cbParty, true },
        { menus.cbPokedex, true }, { menus.cbTrainerCard, true }, { menus.cbSummary, true },
        { menus.cbOptionMenu, true }, { menus.cbOptionMenuSetup, true }, { menus.cbPokeStorage, true },
        { menus.cbMainMenu, true }, { menus.cbNamingScreen, true }, { menus.cbOverworld, false },
        { 0, false } };
    for (const auto& [function, known] : callbacks) {
        screens.show(callback(function));
        EXPECT_EQ(screens.reader->isKnownMenuScreen(), known) << std::hex << function;
    }
    // The first pair is spelled out to give the braced list its element type. Just the two middle
    // states, 2 and 3, are playback.
    for (const auto& [value, playback] : { std::pair(1, false), { 2, true }, { 3, true }, { 4, false } }) {
        screens.show([&, value = value](
                         TextMemory& memory) { memory.put(menus.questLogState, { std::uint8_t(value) }); });
        EXPECT_EQ(screens.reader->isQuestLogPlayback(), playback) << value;
    }
}

// The frame is accepted as usual, so the empty answers come from the absent menu layout and not
// from a refused update.
TEST(GameTextMenuState, AGameWithoutMenuLayoutReadsNoMenu)
{
    const auto reader = textReader("AXVE");
    ASSERT_TRUE(reader);
    TextMemory memory;
    memory.put(0x03001BAD, { 2 });
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->currentMenuState(), std::nullopt);
    EXPECT_FALSE(reader->isKnownMenuScreen());
    EXPECT_FALSE(reader->isQuestLogPlayback());
}

} // namespace
} // namespace prylfeatures
