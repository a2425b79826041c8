#pragma once

#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {

using MemoryChange = std::function<void(TextMemory&)>;

inline const MenuLayout& fireRedMenuLayout()
{
    return GameTextReader::menuLayouts().at("BPRE");
}

// The save blocks of the FireRed frames: the player RED, the badge flags and the Pokédex flags.
inline constexpr std::uint32_t saveBlock1Address = 0x0202552C;
inline constexpr std::uint32_t saveBlock2Address = 0x02024588;

// A FireRed cartridge with the texts the menu screens print: species 1 to 3 (national numbers 1, 2 and
// 387), the moves TACKLE (33) and EMBER (52), the items POTION (13, with a description), ANTIDOTE (14) and
// BICYCLE (360), the option names and the naming keyboard.
inline TextCartridge menuCartridge()
{
    const auto& menus = fireRedMenuLayout();
    // Large enough for the Pokédex entries.
    auto cartridge = TextCartridge("BPRE", 0, 0x800000);
    cartridge.withNames("BPRE");
    cartridge.put(menus.moveNames + 33 * 13, cartridgeText("TACKLE"));
    cartridge.put(menus.moveNames + 52 * 13, cartridgeText("EMBER"));
    cartridge.put(menus.speciesToNationalDex, { 1, 0, 2, 0, 0x83, 0x01 });
    auto text = [&, next = std::uint32_t(0x08300000)](std::string_view value) mutable {
        const auto address = next;
        cartridge.put(address, cartridgeText(value));
        next += 0x100;
        return address;
    };
    const std::tuple<std::uint32_t, const char*, std::uint8_t> items[] { { 13, "POTION", 0 },
        { 14, "ANTIDOTE", 0 }, { 360, "BICYCLE", 1 } };
    for (const auto& [item, name, important] : items) {
        const auto record = menus.items + item * 44;
        cartridge.put(record, cartridgeText(name));
        cartridge.put(record + 24, { important });
    }
    cartridge.putWord(menus.items + 13 * 44 + 20, text("RESTORES 20 HP."));
    const char* options[] { "TEXT SPEED", "BATTLE SCENE", "BATTLE STYLE", "SOUND", "BUTTON MODE", "FRAME",
        "CANCEL" };
    for (std::uint32_t row = 0; row < 7; ++row)
        cartridge.putWord(menus.optionMenuNames + 4 * row, text(options[row]));
    cartridge.putWord(*menus.optionValueTables[0] + 4, text("MID"));
    cartridge.put(menus.pageToKeyboardId, { 1, 0, 2 });
    cartridge.put(menus.pageColumnCounts, { 6, 8, 6 });
    cartridge.put(menus.keyboardChars + 32, { 0xBB, 0xAB });
    return cartridge;
}

// A reader of the menu cartridge and frames one after another, each the base memory with a change.
struct MenuScreens {
    std::unique_ptr<GameTextReader> reader = std::move(menuCartridge().make().reader);
    TextMemory base;
    std::uint64_t frames = 0;

    MenuScreens()
    {
        const auto& menus = fireRedMenuLayout();
        base.putWord(menus.saveBlock1Pointer, saveBlock1Address)
            .putWord(menus.saveBlock2Pointer, saveBlock2Address);
        base.put(saveBlock2Address, cartridgeText("RED"));
    }

    void show(const MemoryChange& change)
    {
        auto memory = base;
        change(memory);
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
    }

    struct Case {
        const char* story;
        MemoryChange change;
        std::optional<MenuState> expected;
    };

    void expectStates(const std::function<std::optional<MenuState>(const GameTextReader&)>& screen,
        std::initializer_list<Case> cases)
    {
        ASSERT_TRUE(reader);
        for (const auto& [story, change, expected] : cases) {
            show(change);
            EXPECT_EQ(screen(*reader), expected) << story;
        }
    }
};

inline MemoryChange changes(std::initializer_list<MemoryChange> all)
{
    return [list = std::vector(all)](TextMemory& memory) {
        for (const auto& change : list)
            change(memory);
    };
}

// A Pokémon record: nickname, level, HP and maximum HP, then the other stats in record order.
inline MemoryChange monRecord(std::uint32_t address, std::string_view name, std::uint8_t level = 0,
    std::initializer_list<std::uint16_t> stats = {})
{
    return [=, stats = std::vector(stats)](TextMemory& memory) {
        memory.put(address + 8, cartridgeText(name)).put(address + 84, { level });
        for (std::uint32_t index = 0; index < stats.size(); ++index)
            memory.putHalf(address + 86 + 2 * index, stats[index]);
    };
}

// A list menu run by task `taskId` over items at `items`, the cursor on `row`.
inline MemoryChange listMenu(int taskId, std::uint32_t items, std::uint16_t row, std::uint16_t total)
{
    return [=](TextMemory& memory) {
        const auto task = fireRedMenuLayout().tasks + 40 * std::uint32_t(taskId);
        memory.put(task + 4, { 1 })
            .putWord(task + 8, items)
            .putHalf(task + 20, total)
            .putHalf(task + 32, row);
    };
}

} // namespace prylfeatures
