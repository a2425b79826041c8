/*
 * Steers the start-menu save as a state machine with one captured frame per call. The path is
 * next, checkedStep, step and then the direct, grid or plain menu routine; the plain one checks
 * the world, lets cursorRule or dialogueRule choose keys and has scriptInput wrap them with
 * guards. Stages run from start through opening, optionally navigating, and dialogue to
 * awaitingEvidence, while an exception in a step leads to failed. Each script fixes the frame the
 * next call must bring, so calls have to follow the scripts exactly.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveSymbols.hpp"
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"

#include <limits>

namespace prylfeatures {
namespace {

using Keys = prylcore::GBAKeys;
using MenuOpen = profile::AutoSaveLayout::MenuOpen;

constexpr std::uint32_t menuScriptMaximum = 30;
constexpr std::uint64_t openingGraceFrames = 119;
constexpr int maximumNavigation = 20;
constexpr std::size_t taskRecordBytes = 40;
constexpr std::size_t taskCount = 16;

// Runs inside the initialiser of `identity`, the first member, so an unsupported cartridge throws
// before the constructor dereferences the profile lookup for `profile`. Reordering those members
// would break that.
const GameAutoSaveObservation& readyObservation(
    const GameAutoSaveObservation& observation, std::uint64_t ownerFrameSequence)
{
    const auto& sample = observation.sample;
    const auto profile = GameProfile::forROM(sample.identity.romSHA1);
    require(sample.readyToSave() && sample.frameSequence == ownerFrameSequence && profile
            && GameAutoSaveSession::supports(profile->sha1),
        DriverCase::requiresReservedObservation);
    return observation;
}

// The start-menu tasks among the game's 16 tasks: the build tasks and the input tasks, in task order.
struct StartMenuTasks {
    int buildTasks = 0;
    // Holds byte offsets into `bytes`, not task numbers: task 3 is stored as 120.
    std::vector<std::size_t> inputTasks;
    std::vector<std::uint8_t> bytes;

    StartMenuTasks(SaveGuardReads& reads, const GameProfile& profile, const GameSaveSymbols& symbols)
        : bytes(reads.bytes(profile.world.tasks, taskRecordBytes * taskCount))
    {
        for (std::size_t task = 0; task < taskCount; ++task) {
            const std::size_t at = task * taskRecordBytes;
            // A zero at offset 4 excludes the record, so a stale function pointer left in an
            // unused slot is not counted.
            if (bytes[at + 4] == 0)
                continue;
            const std::uint32_t function = wordAt(bytes, at);
            if (function == symbols.buildTask)
                ++buildTasks;
            if (function == symbols.inputTask)
                inputTasks.push_back(at);
        }
    }
    bool none() const { return buildTasks == 0 && inputTasks.empty(); }
    std::size_t total() const { return static_cast<std::size_t>(buildTasks) + inputTasks.size(); }
    // Looks only at the first input task, whose halfword at offset 8 must be 1. Until then busy()
    // holds and the caller waits instead of pressing keys.
    bool inputReady() const { return !inputTasks.empty() && halfAt(bytes, inputTasks.front() + 8) == 1; }
    bool busy() const { return buildTasks > 0 || (!inputTasks.empty() && !inputReady()); }
};

} // namespace

FireRedAutoSaveDriver::FireRedAutoSaveDriver(
    const GameAutoSaveObservation& observation, std::uint64_t ownerFrameSequence)
    : identity(readyObservation(observation, ownerFrameSequence).sample.identity)
    , profile(*GameProfile::forROM(identity.romSHA1))
    , firstSave(observation.firstSave)
    , acknowledgedSave(observation.acknowledgedSave)
    , party(observation.party)
    , initialGuards(observation.ramExpectations)
    , firstSequence(ownerFrameSequence)
    , expectedSequence(ownerFrameSequence)
    , block1(observation.block1)
    , block2(observation.block2)
    , map(observation.map)
{
}

FireRedAutoSaveAction FireRedAutoSaveDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    // This overload serves only drivers without a trade identity; on a trade driver it throws
    // wrongIdentity and retires the driver.
    return checkedStep(!tradeIdentity, memory, generation, romSHA1, frameSequence);
}

FireRedAutoSaveAction FireRedAutoSaveDriver::checkedStep(bool identityHolds,
    const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
    std::uint64_t frameSequence)
{
    try {
        // Checked inside the try block so that a wrong identity retires the driver just like a
        // failing step. The bare rethrow keeps the original exception type for the caller.
        require(identityHolds, DriverCase::wrongIdentity);
        return step(memory, generation, romSHA1, frameSequence);
    } catch (...) {
        stage = Stage::failed;
        throw;
    }
}

FireRedAutoSaveAction FireRedAutoSaveDriver::step(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(stage != Stage::failed, DriverCase::retired);
    require(generation == identity.generation && romSHA1 == identity.romSHA1, DriverCase::wrongIdentity);
    // Before the save is handed over, the frame must match exactly: after the 15-frame opening
    // script sent at frame 1000, only 1015 is accepted. While awaiting evidence the caller may
    // skip frames forward, but not go back.
    if (frameSequence != expectedSequence) {
        require(
            stage == Stage::awaitingEvidence && frameSequence > expectedSequence, DriverCase::staleBoundary);
        expectedSequence = frameSequence;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. The limit is inclusive,
    // so frame 3600 after the start still passes.
    require(frameSequence >= firstSequence && frameSequence - firstSequence <= maximumFrames,
        DriverCase::deadline);
    // Answers before reading memory, so repeated calls give the same result until the deadline.
    if (stage == Stage::awaitingEvidence)
        return AwaitCompletionEvidence {};
    if (profile.autoSave.directSave)
        return nextDirect(memory, frameSequence);
    if (const auto* grid = std::get_if<profile::AutoSaveLayout::HackMenu>(&profile.autoSave.menuOpen.value))
        return nextHackMenu(*grid, memory, frameSequence);
    return nextMenu(memory, frameSequence);
}

// Status 1 is enough by itself when `different` is 0. Status 0 passes only if an acknowledged save
// vouches for this generation, cartridge, lineage, frame and counter; without one it is refused.
bool FireRedAutoSaveDriver::savedStatusAllowed(std::uint16_t status, std::uint8_t different,
    std::uint32_t counter, std::uint64_t frameSequence, bool savingSuccessor) const
{
    if (different != 0)
        return false;
    if (status == 1)
        return true;
    if (status != 0)
        return false;
    return acknowledgedSave
        && acknowledgedSave->permitsEmptyStatus(
            identity.generation, identity.romSHA1, identity.lineage, frameSequence, counter, savingSuccessor);
}

void FireRedAutoSaveDriver::requireInitialGuards(SaveGuardReads& reads) const
{
    // Compares against the bytes recorded with the observation. Callers do this only in the start
    // stage, since the driver's own keys change the game afterwards.
    for (const auto& guard : initialGuards)
        require(
            reads.bytes(guard.address(), static_cast<std::int64_t>(guard.bytes().size())) == guard.bytes(),
            DriverCase::unsafeWorld);
}

void FireRedAutoSaveDriver::requireSavedState(
    SaveGuardReads& reads, std::uint64_t frameSequence, bool savingSuccessor) const
{
    const std::uint8_t different = reads.byte(profile.autoSave.differentSaveFile);
    const std::uint16_t status = reads.half(profile.autoSave.saveFileStatus);
    const std::uint32_t counter = reads.word(profile.idle.saveCounter);
    // A first save has a looser rule: status 2 with `different` 1 passes when firstSave is set and
    // throws differentSave otherwise. The party comparison below applies in both cases.
    require(savedStatusAllowed(status, different, counter, frameSequence, savingSuccessor)
            || (firstSave && different <= 1 && (status == 0 || status == 2)),
        DriverCase::differentSave);
    require(reads.bytes(profile.party.party, pryltrade::TradePartyImage::partyBytes) == party.bytes()
            && reads.byte(profile.party.count) == party.countByte(),
        DriverCase::changedParty);
}

FireRedAutoSaveAction FireRedAutoSaveDriver::nextMenu(
    const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    SaveGuardReads reads(memory);
    const GameSaveSymbols symbols(profile);
    if (stage == Stage::start)
        requireInitialGuards(reads);
    require(reads.word(profile.main.callback2()) == profile.main.overworldCB2, DriverCase::unsafeWorld);
    require((reads.byte(profile.main.inBattleByte) & 2) == 0, DriverCase::unsafeWorld);
    require((reads.byte(profile.world.paletteFadeActive) & 0x80) == 0, DriverCase::unsafeWorld);
    require(reads.byte(profile.idle.scriptContextStatus) == 2, DriverCase::unsafeWorld);
    const auto pointer1 = profile.saveBlocks.block1.pointer();
    const auto pointer2 = profile.saveBlocks.block2.pointer();
    require(pointer1 && pointer2, DriverCase::unsafeWorld);
    require(reads.word(*pointer1) == block1 && reads.word(*pointer2) == block2, DriverCase::unsafeWorld);
    require(reads.bytes(block1 + profile::SaveBlocks::location, 2) == map, DriverCase::unsafeWorld);
    require(saveworld::lineageAt(reads, profile, block2) == identity.lineage, DriverCase::unsafeWorld);
    require(!saveworld::noSaveFlagSet(reads, profile, block1), DriverCase::unsafeWorld);
    require(saveworld::frlgScreensClear(reads, profile), DriverCase::unsafeWorld);
    // Only the dialogue stage passes true, because that is where the game may move on to the next
    // save.
    requireSavedState(reads, frameSequence, stage == Stage::dialogue);
    reads.word(profile.main.vblankCounter2());
    reads.word(profile.idle.saveCounter);
    const std::uint8_t locked = reads.byte(profile.idle.lockFieldControls);
    const std::uint16_t flash = reads.half(profile.idle.flashRemaining);
    require(saveworld::playerReady(reads, profile, false), DriverCase::unsafeWorld);
    const StartMenuTasks tasks(reads, profile, symbols);
    // Build and input tasks count together, so one of each is already an unrecognised menu.
    require(tasks.total() <= 1, DriverCase::unknownMenu);
    const std::uint32_t callback = reads.word(profile.autoSave.saveDialog.startMenuCallback);
    const std::uint32_t dialogStep = reads.word(profile.autoSave.saveDialog.dialogStep);
    const auto* windowId = std::get_if<MenuOpen::WindowId>(&profile.autoSave.menuOpen.value);
    require(windowId != nullptr, DriverCase::unknownMenu);
    const std::uint8_t window = reads.byte(windowId->address);

    const ScriptPlan waitOne { { Keys {}, 1 } };
    ScriptPlan plan;
    switch (stage) {
    case Stage::start:
        require(locked == 0 && flash == 0 && window == 0xFF && tasks.none(), DriverCase::unsafeWorld);
        stage = Stage::opening;
        // Set before the first Start press is returned, so that retreat can tell that there may be
        // a menu to close.
        menuOpened = true;
        plan = { { Keys {}, 1 }, { Keys::start, 6 }, { Keys {}, 8 } };
        break;
    case Stage::opening:
    case Stage::navigating:
        require(flash == 0, DriverCase::unknownMenu);
        if (tasks.busy()) {
            require(locked != 0, DriverCase::unknownMenu);
            plan = waitOne;
        } else if (tasks.none()) {
            // An absent menu is tolerated only while it is opening, up to 119 frames after the
            // start; at frame 120, or once navigating has begun, it is an error.
            require(stage == Stage::opening && frameSequence - firstSequence <= openingGraceFrames,
                DriverCase::unknownMenu);
            plan = waitOne;
        } else {
            plan = cursorRule(reads, symbols, locked, window, callback);
        }
        break;
    case Stage::dialogue:
        // A closed menu counts as finished only if a result stage was seen. Otherwise dialogueRule
        // gets inputReady false and throws unknownDialogue.
        if (tasks.none() && locked == 0 && sawResultStage) {
            stage = Stage::awaitingEvidence;
            return AwaitCompletionEvidence {};
        }
        plan = dialogueRule(reads, symbols, tasks.inputReady(), locked, flash, callback, dialogStep);
        break;
    case Stage::awaitingEvidence:
    case Stage::failed:
        // step handles both stages earlier; the throw keeps a future path from sending an empty
        // plan.
        throw FireRedAutoSaveError(DriverCase::retired);
    }
    return scriptInput(reads, frameSequence, plan, menuScriptMaximum);
}

bool FireRedAutoSaveDriver::menuClosed(SaveGuardReads& reads) const
{
    const GameSaveSymbols symbols(profile);
    const auto* windowId = std::get_if<MenuOpen::WindowId>(&profile.autoSave.menuOpen.value);
    require(windowId != nullptr, DriverCase::unknownMenu);
    // The task table is read only when the controls are unlocked and the window byte is 0xFF,
    // because the conditions short-circuit.
    return reads.byte(profile.idle.lockFieldControls) == 0 && reads.byte(windowId->address) == 0xFF
        && StartMenuTasks(reads, profile, symbols).none();
}

FireRedAutoSaveDriver::ScriptPlan FireRedAutoSaveDriver::cursorRule(SaveGuardReads& reads,
    const GameSaveSymbols& symbols, std::uint8_t locked, std::uint8_t window, std::uint32_t callback)
{
    require(locked != 0 && window != 0xFF && callback == symbols.menuInput, DriverCase::unknownMenu);
    const auto& layout = profile.autoSave;
    const std::uint8_t cursor = reads.byte(layout.cursor);
    const std::uint8_t count = reads.byte(layout.count);
    const auto order = reads.bytes(layout.order, layout.orderLength);
    // Requiring orderLength to cover count keeps `order[i]` in bounds in the loop below.
    require(count != 0 && layout.orderLength >= count && cursor < count, DriverCase::unknownMenu);
    std::vector<std::uint8_t> savePositions;
    for (std::uint8_t i = 0; i < count; ++i)
        if (order[i] == layout.saveAction)
            savePositions.push_back(i);
    // Neither a missing save entry nor a duplicate is accepted, since the target position would be
    // unclear.
    require(savePositions.size() == 1, DriverCase::unavailableSave);
    const std::uint8_t position = savePositions.front();
    if (position == cursor) {
        stage = Stage::dialogue;
        return { { Keys::a, 6 }, { Keys {}, 8 } };
    }
    // Each call moves one entry and the next rereads the cursor: from 1 to a save entry at 4 takes
    // three Down scripts, then A. The twenty-first move throws.
    require(++navigationCount <= maximumNavigation, DriverCase::unknownMenu);
    stage = Stage::navigating;
    return { { cursor < position ? Keys::down : Keys::up, 6 }, { Keys {}, 8 } };
}

FireRedAutoSaveDriver::ScriptPlan FireRedAutoSaveDriver::dialogueRule(SaveGuardReads& reads,
    const GameSaveSymbols& symbols, bool inputReady, std::uint8_t locked, std::uint16_t flash,
    std::uint32_t callback, std::uint32_t dialogStep)
{
    const auto& dialog = profile.autoSave.saveDialog;
    const ScriptPlan waitOne { { Keys {}, 1 } };
    require(inputReady && locked != 0, DriverCase::unknownDialogue);
    if (callback == symbols.saveChosen || callback == symbols.saveStarting) {
        require(flash == 0, DriverCase::unknownDialogue);
        return waitOne;
    }
    require(callback == dialog.dialogRunning, DriverCase::unknownDialogue);
    // The replace-warning stage is refused even if it belongs to the known stages, so the driver
    // never confirms past it.
    require(symbols.dialogueStages.contains(dialogStep) && dialogStep != dialog.replaceWarningPrinting,
        DriverCase::unknownDialogue);
    require(!symbols.errorStages.contains(dialogStep), DriverCase::saveReportedError);
    // Must be recorded before the early return below; a result frame that only waits would
    // otherwise be forgotten and nextMenu could not finish.
    if (symbols.resultStages.contains(dialogStep))
        sawResultStage = true;
    if (flash != 0 || symbols.writingOrResultStages.contains(dialogStep))
        return waitOne;
    const auto printer = reads.bytes(dialog.messagePrinter, 29);
    // While byte 27 is nonzero, A is tapped for one frame if byte 28 is 1 to 3, and otherwise
    // nothing is pressed. The questions below are therefore answered only after byte 27 reaches
    // zero.
    if (printer[27] != 0) {
        if (printer[28] >= 1 && printer[28] <= 3)
            return { { Keys::a, 1 }, { Keys {}, 8 } };
        return waitOne;
    }
    if (dialogStep == dialog.askSaveAnswer || dialogStep == dialog.overwriteAnswer) {
        // Attempts are counted per dialogue stage, starting from the zero that operator[] inserts.
        // Thirty are allowed and the next throws.
        const int answers = promptAttempts[dialogStep];
        require(answers <= maximumPromptAttempts - 1, DriverCase::promptDidNotAdvance);
        const std::uint8_t yesNo = reads.byte(dialog.yesNoCursor);
        require(yesNo <= 1, DriverCase::unknownDialogue);
        promptAttempts[dialogStep] = answers + 1;
        // With the cursor at 1 this call presses Up and a later one, seeing 0, presses A; both
        // count as attempts.
        return { { yesNo == 0 ? Keys::a : Keys::up, 6 }, { Keys {}, 8 } };
    }
    return waitOne;
}

FireRedAutoSaveInput FireRedAutoSaveDriver::scriptInput(const SaveGuardReads& reads,
    std::uint64_t frameSequence, const ScriptPlan& plan, std::uint32_t maximumScriptFrames)
{
    std::uint64_t total = 0;
    std::vector<prylcore::KeyScriptStep> steps;
    for (const auto& [keys, frames] : plan) {
        steps.emplace_back(keys, frames);
        total += frames;
    }
    // The first test rules out overflow in the later sum. The whole script must fit the budget: 15
    // frames starting 3585 after the first frame pass, starting at 3586 they fail.
    require(frameSequence <= std::numeric_limits<std::uint64_t>::max() - total
            && (frameSequence - firstSequence) + total <= maximumFrames,
        DriverCase::deadline);
    prylcore::KeyScript script(std::move(steps), maximumScriptFrames);
    // Guards cover what was read through `reads` so far, so a check meant to protect the script
    // has to read before this call.
    auto guards = reads.expectations();
    expectedSequence = frameSequence + total;
    return { frameSequence, std::move(guards), std::move(script) };
}

} // namespace prylfeatures
