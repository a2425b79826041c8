#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/KeyScript.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"
#include "ScriptedGameMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace prylfeatures::savedrivertest {

// A game standing idle in the overworld, built from a profile's symbols, whose start menu and save dialog
// answer key scripts as the game does: START opens the menu (built over one frame), UP and DOWN move the
// cursor, A on SAVE starts the dialog, which prints a message, asks to save (and to overwrite an existing
// save), writes flash, shows its result and closes, with the save counter one higher. The native direct
// save's pseudo-key writes the save at once. A profile with a grid start menu shows its own menu screen
// instead: arrows move a cursor over a grid of items, and A on SAVE closes the screen and starts the
// same dialogue in the overworld.
class ScriptedSaveGame {
public:
    static constexpr std::uint64_t generation = 7;
    static constexpr const char* lineage = "12ab007f";
    static constexpr std::uint8_t playerSprite = 3;
    static constexpr std::uint32_t initialCounter = 41;

    enum class Phase {
        overworld,
        menuBuilding,
        menu,
        saveChosen,
        gridClosing,
        gridReturning,
        message,
        askSave,
        overwrite,
        writing,
        result,
        closed
    };

    // Randomised save blocks stand `blockShift` bytes above their bases; constant ones at their bases.
    explicit ScriptedSaveGame(const GameProfile& gameProfile, std::uint32_t blockShift = 0x20)
        : profile(gameProfile)
        , symbols(gameProfile)
        , shift(gameProfile.saveBlocks.block1.canBe(gameProfile.saveBlocks.block1.block() + blockShift)
                  ? blockShift
                  : 0)
        , block1(gameProfile.saveBlocks.block1.block() + shift)
        , block2(gameProfile.saveBlocks.block2.block() + shift)
    {
        const auto& p = profile;
        memory.word(*p.saveBlocks.block1.pointer(), block1);
        memory.word(*p.saveBlocks.block2.pointer(), block2);
        if (auto storage = p.autoSave.progress.pokemonStorage.pointer())
            memory.word(*storage, p.autoSave.progress.pokemonStorage.block() + shift);
        memory.bytes(block2 + p.saveBlocks.trainerId, { 0x12, 0xAB, 0x00, 0x7F });
        memory.bytes(block1 + 4, { 0, 9 });
        memory.word(p.main.callback2(), p.main.overworldCB2);
        memory.word(p.main.vblankCounter2(), 0x1234);
        memory.byte(p.idle.scriptContextStatus, 2);
        memory.byte(p.world.playerAvatar + 4, playerSprite);
        memory.byte(p.world.objectEvents, 1);
        memory.byte(
            p.world.objectEvents + static_cast<std::uint32_t>(p.world.objectEvent.spriteId), playerSprite);
        showWindow(0xFF);
        memory.half(p.autoSave.saveFileStatus, 1);
        memory.word(p.idle.saveCounter, initialCounter);
        memory.byte(p.party.count, 2);
        for (std::uint32_t i = 0; i < 200; ++i)
            memory.byte(p.party.party + i, static_cast<std::uint8_t>(i * 7 + 1));
        setMenuOrder({ 0, 1, 2, 3, p.autoSave.saveAction, 6 }, 0);
    }

    // The hack's own grid start menu, for a profile that describes its start menu so.
    const profile::AutoSaveLayout::HackMenu* grid() const
    {
        return std::get_if<profile::AutoSaveLayout::HackMenu>(&profile.autoSave.menuOpen.value);
    }
    // Where a grid menu keeps its cursor and items.
    static constexpr std::uint32_t gridState = 0x0203E000;
    static constexpr int gridSlot = 0;
    std::uint32_t windowAddress() const
    {
        return std::get<profile::AutoSaveLayout::MenuOpen::WindowId>(profile.autoSave.menuOpen.value).address;
    }
    std::uint32_t noSaveFlagByte() const
    {
        const std::int64_t flag = profile.autoSave.menuGuards && profile.autoSave.menuGuards->noSaveFlag
            ? *profile.autoSave.menuGuards->noSaveFlag
            : 2048;
        return block1 + profile.saveBlocks.flags + static_cast<std::uint32_t>(flag / 8);
    }
    // The grid's items, row by row, and its cursor cell.
    void setGrid(const std::vector<std::uint8_t>& items, std::uint8_t cursor)
    {
        gridItems = items;
        menuCursor = cursor;
    }
    void setMenuOrder(const std::vector<std::uint8_t>& order, std::uint8_t cursor)
    {
        menuOrder = order;
        menuCursor = cursor;
    }
    void setTask(int slot, std::uint32_t function, std::uint16_t data0)
    {
        const std::uint32_t task = profile.world.tasks + static_cast<std::uint32_t>(slot) * 40;
        memory.word(task, function);
        memory.byte(task + 4, function == 0 ? 0 : 1);
        memory.half(task + 8, data0);
    }

