/*
 * Opens a grid-shaped start menu from the overworld, walks its cursor to the save entry and
 * answers the save dialogue that follows. Each call to nextHackMenu first checks that the game is
 * still in the world the driver was built for, then uses `stage` to choose one short key script,
 * which goes out with the memory reads as its guards. The stages run from start through opening,
 * navigating and dialogue to awaitingEvidence, and `hackMenuSince` times the waits between them.
 * gridDialogue handles the questions, while hackMenuClosed tells a retreat when nothing is left to
 * close.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/HackMenuGrid.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"

namespace prylfeatures {
namespace {

using GridKeys = prylcore::GBAKeys;

constexpr std::uint32_t gridScriptMaximum = 30;
// These three limits are inclusive and count from `hackMenuSince`, which is set when START is sent
// and again when A is pressed on the save entry.
constexpr std::uint64_t gridOpeningFrames = 119;
constexpr std::uint64_t gridMenuFrames = 239;
constexpr std::uint64_t gridDialogueFrames = 299;
// Counts key presses, not cursor moves, so a press the menu ignores also uses one up.
constexpr int gridNavigationLimit = 20;
// Exclusive upper bound for the menu's state pointer; it lies 0x100 bytes below the end of
// external work RAM at 0x02040000.
constexpr std::uint32_t gridStateEnd = 0x0203FF00;

// How many active tasks run the hack menu's own task, its save task and the save dialogue's task.
struct GridMenuTasks {
    // Counts rather than flags, so that two tasks running the same function can be told from one.
    int menu = 0;
    int save = 0;
    int dialogue = 0;

    GridMenuTasks(
        SaveGuardReads& reads, const GameProfile& profile, const profile::AutoSaveLayout::HackMenu& grid)
    {
        // 640 bytes are 16 task entries of 40 bytes: the function address is the word at offset 0
        // and the active flag is the byte at offset 4.
        const auto bytes = reads.bytes(profile.world.tasks, 640);
        for (std::size_t at = 0; at < bytes.size(); at += 40) {
            // An inactive entry must not count, even if its function word matches.
            if (bytes[at + 4] == 0)
                continue;
            const std::uint32_t function = wordAt(bytes, at);
            menu += function == grid.task ? 1 : 0;
            save += function == grid.saveTask ? 1 : 0;
            dialogue += function == grid.saveDialogTask ? 1 : 0;
        }
    }
};

} // namespace

FireRedAutoSaveAction FireRedAutoSaveDriver::nextHackMenu(const profile::AutoSaveLayout::HackMenu& grid,
    const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    SaveGuardReads reads(memory);
    if (stage == Stage::start)
        requireInitialGuards(reads);
    const std::uint32_t callback = reads.word(profile.main.callback2());
    require((reads.byte(profile.main.inBattleByte) & 2) == 0, DriverCase::unsafeWorld);
    const auto pointer1 = profile.saveBlocks.block1.pointer();
    const auto pointer2 = profile.saveBlocks.block2.pointer();
    require(pointer1 && pointer2, DriverCase::unsafeWorld);
    // Later reads add offsets to `block1` and `block2`, so if the game has moved its save blocks
    // those addresses no longer point at the save data and the drive stops.
    require(reads.word(*pointer1) == block1 && reads.word(*pointer2) == block2, DriverCase::unsafeWorld);
    require(reads.bytes(block1 + profile::SaveBlocks::location, 2) == map, DriverCase::unsafeWorld);
    require(saveworld::lineageAt(reads, profile, block2) == identity.lineage, DriverCase::unsafeWorld);
    require(!saveworld::noSaveFlagSet(reads, profile, block1), DriverCase::unsafeWorld);
    require(saveworld::frlgScreensClear(reads, profile), DriverCase::unsafeWorld);
    requireSavedState(reads, frameSequence, stage == Stage::dialogue || stage == Stage::awaitingEvidence);
    // Read only to guard: the input holds for the frame it was decided on.
    reads.word(profile.main.vblankCounter2());
    const std::uint8_t locked = reads.byte(profile.idle.lockFieldControls);
    const std::uint16_t flash = reads.half(profile.idle.flashRemaining);
    const GridMenuTasks tasks(reads, profile, grid);

    const ScriptPlan wait { { GridKeys {}, 1 } };
    // The eight empty frames release the key, so the next press registers as a new one; a press
    // takes 14 frames in all.
    const auto pressed = [](GridKeys key) { return ScriptPlan { { key, 6 }, { GridKeys {}, 8 } }; };
    const std::uint64_t since = frameSequence - hackMenuSince;
    ScriptPlan plan;
    switch (stage) {
    case Stage::awaitingEvidence:
    case Stage::failed:
        throw FireRedAutoSaveError(DriverCase::retired);
    case Stage::start:
        // START is sent only from a completely idle overworld: no lock, flash write, running
        // script, fade, message box or leftover menu task.
        require(callback == profile.main.overworldCB2 && locked == 0 && flash == 0
                && reads.byte(profile.idle.scriptContextStatus) == 2
                && (reads.byte(profile.world.paletteFadeActive) & 0x80) == 0
                && reads.byte(profile.world.fieldMessageBox) == 0 && tasks.menu == 0 && tasks.save == 0
                && tasks.dialogue == 0,
            DriverCase::unsafeWorld);
        stage = Stage::opening;
        // Set before the script is handed out, because retreat does nothing while this is false.
        menuOpened = true;
        hackMenuSince = frameSequence;
        plan = { { GridKeys {}, 1 }, { GridKeys::start, 6 }, { GridKeys {}, 8 } };
        break;
    case Stage::opening:
    case Stage::navigating: {
        require(flash == 0, DriverCase::unknownMenu);
        // The overworld callback may linger for a while after START. Once the cursor has been
        // moved it means that the menu went away, which is an error.
        if (callback == profile.main.overworldCB2) {
            require(stage == Stage::opening && since <= gridOpeningFrames && tasks.menu == 0,
                DriverCase::unknownMenu);
            plan = wait;
            break;
        }
        require(grid.callbacks.contains(callback) && tasks.save == 0 && tasks.dialogue == 0,
            DriverCase::unknownMenu);
        // The menu's callback can be up before its task runs; the cursor is not read until exactly
        // one menu task is active.
        if (tasks.menu != 1) {
            require(since <= gridMenuFrames, DriverCase::unknownMenu);
            plan = wait;
            break;
        }
        const std::uint32_t state = reads.word(grid.statePointer);
        // The pointer is checked for alignment and range before offsets are added to it, so a
        // stale or null value is refused rather than followed.
        require(state % 4 == 0 && state >= 0x02000000 && state < gridStateEnd, DriverCase::unknownMenu);
        const std::uint8_t cursor = reads.byte(state + grid.cursorOffset);
        const auto items = reads.bytes(state + grid.itemsOffset, grid.maxItems);
        const auto slot = HackMenuGrid::saveSlot(items, grid.saveItem);
        require(grid.columns >= 1 && slot && cursor < grid.maxItems, DriverCase::unknownMenu);
        // Restarting the clock here gives the dialogue its full allowance, however long the
        // navigation took.
        if (cursor == *slot) {
            stage = Stage::dialogue;
            hackMenuSince = frameSequence;
            plan = pressed(GridKeys::a);
            break;
        }
        require(++navigationCount <= gridNavigationLimit, DriverCase::unknownMenu);
        stage = Stage::navigating;
        plan = pressed(HackMenuGrid::step(cursor, *slot, static_cast<int>(grid.columns)));
        break;
    }
    case Stage::dialogue:
        if (callback != profile.main.overworldCB2) {
            const bool closing = callback == grid.closeCallback || callback == grid.returnCallback;
            require((closing || grid.callbacks.contains(callback)) && since <= gridDialogueFrames,
                DriverCase::unknownDialogue);
            // While the menu's own callbacks run, either the menu task or the save task is active,
            // never both; the closing callbacks may run with neither.
            require(closing || tasks.menu + tasks.save == 1, DriverCase::unknownDialogue);
            plan = wait;
            break;
        }
        plan = gridDialogue(reads, tasks.dialogue, tasks.menu, locked, flash, since);
        // An empty plan is gridDialogue's sign that the dialogue has ended. It must be caught
        // here, before it could reach scriptInput as a script without steps.
        if (plan.empty()) {
            stage = Stage::awaitingEvidence;
            return AwaitCompletionEvidence {};
        }
        break;
    }
    return scriptInput(reads, frameSequence, plan, gridScriptMaximum);
}

// The overworld callback alone does not prove the menu closed, since the save dialogue runs under
// it too; the lock and all three task counts must be clear as well.
bool FireRedAutoSaveDriver::hackMenuClosed(
    const profile::AutoSaveLayout::HackMenu& grid, SaveGuardReads& reads) const
{
    const GridMenuTasks tasks(reads, profile, grid);
    return reads.word(profile.main.callback2()) == profile.main.overworldCB2
        && reads.byte(profile.idle.lockFieldControls) == 0 && tasks.menu == 0 && tasks.save == 0
        && tasks.dialogue == 0;
}

FireRedAutoSaveDriver::ScriptPlan FireRedAutoSaveDriver::gridDialogue(SaveGuardReads& reads,
    int dialogueTasks, int menuTasks, std::uint8_t locked, std::uint16_t flash, std::uint64_t since)
{
    const auto& dialog = profile.autoSave.saveDialog;
    const ScriptPlan wait { { GridKeys {}, 1 } };
    const std::uint32_t step = reads.word(dialog.dialogStep);
    // No dialogue task means one of two things: it has not started yet, or it has ended.
    // `sawResultStage` decides which, and the frame limit applies only to the first.
    if (dialogueTasks == 0) {
        if (sawResultStage) {
            require(locked == 0, DriverCase::unknownDialogue);
            return {};
        }
        require(since <= gridDialogueFrames, DriverCase::unknownDialogue);
        return wait;
    }
    require(dialogueTasks == 1 && locked != 0 && menuTasks == 0
            && FireRedSaveSymbols::dialogueStages().contains(step) && step != dialog.replaceWarningPrinting,
        DriverCase::unknownDialogue);
    require(!FireRedSaveSymbols::errorStages().contains(step), DriverCase::saveReportedError);
    // Remembered across calls, because the task may be gone by the next call and its step then
    // proves nothing.
    if (FireRedSaveSymbols::resultStages().contains(step))
        sawResultStage = true;
    if (flash != 0 || FireRedSaveSymbols::writingOrResultStages().contains(step))
        return wait;
    const auto printer = reads.bytes(dialog.messagePrinter, 29);
    // While byte 27 is non-zero no question is answered; A goes out for a single frame when byte
    // 28 is 1 to 3, and other values wait.
    if (printer[27] != 0) {
        if (printer[28] >= 1 && printer[28] <= 3)
            return { { GridKeys::a, 1 }, { GridKeys {}, 8 } };
        return wait;
    }
    if (step != dialog.askSaveAnswer && step != dialog.overwriteAnswer)
        return wait;
    // Attempts are counted per step, so the save question and the overwrite question do not use up
    // each other's allowance.
    int& answers = promptAttempts[step];
    require(answers < maximumPromptAttempts, DriverCase::promptDidNotAdvance);
    const std::uint8_t yesNo = reads.byte(dialog.yesNoCursor);
    require(yesNo <= 1, DriverCase::unknownDialogue);
    ++answers;
    // Cursor 0 is confirmed with A. Cursor 1 gets UP first, and A follows on a later call once the
    // cursor reads 0, which costs two attempts.
    return { { yesNo == 0 ? GridKeys::a : GridKeys::up, 6 }, { GridKeys {}, 8 } };
}

} // namespace prylfeatures
