/*
 * Brings a game from power-on through the title screen and the Continue entry to an idle
 * overworld. Each call to next reads the main callbacks and tasks, recognizes the screen and picks
 * one small decision, which scriptInput turns into a guarded key script; the next call must come
 * exactly when that script ends. Profiles with intro symbols take the Emerald path, the others the
 * FireRed path. Flags such as `startedTitle`, `sawMenu` and `selectedContinue` are never cleared
 * here, so a screen that appears out of order is an error. From the main menu on, loadedSave keeps
 * checking which save the game loaded.
 */
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"

#include "PrylFeatures/profiles/ReduxAddresses.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <limits>

namespace prylfeatures {
namespace {

using ContinueCase = FireRedContinueError::Case;
using Keys = prylcore::GBAKeys;

// Function addresses here are odd because pointers to Thumb code carry bit 0. They are compared
// with the whole word in memory, so that bit must stay.
constexpr profile::Address fireRedOverworldCB1 = 0x08056535;
constexpr profile::Address recapCallbackWord = 0x0203AE8C;
constexpr profile::Address recapStateBytes = 0x0203AE94;
constexpr profile::Address recapReloading = 0x08111E85;
constexpr profile::Address recapSkippable = 0x08110A3D;
constexpr std::uint64_t powerOnFrames = 119;
// Exclusive, like `reloadPatience`: after a press at frame 1000 the driver still waits at frame
// 1030 and gives up at 1031.
constexpr std::uint64_t pressPatience = 31;
constexpr std::uint64_t reloadPatience = 121;
// Equals the longest single decision, the 30-frame wait during boot.
constexpr std::uint32_t continueScriptMaximum = 30;

// Everything the driver later dereferences or indexes without a test is established here: both
// block pointers, the third title phase, the six menu tasks, or the `frlg` visibility data when
// there is no intro.
const GameProfile& drivableProfile(const std::optional<GameProfile>& profile)
{
    require(profile.has_value(), ContinueCase::wrongIdentity);
    const bool pointers = profile->saveBlocks.block1.pointer() && profile->saveBlocks.block2.pointer();
    const bool screens = profile->intro
        ? profile->intro->titlePhases.size() >= 3 && profile->intro->menuTasks.size() >= 6
        : profile->visibility.frlg.has_value();
    require(pointers && screens, ContinueCase::wrongIdentity);
    return *profile;
}

} // namespace

const char* FireRedContinueErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::wrongIdentity:
        return "The cartridge, generation or identity is not the one the continue drive belongs to.";
    case Case::retired:
        return "The continue drive has finished; start a new one.";
    case Case::staleBoundary:
        return "The capture is not the frame the continue driver expected.";
    case Case::deadline:
        return "The continue drive ran out of frames.";
    case Case::unknownState:
        return "The game is in a state the continue drive does not expect here.";
    case Case::invalidSave:
        return "The game did not load a valid save file.";
    case Case::differentSave:
        return "The loaded save has another trainer or save counter than expected.";
    case Case::invalidMenu:
        return "The main menu does not offer Continue on its first entry.";
    case Case::promptDidNotAdvance:
        return "A key pressed on the title, main menu or recap had no effect.";
    }
    // The switch has no default, so a value without its own case ends up at this general text.
    return "The continue drive failed.";
}

const std::set<profile::Address>& FireRedContinueSymbols::menuTasks()
{
    static const std::set<profile::Address> tasks { 0x0800C4D1, 0x0800C705, 0x0800C781, 0x0800C7A1,
        0x0800C9CD, 0x0800CA29, 0x0800CA55, 0x0800CA95 };
    return tasks;
}

const std::set<profile::Address>& FireRedContinueSymbols::bootCallbacks()
{
    static const std::set<profile::Address> callbacks { 0x080EC821, 0x080EC5B9, 0x080EC871, 0x080EC9D5 };
    return callbacks;
}

const std::set<profile::Address>& FireRedContinueSymbols::menuInit()
{
    static const std::set<profile::Address> callbacks { 0x0800C301, 0x0800C30D };
    return callbacks;
}