    bool guardsHold(const std::vector<prylcore::RAMExpectation>& guards)
    {
        return std::all_of(guards.begin(), guards.end(), [&](const prylcore::RAMExpectation& guard) {
            for (std::size_t i = 0; i < guard.bytes().size(); ++i)
                if (memory.read(guard.address() + static_cast<std::uint32_t>(i)) != guard.bytes()[i])
                    return false;
            return true;
        });
    }

    // Runs one key script: the game reacts to its one pressed key, moves on by one phase where it waits
    // for nothing, and the frame sequence advances by the script's frames.
    void play(const prylcore::KeyScript& script)
    {
        prylcore::GBAKeys pressed;
        for (const auto& step : script.steps())
            pressed |= step.keys();
        play(pressed, script.totalFrames());
    }
    // The game runs `frames` frames in which `pressed` went down.
    void play(prylcore::GBAKeys pressed, std::uint64_t frames)
    {
        framesInPhase += frames;
        const Phase before = phase;
        const bool settling
            = (phase == Phase::menuBuilding || phase == Phase::saveChosen || phase == Phase::gridClosing
                  || phase == Phase::gridReturning || phase == Phase::writing || phase == Phase::result)
            && framesInPhase < settleFrames;
        if (!settling)
            react(pressed);
        if (phase != before)
            framesInPhase = 0;
        sequence += frames;
    }

    // The cartridge holds no save yet: a new game's overworld with an empty party, before its first save.
    void beginNewGame()
    {
        memory.half(profile.autoSave.saveFileStatus, 0);
        memory.byte(profile.autoSave.differentSaveFile, 1);
        memory.word(profile.idle.saveCounter, 0);
        memory.byte(profile.party.count, 0);
        memory.bytes(profile.party.party, std::vector<std::uint8_t>(600, 0));
        existingSave = false;
        newGame = true;
    }

    const GameProfile& profile;
    GameSaveSymbols symbols;
    std::uint32_t shift;
    std::uint32_t block1;
    std::uint32_t block2;
    ScriptedGameMemory memory;
    std::uint64_t sequence = 1000;
    Phase phase = Phase::overworld;
    std::vector<std::uint8_t> menuOrder;
    std::vector<std::uint8_t> gridItems;
    std::uint8_t menuCursor = 0;
    bool existingSave = true;
    bool newGame = false;
    // The frames a phase that waits for no key lasts at least; 0 moves it on at the next script.
    std::uint64_t settleFrames = 0;
    std::uint64_t framesInPhase = 0;
    std::uint8_t yesNoStart = 1;
    // Faults of a game that does not answer as expected.
    bool ignoresStart = false;
    bool cursorStuck = false;
    bool answerIgnored = false;
    bool flashNeverEnds = false;
    bool reportsError = false;

private:
    using Keys = prylcore::GBAKeys;

    std::uint32_t firstStep(bool (*wanted)(const ScriptedSaveGame&, std::uint32_t)) const
    {
        for (auto step : symbols.dialogueStages)
            if (wanted(*this, step))
                return step;
        return 0;
    }
    void showWindow(std::uint8_t window)
    {
        if (!grid())
            memory.byte(windowAddress(), window);
    }
    void writeGrid()
    {
        memory.word(grid()->statePointer, gridState);
        memory.byte(gridState + grid()->cursorOffset, menuCursor);
        memory.bytes(gridState + grid()->itemsOffset, gridItems);
    }
    // The grid's cursor after one arrow: rows of `columns` cells, no wrapping.
    void moveInGrid(Keys pressed)
    {
        const int columns = static_cast<int>(grid()->columns);
        const int cells = static_cast<int>(gridItems.size());
        int cursor = menuCursor;
        if (pressed == Keys::up && cursor >= columns)
            cursor -= columns;
        if (pressed == Keys::down && cursor + columns < cells)
            cursor += columns;
        if (pressed == Keys::left && cursor % columns > 0)
            --cursor;
        if (pressed == Keys::right && cursor % columns < columns - 1 && cursor + 1 < cells)
            ++cursor;
        if (!cursorStuck)
            menuCursor = static_cast<std::uint8_t>(cursor);
        writeGrid();
    }
    // The grid menu's phases: START opens its screen, arrows move the cursor, A on SAVE closes the screen
    // and starts the save dialogue in the overworld. False for the phases the dialogue shares.
    bool reactInGrid(Keys pressed)
    {
        const auto& menu = *grid();
        switch (phase) {
        case Phase::overworld:
            if (pressed == Keys::start && !ignoresStart) {
                memory.byte(profile.idle.lockFieldControls, 1);
                memory.word(profile.main.callback2(), *menu.callbacks.begin());
                phase = Phase::menuBuilding;
            }
            return true;
        case Phase::menuBuilding:
            setTask(gridSlot, menu.task, 0);
            writeGrid();
            phase = Phase::menu;
            return true;
        case Phase::menu:
            moveInGrid(pressed);
            if (pressed == Keys::a && gridItems[menuCursor] == menu.saveItem) {
                setTask(gridSlot, menu.saveTask, 0);
                phase = Phase::saveChosen;
            }
            return true;
        case Phase::saveChosen:
            setTask(gridSlot, 0, 0);
            memory.word(profile.main.callback2(), menu.closeCallback);
            phase = Phase::gridClosing;
            return true;
        case Phase::gridClosing:
            memory.word(profile.main.callback2(), menu.returnCallback);
            phase = Phase::gridReturning;
            return true;
        case Phase::gridReturning:
            memory.word(profile.main.callback2(), profile.main.overworldCB2);
            setTask(gridSlot, menu.saveDialogTask, 0);
            startDialogue();
            return true;
        default:
            return false;
        }
    }
    void startDialogue()
    {
        showStep(firstStep([](const ScriptedSaveGame& game, std::uint32_t step) {
            const auto& d = game.profile.autoSave.saveDialog;
            return step != d.askSaveAnswer && step != d.overwriteAnswer && step != d.replaceWarningPrinting
                && !game.symbols.writingOrResultStages.contains(step)
                && !game.symbols.errorStages.contains(step);
        }));
        memory.bytes(profile.autoSave.saveDialog.messagePrinter + 27, { 1, 1 });
        phase = Phase::message;
    }
    void showStep(std::uint32_t step) { memory.word(profile.autoSave.saveDialog.dialogStep, step); }
    void writeMenu()
    {
        memory.byte(profile.autoSave.cursor, menuCursor);
        memory.byte(profile.autoSave.count, static_cast<std::uint8_t>(menuOrder.size()));
        memory.bytes(profile.autoSave.order, menuOrder);
    }

