/*
 * Plays a naming screen against a GameManagedIntroDriver, so that a test can follow the keys the
 * driver chooses and the name they produce. The page, cursor and typed text live in scripted
 * memory: ask shows the driver a snapshot of it, press applies the answer to it, and typeName
 * repeats the two until OK. The screen has to be opened before it is asked or pressed. The
 * constructor with its own memory does this itself; with shared memory the caller calls open, once
 * the save block pointers are in place.
 */
#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "ScriptedGameMemory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace prylfeatures::savedrivertest {

// A naming screen as the game runs it, from a profile's symbols: SELECT turns the page, the arrows move
// the cursor one square, START jumps to OK, A types the character under the cursor or, on OK, finishes.
struct ScriptedNamingScreen {
    static constexpr std::uint32_t defaultRecord = 0x02010000;
    static constexpr std::uint8_t cursorSprite = 5;
    // ask names this slot to the driver and taskBytes puts the task there, so both have to use the
    // same number.
    static constexpr int inputSlot = 2;

    // A screen on memory of its own, open for the template `kind`, save blocks at their bases.
    explicit ScriptedNamingScreen(const GameProfile& gameProfile, std::uint8_t kind = 0)
        : profile(gameProfile)
        , intro(gameProfile.managedIntro)
        , owned(std::make_unique<ScriptedGameMemory>())
        , memory(*owned)
    {
        // Both pointers go in before open, which follows one of them to find where the finished
        // name belongs.
        memory.word(*profile.saveBlocks.block1.pointer(), profile.saveBlocks.block1.block());
        memory.word(*profile.saveBlocks.block2.pointer(), profile.saveBlocks.block2.block());
        open(kind, defaultRecord);
    }
    // A screen of a larger model's game, opened when its introduction asks for a name.
    ScriptedNamingScreen(const GameProfile& gameProfile, ScriptedGameMemory& shared)
        : profile(gameProfile)
        , intro(gameProfile.managedIntro)
        , memory(shared)
    {
    }
    void open(std::uint8_t kind, std::uint32_t at)
    {
        // Set first, because the writes below are offsets from it.
        record = at;
        memory.word(intro ? intro->namingOwner : 0x0203998C, record);
        memory.byte(record + 0x1E2C, kind);
        memory.word(record + 0x1E30, destination(kind));
        memory.word(record + 0x1E3C, returnCallback());
        // Room for seven characters and a terminator: with 0xFF everywhere, the text is terminated
        // after each typed character.
        memory.bytes(record + 0x1800, std::vector<std::uint8_t>(8, 0xFF));
        memory.byte(record + 0x1E10, 2);
        // The screen opens on page 1, so SELECT leads to page 2, then 0, then back to 1.
        memory.byte(record + 0x1E22, 1);
        memory.byte(record + 0x1E23, cursorSprite);
        text.clear();
        cursor(0, 0);
        finished = false;
    }
    void cursor(std::uint16_t column, std::uint16_t row)
    {
        // A sprite takes 68 bytes, so sprite 5 starts at 340 and its column and row are the
        // halfwords at 386 and 388.
        memory.half(profile.world.sprites + cursorSprite * 68 + 46, column);
        memory.half(profile.world.sprites + cursorSprite * 68 + 48, row);
    }
    std::uint8_t page() { return memory.read(record + 0x1E22); }
    std::uint16_t column() { return halfAt(profile.world.sprites + cursorSprite * 68 + 46); }
    std::uint16_t row() { return halfAt(profile.world.sprites + cursorSprite * 68 + 48); }
    // The buttons stand just right of the characters, which leaves columns 0 to 5 for characters
    // on page 0 and 0 to 7 on the other pages.
    std::uint16_t buttonColumn() { return page() == 0 ? 6 : 8; }
    std::uint16_t halfAt(std::uint32_t at)
    {
        return static_cast<std::uint16_t>(memory.read(at) | memory.read(at + 1) << 8);
    }
    // The player's name field at the start of save block 2, the rival's inside save block 1.
    std::uint32_t destination(std::uint8_t kind)
    {
        // Follows the pointer in memory instead of using the profile's base address, so a save
        // block that stands shifted is still found. open stores the result in the record, so a
        // block moved later is not followed.
        const auto blockAt = [&](std::uint32_t pointer) {
            return static_cast<std::uint32_t>(halfAt(pointer) | halfAt(pointer + 2) << 16);
        };
        return kind == 4 ? blockAt(*profile.saveBlocks.block1.pointer()) + 0x3A4C
                         : blockAt(*profile.saveBlocks.block2.pointer());
    }
    // The callback the screen hands back to when the name is done.
    std::uint32_t returnCallback() const
    {
        if (intro)
            return intro->namingReturn;
        return profile.sha1 == GameProfile::redux().sha1 ? ReduxIntroSymbols::namingReturn : 0x08130C65;
    }
    // The input task as the game's task table holds it, in `slot`.
    void runInputTask(int slot)
    {
        const std::uint32_t at = profile.world.tasks + static_cast<std::uint32_t>(slot) * 40;
        memory.word(at, intro ? intro->namingInputTask : 0x0809F26D);
        memory.byte(at + 4, 1);
        memory.half(at + 8, inputData);
    }