const std::set<profile::Address>& FireRedContinueSymbols::loadingCallbacks()
{
    static const std::set<profile::Address> callbacks { 0x08056939, 0x08056809, 0x0805671D, 0x0805674D,
        0x080C9BFD, 0x0805726D, 0x080572A9, 0x080572D9, 0x08057431 };
    return callbacks;
}

const std::set<profile::Address>& FireRedContinueSymbols::recapCallbacks()
{
    static const std::set<profile::Address> callbacks { 0x08110A3D, 0x08111915, 0x08111E85 };
    return callbacks;
}

// Two of the ROMs run the main menu under a callback of their own, which replaces the common one;
// every other ROM gets the address at the end.
profile::Address FireRedContinueSymbols::menuCallback(std::string_view romSHA1)
{
    if (romSHA1 == GameProfile::liquidCrystal().sha1)
        return 0x08A2009D;
    if (romSHA1 == GameProfile::redux().sha1)
        return ReduxAddresses::CB2_MainMenuWrapper;
    return 0x0800C2D5;
}

// Works on a copy, so a ROM's extra callback never gets into the shared static set. The common
// callbacks stay valid for that ROM too.
std::set<profile::Address> FireRedContinueSymbols::menuInitializationCallbacks(std::string_view romSHA1)
{
    auto callbacks = menuInit();
    if (romSHA1 == GameProfile::liquidCrystal().sha1)
        callbacks.insert(0x08A20111);
    if (romSHA1 == GameProfile::redux().sha1)
        callbacks.insert(ReduxAddresses::CB2_InitMainMenuWrapper);
    return callbacks;
}

// Adds to the common boot callbacks instead of replacing them, so both kinds count as booting.
std::set<profile::Address> FireRedContinueSymbols::bootCallbacks(std::string_view romSHA1)
{
    auto callbacks = bootCallbacks();
    if (romSHA1 == GameProfile::redux().sha1)
        callbacks.insert(ReduxAddresses::CB2_HackPreTitle);
    return callbacks;
}

// Too many guards is an error, never a reason to drop some: a script with part of its guards could
// play in a state that was not checked.
std::vector<prylcore::RAMExpectation> ContinueReads::expectations() const
{
    require(guardedBytes() <= maximumGuardBytes, ContinueCase::unknownState);
    auto runs = guardRuns();
    require(runs.size() <= maximumGuardRuns, ContinueCase::unknownState);
    return runs;
}

// An unsupported ROM is turned into an empty profile, so it fails in drivableProfile with
// wrongIdentity like an unknown one. `driven` has been moved from by then, so the later members
// must use `identity`.
FireRedContinueDriver::FireRedContinueDriver(pryltrade::TradeDeliveryIdentity driven,
    std::uint64_t ownerFrameSequence, std::uint32_t expectedSaveCounter)
    : identity(std::move(driven))
    , profile(drivableProfile(GameAutoSaveSession::supports(identity.romSHA1())
              ? GameProfile::forROM(identity.romSHA1())
              : std::nullopt))
    , saveCounter(expectedSaveCounter)
    , firstSequence(ownerFrameSequence)
    , expectedSequence(ownerFrameSequence)
{
}

// Any exception ends the drive for good, because the flags may already record a press that was
// never handed out. The caller sees the original error once and `retired` afterwards.
FireRedContinueAction FireRedContinueDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
    const pryltrade::TradeDeliveryIdentity& given)
{
    try {
        return step(memory, generation, romSHA1, frameSequence, given);
    } catch (...) {
        retired = true;
        throw;
    }
}

FireRedContinueAction FireRedContinueDriver::step(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence,
    const pryltrade::TradeDeliveryIdentity& given)
{
    // Comes first so that a finished drive reports that it is finished, not a stale frame.
    require(!retired, ContinueCase::retired);
    require(given == identity && generation == identity.nativeGeneration() && romSHA1 == identity.romSHA1(),
        ContinueCase::wrongIdentity);
    require(frameSequence == expectedSequence, ContinueCase::staleBoundary);
    // The comparison must precede the subtraction: the numbers are unsigned, and an earlier frame
    // would wrap to a huge difference.
    require(frameSequence >= firstSequence && frameSequence - firstSequence < maximumFrames,
        ContinueCase::deadline);
    ContinueReads reads(memory);
    const Screen screen(reads, profile);
    if (profile.intro)
        return nextEmerald(reads, screen, frameSequence, *profile.intro);
    return nextFireRed(reads, screen, frameSequence);
}