    // The save written: one more on the counter; a new game's first save also marks the save present.
    void recordSave()
    {
        memory.word(profile.idle.saveCounter, newGame ? 1 : initialCounter + 1);
        if (newGame) {
            memory.half(profile.autoSave.saveFileStatus, 1);
            memory.byte(profile.autoSave.differentSaveFile, 0);
        }
    }

    void react(Keys pressed)
    {
        if (grid() && reactInGrid(pressed))
            return;
        const auto& dialog = profile.autoSave.saveDialog;
        switch (phase) {
        case Phase::overworld:
            if (pressed == Keys::quorDirectSave) {
                recordSave();
                phase = Phase::closed;
            }
            if (pressed == Keys::start && !ignoresStart) {
                showWindow(0);
                memory.byte(profile.idle.lockFieldControls, 1);
                setTask(0, symbols.buildTask, 0);
                phase = Phase::menuBuilding;
            }
            return;
        case Phase::menuBuilding:
            setTask(0, symbols.inputTask, 1);
            memory.word(dialog.startMenuCallback, symbols.menuInput);
            writeMenu();
            phase = Phase::menu;
            return;
        case Phase::menu:
            if (pressed == Keys::down && menuCursor + 1 < menuOrder.size() && !cursorStuck)
                ++menuCursor;
            if (pressed == Keys::up && menuCursor > 0 && !cursorStuck)
                --menuCursor;
            writeMenu();
            if (pressed == Keys::a && menuOrder[menuCursor] == profile.autoSave.saveAction) {
                memory.word(dialog.startMenuCallback, symbols.saveChosen);
                phase = Phase::saveChosen;
            }
            return;
        case Phase::saveChosen:
            memory.word(dialog.startMenuCallback, dialog.dialogRunning);
            startDialogue();
            return;
        case Phase::gridClosing:
        case Phase::gridReturning:
            return;
        case Phase::message:
            if (pressed == Keys::a) {
                memory.bytes(dialog.messagePrinter + 27, { 0, 0 });
                showStep(dialog.askSaveAnswer);
                memory.byte(dialog.yesNoCursor, yesNoStart);
                phase = Phase::askSave;
            }
            return;
        case Phase::askSave:
        case Phase::overwrite:
            if (pressed == Keys::up)
                memory.byte(dialog.yesNoCursor, 0);
            if (pressed == Keys::a && memory.read(dialog.yesNoCursor) == 0 && !answerIgnored) {
                if (phase == Phase::askSave && existingSave) {
                    showStep(dialog.overwriteAnswer);
                    phase = Phase::overwrite;
                    return;
                }
                showStep(firstStep([](const ScriptedSaveGame& game, std::uint32_t step) {
                    return game.symbols.writingOrResultStages.contains(step)
                        && !game.symbols.resultStages.contains(step);
                }));
                memory.half(profile.idle.flashRemaining, 0x1000);
                phase = Phase::writing;
            }
            return;
        case Phase::writing:
            if (flashNeverEnds)
                return;
            if (reportsError) {
                memory.half(profile.idle.flashRemaining, 0);
                showStep(*symbols.errorStages.begin());
                return;
            }
            memory.half(profile.idle.flashRemaining, 0);
            recordSave();
            showStep(*symbols.resultStages.begin());
            phase = Phase::result;
            return;
        case Phase::result:
            setTask(0, 0, 0);
            memory.byte(profile.idle.lockFieldControls, 0);
            showWindow(0xFF);
            memory.word(dialog.startMenuCallback, 0);
            showStep(0);
            phase = Phase::closed;
            return;
        case Phase::closed:
            return;
        }
    }
};

} // namespace prylfeatures::savedrivertest
