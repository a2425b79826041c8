/*
 * Checks what the text reader makes of battle memory and of the name tables in the ROM. One helper
 * writes a cartridge with a few moves, species and an item, the other writes battlers and their
 * controllers into game memory. A test hands the memory to update() and then asks about menus,
 * levels or nameplates, so the answers depend on the last frame taken. Name lookups need just the
 * cartridge and work without a frame.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

#include <array>

namespace prylfeatures {
namespace {

const MenuLayout& fireRedMenus()
{
    return GameTextReader::menuLayouts().at("BPRE");
}

// A FireRed cartridge with TACKLE (move 33, NORMAL, 10 PP), EMBER (move 52, no type name), species 1 to 3
// with national numbers and POTION (item 13).
std::unique_ptr<GameTextReader> battleReader()
{
    const auto& menus = fireRedMenus();
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    // Move names are 13 bytes apart, so move 33 starts 429 bytes into the table.
    cartridge.put(menus.moveNames + 33 * 13, cartridgeText("TACKLE"));
    cartridge.put(menus.moveNames + 52 * 13, cartridgeText("EMBER"));
    cartridge.put(menus.moveNames + 399 * 13, cartridgeText("LAST"));
    // Move records are 12 bytes long, with the type in byte 2 and the base PP in byte 4. TACKLE
    // gets type 0 and 10 PP, and EMBER below gets type 18 and 0 PP.
    cartridge.put(menus.battleMoves + 33 * 12, { 0, 0, 0, 0, 10 });
    cartridge.put(menus.battleMoves + 52 * 12, { 0, 0, 18, 0, 0 });
    // Species 3 holds 387, past the last national number.
    cartridge.put(menus.speciesToNationalDex, { 1, 0, 2, 0, 0x83, 0x01 });
    cartridge.put(menus.items + 13 * 44, cartridgeText("POTION"));
    // The reader is moved out of the temporary that make() returns, and the caller owns it.
    return std::move(cartridge.make().reader);
}

struct Battler {
    std::string nickname;
    int level = 0;
    std::array<std::uint16_t, 4> moves {};
    std::array<std::uint8_t, 4> pp {};
    // Two bits for each move slot, slot 0 lowest: 0b00001100 gives slot 1 a bonus of 3 and the
    // others none.
    std::uint8_t ppBonuses = 0;
};

// Battle memory: `count` battlers, the controller of each and their records.
TextMemory battleMemory(
    int count, std::array<std::uint32_t, 4> controllers, const std::vector<Battler>& battlers)
{
    const auto& menus = fireRedMenus();
    TextMemory memory;
    memory.put(menus.battlersCount, { std::uint8_t(count) });
    // All four controllers are written whatever the count is, so a test can place a choosing
    // controller beyond the battlers that count.
    for (std::uint32_t index = 0; index < 4; ++index)
        memory.putWord(menus.battlerControllers + 4 * index, controllers[index]);
    for (std::uint32_t index = 0; index < battlers.size(); ++index) {
        const auto& battler = battlers[index];
        // Battler records are 88 bytes long: moves from byte 12, PP from 36, level at 42, nickname
        // from 48 and PP bonuses at 59.
        const auto record = menus.battleMons + 88 * index;
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            memory.putHalf(record + 12 + 2 * slot, battler.moves[slot]);
            memory.put(record + 36 + slot, { battler.pp[slot] });
        }
        memory.put(record + 42, { std::uint8_t(battler.level) });
        // The nickname has 11 bytes before the PP bonuses at 59. A longer one would run into that
        // byte and then be partly overwritten by it.
        memory.put(record + 48, cartridgeText(battler.nickname));
        memory.put(record + 59, { battler.ppBonuses });
    }
    return memory;
}

TEST(GameTextBattle, FindsTheFirstOfAtMostFourBattlersThatIsChoosing)
{
    const auto reader = battleReader();
    ASSERT_TRUE(reader);
    const auto& menus = fireRedMenus();
    const auto action = menus.cbChooseAction;
    const auto move = menus.cbChooseMove;
    using Choosing = GameTextReader::ChoosingBattler;
    // In the first case battlers 2 and 3 are both choosing and the lower index wins. The second
    // has a count of 6, which is more than four, and a callback with its lowest bit set, which is
    // ignored in the comparison and missing from the result. In the third, battler 2 is choosing
    // but the count of 2 leaves it out.
    const std::tuple<int, std::array<std::uint32_t, 4>, std::optional<Choosing>, bool> cases[] {
        { 4, { 0x08000001, 0, action, move }, Choosing { 2, action }, false },
        { 6, { 0, move | 1, 0, 0 }, Choosing { 1, move }, true },
        { 2, { 0, 0, action, 0 }, std::nullopt, false },
        { 4, { 0, 0, 0, 0 }, std::nullopt, false },
    };
    std::uint64_t frames = 0;
    for (const auto& [count, controllers, expected, moveMenu] : cases) {
        auto memory = battleMemory(count, controllers, {});
        // Each case has a new memory, so its sequence is raised by hand to keep the reader taking
        // each frame as a newer one.
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->choosingBattler(menus), expected) << count;
        EXPECT_EQ(reader->isBattleMoveMenuOpen(), moveMenu) << count;
    }
}

TEST(GameTextBattle, SaysTheActionOrMoveUnderTheCursor)
{
    const auto reader = battleReader();
    ASSERT_TRUE(reader);
    const auto& menus = fireRedMenus();
    // Slot 2 is empty and slot 3 holds 400, one past the last move name, so both must give no menu
    // state although they have PP left.
    const Battler pidgey { "PIDGEY", 5, { 33, 52, 0, 400 }, { 7, 20, 1, 1 }, 0b0000'1100 };
    struct Case {
        std::uint32_t controller;
        std::uint8_t cursor;
        std::optional<MenuState> expected;
    };
    // The id is made of the slot, the move and the current PP, so "move-0-33-7" changes when PP is
    // used. Cursor 4 lies past the four entries of either menu.
    const Case cases[] {
        { menus.cbChooseAction, 0, MenuState { "battleAction", "action-0", "Fight" } },
        { menus.cbChooseAction, 2, MenuState { "battleAction", "action-2", "Pokémon" } },
        { menus.cbChooseAction, 3, MenuState { "battleAction", "action-3", "Run" } },
        { menus.cbChooseAction, 4, std::nullopt },
        // Slot 0 has no PP bonus: TACKLE's 10 PP; type 18 has no name and base PP 0 no count.
        { menus.cbChooseMove, 0, MenuState { "battleMove", "move-0-33-7", "TACKLE. NORMAL. 7 of 10 PP" } },
        { menus.cbChooseMove, 1, MenuState { "battleMove", "move-1-52-20", "EMBER" } },
        { menus.cbChooseMove, 2, std::nullopt },
        { menus.cbChooseMove, 3, std::nullopt },
        { menus.cbChooseMove, 4, std::nullopt },
    };
    std::uint64_t frames = 0;
    for (const auto& [controller, cursor, expected] : cases) {
        // An empty battler takes index 0, so PIDGEY is battler 1. Controller, cursor and record
        // must then all be read at index 1.
        auto memory = battleMemory(2, { 0, controller, 0, 0 }, { {}, pidgey });
        // Both cursors get the same value, which leaves the controller alone to decide whether an
        // action or a move is named.
        memory.put(menus.actionCursor + 1, { cursor }).put(menus.moveCursor + 1, { cursor });
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->battleMenuState(menus), expected) << int(cursor);
    }

    // Bonus 3 in slot 1 raises a 10 PP move to 16.
    auto boosted = pidgey;
    // Each bonus step adds a fifth of the base: 10 + 3 * 2 = 16. The current PP stays at 20 and is
    // reported as it stands, even above the maximum.
    boosted.moves[1] = 33;
    auto memory = battleMemory(2, { 0, menus.cbChooseMove, 0, 0 }, { {}, boosted });
    memory.put(menus.moveCursor + 1, { 1 });
    memory.sequence = ++frames;
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->battleMenuState(menus),
        (MenuState { "battleMove", "move-1-33-20", "TACKLE. NORMAL. 20 of 16 PP" }));
    // A table address of 0 means there is no move table. Type and PP are then left out, while the
    // name and the id remain.
    auto noMoveTable = menus;
    noMoveTable.battleMoves = 0;
    EXPECT_EQ(reader->battleMenuState(noMoveTable), (MenuState { "battleMove", "move-1-33-20", "TACKLE" }));
}

TEST(GameTextBattle, GivesTheLevelOfTheBattlerAMessageIntroduces)
{
    const auto reader = battleReader();
    ASSERT_TRUE(reader);
    struct Case {
        const char* message;
        std::vector<Battler> battlers;
        std::optional<int> level;
    };
    // The wording picks the side when two battlers share a name: "Go!" takes BLAZE at index 2 over
    // index 1, and "Foe sent out" takes index 1 over index 0. The one-letter name A is not
    // matched, levels 0 and 101 are out of range, and a question about SPARKY introduces nobody.
    const Case cases[] {
        { "Wild WINGS appeared!", { { "RED", 9 }, { "WINGS", 3 } }, 3 },
        { "Wild WINGS appeared!", { { "WINGS", 8 }, { "PIDGEY", 3 } }, 8 },
        { "Go! BLAZE!", { { "X", 1 }, { "BLAZE", 4 }, { "BLAZE", 6 } }, 6 },
        { "Foe sent out BLAZE!", { { "BLAZE", 4 }, { "BLAZE", 6 } }, 6 },
        { "Wild A appeared!", { { "A", 4 }, { "A", 6 } }, std::nullopt },
        { "Wild WINGS appeared!", { { "WINGS", 0 }, { "WINGS", 101 } }, std::nullopt },
        { "What will SPARKY do?", { { "SPARKY", 7 }, { "SPARKY", 7 } }, std::nullopt },
    };
    std::uint64_t frames = 0;
    for (const auto& [message, battlers, level] : cases) {
        auto memory = battleMemory(int(battlers.size()), {}, battlers);
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->battlerLevel(message), level) << message << " " << battlers.size();
    }
}

TEST(GameTextBattle, KnowsABattlersNameplate)
{
    const auto reader = battleReader();
    ASSERT_TRUE(reader);
    // Before the first frame there are no battlers to compare with.
    EXPECT_FALSE(reader->isBattlerNameplate("WINGS"));
    ASSERT_TRUE(reader->update(battleMemory(2, {}, { { "RED", 9 }, { "WINGS", 3 } }).frame()));
    // Case and punctuation do not matter, but the whole name has to match, so "WING" is not WINGS.
    // Text without letters is no nameplate.
    const std::pair<const char*, bool> cases[] { { "Wings", true }, { "WINGS!", true }, { "RED", true },
        { "WING", false }, { "", false }, { "?!", false } };
    for (const auto& [text, nameplate] : cases)
        EXPECT_EQ(reader->isBattlerNameplate(text), nameplate) << text;
}

TEST(GameTextNames, LooksNamesUpInTheRomTables)
{
    const auto reader = battleReader();
    ASSERT_TRUE(reader);
    const auto& menus = fireRedMenus();
    // 399 is the last move with a name and 400 is past the table. 0 stands for no move, and 34 is
    // in range but has no name written.
    const std::tuple<std::int64_t, std::optional<std::string>> moves[] { { 33, "TACKLE" }, { 399, "LAST" },
        { 400, std::nullopt }, { 0, std::nullopt }, { 34, std::nullopt } };
    for (const auto& [id, name] : moves)
        EXPECT_EQ(reader->moveNameForDisplay(id), name) << id;
    // Species 3 shows that the two lookups are independent: it has a name although its national
    // number is rejected. speciesCount itself is already out of range.
    const std::tuple<std::int64_t, std::optional<std::string>, std::optional<std::int64_t>> species[] {
        { 1, "BULBASAUR", 1 }, { 3, "VENUSAUR", std::nullopt }, { 0, std::nullopt, std::nullopt },
        { menus.speciesCount, std::nullopt, std::nullopt }
    };
    for (const auto& [id, name, national] : species) {
        EXPECT_EQ(reader->speciesNameForDisplay(id), name) << id;
        EXPECT_EQ(reader->nationalDexNumber(menus, id), national) << id;
    }
    EXPECT_EQ(reader->nationalDexNumber(menus, 2), 2);
    const std::tuple<std::int64_t, std::optional<std::string>> items[] { { 13, "POTION" },
        { 0, std::nullopt }, { 1000, std::nullopt }, { 14, std::nullopt } };
    for (const auto& [id, name] : items)
        EXPECT_EQ(reader->itemNameForDisplay(id), name) << id;
    // The raw name is the whole 14-byte field, not just the six letters of POTION.
    EXPECT_EQ(reader->itemNameBytes(menus, 13)->size(), 14U);
}

TEST(GameTextNames, AReaderWithoutMenusNamesNothing)
{
    // Ruby's reader is made, but it has no menu layout, and without one the lookups answer with
    // nothing instead of failing.
    const auto reader = std::move(TextCartridge("AXVE", 0).make().reader);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->moveNameForDisplay(33), std::nullopt);
    EXPECT_EQ(reader->speciesNameForDisplay(1), std::nullopt);
    EXPECT_EQ(reader->itemNameForDisplay(13), std::nullopt);
    EXPECT_FALSE(reader->isBattleMoveMenuOpen());
    EXPECT_FALSE(reader->isBattlerNameplate("WINGS"));
    EXPECT_EQ(reader->battlerLevel("Wild WINGS appeared!"), std::nullopt);
}

} // namespace
} // namespace prylfeatures