// A zero callback is normal only in the first frames; after the title press or the menu it would
// mean that the game restarted. The result is either a value or an exception, so callers
// dereference it directly.
std::optional<FireRedContinueDriver::Decision> FireRedContinueDriver::powerOn(
    std::uint64_t frameSequence) const
{
    require(!startedTitle && !sawMenu && frameSequence - firstSequence <= powerOnFrames,
        ContinueCase::unknownState);
    return Decision { {}, 1 };
}

// Sends each key at most once. The first call sets the caller's flag and time and gives the key;
// later calls give one-frame waits until the screen changes or the patience runs out.
FireRedContinueDriver::Decision FireRedContinueDriver::press(
    Keys key, bool& flag, std::uint64_t& time, std::uint64_t frameSequence)
{
    if (flag) {
        require(frameSequence - time < pressPatience, ContinueCase::promptDidNotAdvance);
        return { {}, 1 };
    }
    flag = true;
    time = frameSequence;
    return { key, 1 };
}

FireRedContinueAction FireRedContinueDriver::nextFireRed(
    ContinueReads& reads, const Screen& screen, std::uint64_t frameSequence)
{
    using Symbols = FireRedContinueSymbols;
    const std::uint32_t callback2 = screen.callback2;
    if (callback2 == 0)
        return scriptInput(reads, frameSequence, *powerOn(frameSequence));
    // No key is sent during boot; the intro is left to run in the longest steps a script allows.
    if (Symbols::bootCallbacks(identity.romSHA1()).contains(callback2)) {
        require(!startedTitle && !sawMenu, ContinueCase::unknownState);
        return scriptInput(reads, frameSequence, { {}, 30 });
    }
    if (callback2 == Symbols::titleInit) {
        require(!sawMenu, ContinueCase::unknownState);
        return scriptInput(reads, frameSequence, { {}, 8 });
    }
    if (callback2 == Symbols::title)
        return scriptInput(reads, frameSequence, titleStep(screen, frameSequence));
    const std::uint32_t menuCallback = Symbols::menuCallback(identity.romSHA1());
    if (Symbols::menuInitializationCallbacks(identity.romSHA1()).contains(callback2)
        || callback2 == menuCallback) {
        // Set already during menu initialization, so from here on a return to boot or title is
        // refused.
        sawMenu = true;
        loadedSave(reads, false);
        // The menu's task is looked up only under the menu callback itself; while it is still
        // initializing, the driver just waits a frame.
        if (callback2 != menuCallback)
            return scriptInput(reads, frameSequence, { {}, 1 });
        return scriptInput(reads, frameSequence, menuStep(screen, frameSequence));
    }
    if (Symbols::loadingCallbacks().contains(callback2)) {
        // Loading is accepted only after the driver's own A on Continue, so a game that got here
        // in another way is refused.
        require(selectedContinue, ContinueCase::unknownState);
        loadedSave(reads, false);
        return scriptInput(reads, frameSequence, { {}, 8 });
    }
    // Unrecognized callbacks end up here as well, and overworldStep rejects them with its first
    // check.
    return overworldStep(reads, screen, frameSequence);
}

FireRedContinueDriver::Decision FireRedContinueDriver::titleStep(
    const Screen& screen, std::uint64_t frameSequence)
{
    require(!sawMenu, ContinueCase::unknownState);
    const auto task = screen.onlyTaskOf({ FireRedContinueSymbols::titleTask });
    require(task.has_value(), ContinueCase::unknownState);
    const std::uint16_t state = screen.data(*task, 0);
    // States 0 to 3 and 5 are accepted, 4 is not. START is sent only in state 3; the others are
    // waited out.
    require(state <= 5 && state != 4, ContinueCase::unknownState);
    // `released` must be tested before press, because scriptInput replaces the first decision with
    // an empty frame while press would already have noted the key as sent.
    if (state != 3 || screen.data(*task, 1) != 1 || screen.fading || !released)
        return { {}, 8 };
    return press(Keys::start, startedTitle, titleInputAt, frameSequence);
}