    // A whole task table of 16 tasks of 40 bytes, empty but for the input task at byte 80. It is
    // built here and not read from memory, so ask works without runInputTask.
    std::vector<std::uint8_t> taskBytes()
    {
        std::vector<std::uint8_t> bytes(640, 0);
        const std::uint32_t task = intro ? intro->namingInputTask : 0x0809F26D;
        const std::size_t at = inputSlot * 40;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(task >> (8 * i));
        bytes[at + 4] = 1;
        bytes[at + 8] = inputData;
        return bytes;
    }
    prylcore::GBAKeys ask(GameManagedIntroDriver& driver)
    {
        // Taken anew for each question, so the driver sees the effect of the last key.
        const auto snapshot = memory.snapshot();
        ManagedIntroReads reads(snapshot);
        return driver.namingInput(reads, { 0, inputSlot }, taskBytes(), intro);
    }
    void type(std::uint8_t character)
    {
        // The old length is the index of the new character, so this write comes before text grows.
        memory.byte(record + 0x1800 + static_cast<std::uint32_t>(text.size()), character);
        text.push_back(character);
    }
    void press(prylcore::GBAKeys key)
    {
        if (key == prylcore::GBAKeys::select) {
            memory.byte(record + 0x1E22, static_cast<std::uint8_t>((page() + 1) % 3));
            // The page has already changed here, so the limit is the new page's: from column 8 on
            // page 2 the cursor lands on column 6 of page 0.
            cursor(std::min(column(), buttonColumn()), row());
        } else if (key == prylcore::GBAKeys::left && column() > 0) {
            cursor(column() - 1, row());
        } else if (key == prylcore::GBAKeys::right && column() < buttonColumn()) {
            cursor(column() + 1, row());
        } else if (key == prylcore::GBAKeys::up && row() > 0) {
            cursor(column(), row() - 1);
        } else if (key == prylcore::GBAKeys::down && row() < 3) {
            cursor(column(), row() + 1);
        } else if (key == prylcore::GBAKeys::start) {
            cursor(buttonColumn(), 2);
        } else if (key == prylcore::GBAKeys::a) {
            if (column() == buttonColumn()) {
                // Only row 2 of the button column is OK; A on its other rows neither types nor
                // finishes.
                finished = row() == 2;
                if (finished) {
                    // The terminator goes on a copy, so text keeps just the typed characters.
                    auto name = text;
                    name.push_back(0xFF);
                    memory.bytes(memory.readWord(record + 0x1E30), name);
                }
                return;
            }
            // Looks the character up backwards, by trying each byte's square against the cursor.
            // 0xFF is left out as the terminator, and an eighth character is ignored.
            for (int byte = 0; byte < 0xFF; ++byte) {
                const auto square = ManagedIntroSymbols::keyboard(static_cast<std::uint8_t>(byte));
                if (square && *square == KeyboardSquare { page(), column(), row() } && text.size() < 7)
                    type(static_cast<std::uint8_t>(byte));
            }
        }
    }
    // Types until OK, returning the pages shown while each character was typed.
    std::vector<std::uint8_t> typeName(GameManagedIntroDriver& driver)
    {
        std::vector<std::uint8_t> pages;
        // The limit ends the loop when the driver never reaches OK; the check after it then fails
        // the test.
        for (int i = 0; i < 300 && !finished; ++i) {
            const auto key = ask(driver);
            EXPECT_FALSE(key.isEmpty());
            if (key == prylcore::GBAKeys::a && column() != buttonColumn())
                pages.push_back(page());
            press(key);
        }
        EXPECT_TRUE(finished);
        return pages;
    }

    const GameProfile& profile;
    std::optional<GameProfile::ManagedIntro> intro;
    // Declared before memory, which is bound to it during construction. It stays null when the
    // memory is shared.
    std::unique_ptr<ScriptedGameMemory> owned;
    ScriptedGameMemory& memory;
    std::uint32_t record = defaultRecord;
    std::vector<std::uint8_t> text;
    std::uint8_t inputData = 1;
    bool finished = false;
};

} // namespace prylfeatures::savedrivertest