FireRedContinueDriver::Decision FireRedContinueDriver::menuStep(
    const Screen& screen, std::uint64_t frameSequence)
{
    using Symbols = FireRedContinueSymbols;
    const auto task = screen.onlyTaskOf(Symbols::menuTasks());
    require(task.has_value(), ContinueCase::invalidMenu);
    const std::uint32_t function = screen.functionAt(*task);
    // While the save check runs, the task's data is not yet judged as a menu.
    if (function == Symbols::checkSaveTask)
        return { {}, 1 };
    const std::uint16_t kind = screen.data(*task, 0);
    // Value 0 holds the kind of menu and value 1 the cursor, which must be on the first entry
    // because A is pressed without moving it.
    require((kind == 1 || kind == 2) && screen.data(*task, 1) == 0, ContinueCase::invalidMenu);
    // The selection may only be running because of the driver's own press.
    if (function == Symbols::executeSelection) {
        require(selectedContinue, ContinueCase::invalidMenu);
        return { {}, 1 };
    }
    if (function == Symbols::menuInput && !screen.fading && released)
        return press(Keys::a, selectedContinue, continueInputAt, frameSequence);
    return { {}, 1 };
}

FireRedContinueAction FireRedContinueDriver::overworldStep(
    ContinueReads& reads, const Screen& screen, std::uint64_t frameSequence)
{
    require(screen.callback2 == profile.main.overworldCB2 && screen.callback1 == fireRedOverworldCB1,
        ContinueCase::unknownState);
    // `frlg` can be dereferenced because this path runs only for profiles without an intro, and
    // drivableProfile requires it for those.
    const std::uint8_t questLog = reads.byte(profile.visibility.frlg->questLogState);
    require(questLog < 4, ContinueCase::unknownState);
    if (questLog == 3) {
        loadedSave(reads, false);
        require(selectedContinue, ContinueCase::unknownState);
        return scriptInput(reads, frameSequence, { {}, 8 });
    }
    if (questLog == 2) {
        require(selectedContinue, ContinueCase::unknownState);
        const std::uint32_t recap = reads.word(recapCallbackWord);
        // Only the first of the four bytes is tested, but all four are read and so become part of
        // the guard.
        const std::uint8_t recapState = reads.bytes(recapStateBytes, 4)[0];
        require(FireRedContinueSymbols::recapCallbacks().contains(recap), ContinueCase::unknownState);
        const std::uint8_t locked = reads.byte(profile.idle.lockFieldControls);
        const std::uint32_t counter = reads.word(profile.idle.saveCounter);
        if (skippedRecap && recap == recapReloading) {
            // Skipping the recap makes the game load again, and its save counter is zero for a
            // while. That is tolerated only with the top bits of the state at 01, as in 0x45 but
            // not 0x05 or 0xC5, and with the controls locked.
            const bool reloading = (recapState & 0xC0) == 0x40 && locked == 1 && counter == 0;
            loadedSave(reads, reloading);
            if (!reloading)
                return scriptInput(reads, frameSequence, { {}, 8 });
            // Started once and never restarted, so a reload that comes and goes still has one
            // limit in total.
            if (!recapReloadAt)
                recapReloadAt = frameSequence;
            require(frameSequence - *recapReloadAt < reloadPatience, ContinueCase::promptDidNotAdvance);
            return scriptInput(reads, frameSequence, { {}, 1 });
        }
        loadedSave(reads, false);
        // B is sent only in the skippable callback with both top bits of the state clear, which
        // means 0x3F or lower.
        if (recap != recapSkippable || recapState > 0x3F || screen.fading || !released)
            return scriptInput(reads, frameSequence, { {}, 8 });
        return scriptInput(reads, frameSequence, press(Keys::b, skippedRecap, recapInputAt, frameSequence));
    }
    loadedSave(reads, false);
    // Fades are waited out before the strict checks below, so values that are still settling do
    // not end the drive.
    if (screen.fading || !released)
        return scriptInput(reads, frameSequence, { {}, 8 });
    const std::uint8_t locked = reads.byte(profile.idle.lockFieldControls);
    const std::uint8_t script = reads.byte(profile.idle.scriptContextStatus);
    const std::uint8_t battle = reads.byte(profile.main.inBattleByte);
    const std::uint16_t flash = reads.half(profile.idle.flashRemaining);
    const std::uint8_t help = reads.byte(profile.visibility.frlg->helpVideoState);
    const std::uint32_t saveFailed = reads.word(profile.visibility.frlg->saveFailedFlag);
    // A battle, a flash write, the help screen or a failed save ends the drive, while locked
    // controls or a running script, tested next, only make it wait.
    require((battle & 2) == 0 && flash == 0 && help == 0 && saveFailed == 0, ContinueCase::unknownState);
    if (locked != 0 || script != 2)
        return scriptInput(reads, frameSequence, { {}, 8 });
    return idleOverworld(reads, frameSequence);
}

// Success retires the driver too: the result carries the guards of this very frame, and another
// call to next throws `retired`.
FireRedContinueAction FireRedContinueDriver::idleOverworld(ContinueReads& reads, std::uint64_t frameSequence)
{
    auto expectations = reads.expectations();
    retired = true;
    return FireRedContinueReady { identity, frameSequence, saveCounter, std::move(expectations) };
}

// Follows the same order as the FireRed path, but takes its callbacks and tasks from the profile
// and has no recap to skip.
FireRedContinueAction FireRedContinueDriver::nextEmerald(ContinueReads& reads, const Screen& screen,
    std::uint64_t frameSequence, const profile::IntroSymbols& intro)
{
    const std::uint32_t callback2 = screen.callback2;
    if (callback2 == 0)
        return scriptInput(reads, frameSequence, *powerOn(frameSequence));
    if (intro.boot.contains(callback2)) {
        require(!sawMenu, ContinueCase::unknownState);
        return scriptInput(reads, frameSequence, { {}, 30 });
    }
    if (callback2 == intro.title) {
        require(!sawMenu, ContinueCase::unknownState);
        // The title runs through several task functions; START is sent only in the third, index 2,
        // which drivableProfile made sure exists.
        const auto task = screen.onlyTaskOf({ intro.titlePhases.begin(), intro.titlePhases.end() });
        require(task.has_value(), ContinueCase::unknownState);
        if (screen.functionAt(*task) != intro.titlePhases[2] || screen.fading || !released)
            return scriptInput(reads, frameSequence, { {}, 8 });
        return scriptInput(
            reads, frameSequence, press(Keys::start, startedTitle, titleInputAt, frameSequence));
    }
    if (callback2 == intro.leavingTitle) {
        // The title may be left only because of the driver's own START.
        require(startedTitle, ContinueCase::unknownState);
        return scriptInput(reads, frameSequence, { {}, 1 });
    }
    if (intro.menuInit.contains(callback2) || callback2 == intro.menu) {
        sawMenu = true;
        loadedSave(reads, false);
        if (callback2 != intro.menu)
            return scriptInput(reads, frameSequence, { {}, 1 });
        const auto task = screen.onlyTaskOf({ intro.menuTasks.begin(), intro.menuTasks.end() });
        require(task.has_value(), ContinueCase::invalidMenu);
        const std::uint32_t function = screen.functionAt(*task);
        // The data is not tested while the save check runs. After that, kinds 1 to 3 are accepted
        // here, one more than on the FireRed path, again with the cursor on the first entry.
        if (function != intro.checkSave()) {
            const std::uint16_t kind = screen.data(*task, 0);
            require(kind >= 1 && kind <= 3 && screen.data(*task, 1) == 0, ContinueCase::invalidMenu);
        }
        if (function == intro.input() && !screen.fading && released)
            return scriptInput(
                reads, frameSequence, press(Keys::a, selectedContinue, continueInputAt, frameSequence));
        require(function != intro.execute() || selectedContinue, ContinueCase::invalidMenu);
        return scriptInput(reads, frameSequence, { {}, 1 });
    }
    if (intro.continueLoading.contains(callback2)) {
        require(selectedContinue, ContinueCase::unknownState);
        loadedSave(reads, false);
        return scriptInput(reads, frameSequence, { {}, 8 });
    }
    // Whatever was not recognized above must be the overworld with both callbacks in place, or the
    // drive stops.
    require(callback2 == profile.main.overworldCB2 && screen.callback1 == intro.overworldCB1,
        ContinueCase::unknownState);
    loadedSave(reads, false);
    const std::uint8_t battle = reads.byte(profile.main.inBattleByte);
    const std::uint16_t flash = reads.half(profile.idle.flashRemaining);
    require((battle & 2) == 0 && flash == 0, ContinueCase::unknownState);
    // All of these are passing states, so they are waited out in steps of eight frames rather than
    // treated as errors.
    if (screen.fading || !released || reads.byte(profile.idle.lockFieldControls) != 0)
        return scriptInput(reads, frameSequence, { {}, 8 });
    if (reads.byte(profile.idle.scriptContextStatus) != 2)
        return scriptInput(reads, frameSequence, { {}, 8 });
    return idleOverworld(reads, frameSequence);
}

// Checks that the game loaded a valid file and that it is the expected one, by trainer and save
// counter. `allowCounterReset` lets a zero counter pass, and only the reload after a skipped recap
// asks for it.
void FireRedContinueDriver::loadedSave(ContinueReads& reads, bool allowCounterReset) const
{
    require(reads.half(profile.autoSave.saveFileStatus) == 1, ContinueCase::invalidSave);
    require(reads.byte(profile.autoSave.differentSaveFile) == 0, ContinueCase::invalidSave);
    const std::uint32_t block1 = reads.word(*profile.saveBlocks.block1.pointer());
    const std::uint32_t block2 = reads.word(*profile.saveBlocks.block2.pointer());
    // The addresses must be plausible before the trainer ID is read at an offset from one of them.
    require(profile.saveBlocks.block1.canBe(block1) && profile.saveBlocks.block2.canBe(block2),
        ContinueCase::invalidSave);
    const std::string lineage = lineageText(reads.bytes(block2 + profile.saveBlocks.trainerId, 4));
    const std::uint32_t counter = reads.word(profile.idle.saveCounter);
    // With an expected counter of 12, a counter of 12 always passes, 0 passes only during the
    // allowed reset, and 11 or 13 fails. The lineage must match in every case.
    require(lineage == identity.lineage() && (counter == saveCounter || (allowCounterReset && counter == 0)),
        ContinueCase::differentSave);
}

FireRedContinueAction FireRedContinueDriver::scriptInput(
    ContinueReads& reads, std::uint64_t frameSequence, Decision decision)
{
    // The very first script is always one frame without keys, whatever was decided, so that a key
    // held before the drive is let go.
    if (!released) {
        decision = { {}, 1 };
        released = true;
    }
    std::vector<prylcore::KeyScriptStep> steps;
    if (decision.key.isEmpty()) {
        steps.emplace_back(Keys {}, decision.frames);
    } else {
        // Both halfwords must be zero before a key is sent; reading them here also puts them among
        // the script's guards.
        require(reads.half(profile.main.base + 40) == 0 && reads.half(profile.main.base + 44) == 0,
            ContinueCase::unknownState);
        // A key script always lasts two frames, one pressed and one released; `decision.frames`
        // matters only for waits.
        steps.emplace_back(decision.key, 1);
        steps.emplace_back(Keys {}, 1);
    }
    prylcore::KeyScript script(std::move(steps), continueScriptMaximum);
    const std::uint64_t total = script.totalFrames();
    // The first test keeps the addition below from overflowing. The second lets a script end
    // exactly at the frame limit, where step then refuses the next call.
    require(frameSequence <= std::numeric_limits<std::uint64_t>::max() - total
            && (frameSequence - firstSequence) + total <= maximumFrames,
        ContinueCase::deadline);
    auto expectations = reads.expectations();
    // Moved only once the script and its guards exist. A press at frame 1000 makes 1002 the only
    // frame the next call may bring.
    expectedSequence = frameSequence + total;
    return FireRedContinueInput { frameSequence, std::move(expectations), std::move(script) };
}

} // namespace prylfeatures
