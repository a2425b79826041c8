/*
 * Chooses the keys that carry a new game through its scripted intro scenes, with one method for
 * each of three games. Each reads the script context and the menu tasks, then answers only waits
 * and questions whose script position, and usually caller, it knows. Empty keys mean nothing is to
 * be pressed on this call, while a menu that contradicts the expected progress throws. Progress
 * lives in driver members that outlast a call and are set as the confirming A is returned, so the
 * order of the answers matters.
 */
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/IntroScriptContext.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

using FieldCase = FireRedContinueError::Case;
using FieldKeys = prylcore::GBAKeys;

constexpr profile::Address fieldScriptContext = 0x03000EB0;
constexpr profile::Address fieldMultichoiceTask = 0x0809CC99;
constexpr profile::Address fieldYesNoTask = 0x0809CE55;
// The yes/no script is shared by many questions, so its position alone does not tell which is
// asked; the caller does.
constexpr profile::Address fieldYesNoScript = 0x081A4E65;
constexpr profile::Address fieldMessageWaitNative = 0x0806951D;
constexpr profile::Address fieldButtonWaitNative = 0x0806B899;
// A yes/no menu takes input once its task's data word 2 has counted to 5.
constexpr std::uint16_t yesNoReadyCount = 5;

constexpr profile::Address reduxDifficultyMenuScript = 0x082A168F;
constexpr profile::Address reduxGenderMenuScript = 0x08972E10;
constexpr profile::Address reduxGenderCaller = 0x0896C0C0;
constexpr profile::Address reduxNameCaller = 0x089712DF;
constexpr IntroMapKey reduxGenderMap { 6, 17 };
constexpr IntroMapKey reduxNameMap { 0, 4 };

constexpr profile::Address liquidClockState = 0x0300553C;
constexpr std::uint8_t liquidClockBroken = 0xD9;
constexpr profile::Address liquidClockQuestionCaller = 0x08A19942;
constexpr profile::Address liquidListMenu = 0x0203ADE6;

bool yesNoReady(const std::vector<std::uint8_t>& taskBytes, std::size_t task)
{
    // Task data starts at byte 8, so word 2 is at 8 + 2 * 2 = 12.
    return halfAt(taskBytes, task + 12) >= yesNoReadyCount;
}

// `keys` when it is A, marking `done`; any other key unchanged.
FieldKeys markedOnA(FieldKeys keys, bool& done)
{
    // The flag is set when A is handed back, before the game has reacted. A key that only moves
    // the cursor leaves it unset, and the menu is answered again on a later call.
    if (keys == FieldKeys::a)
        done = true;
    return keys;
}

} // namespace

// The flags advance in a fixed order: difficulty menu entered, hardcore chosen, difficulty done,
// custom menu done, and finally customized.
prylcore::GBAKeys GameManagedIntroDriver::radicalRedFieldInput(ManagedIntroReads& reads,
    const std::vector<int>& tasks, const std::vector<std::uint8_t>& taskBytes, bool faded,
    profile::Address lockFieldControls)
{
    using Symbols = RadicalRedIntroSymbols;
    const IntroScriptContext context(reads, Symbols::scriptContext());
    const auto multichoice = running(tasks, taskBytes, Symbols::multichoiceTask());
    const auto yesNo = running(tasks, taskBytes, Symbols::yesNoTask());
    // At most one menu may be open, since the answer would otherwise be ambiguous.
    require(multichoice.size() <= 1 && yesNo.size() <= 1 && (multichoice.empty() || yesNo.empty()),
        FieldCase::unknownState);
    const bool menuOpen = !multichoice.empty() || !yesNo.empty();
    if (context.mode == 0 && !menuOpen) {
        // Customizing ends only when the script has stopped, the choices are made and the field
        // controls are unlocked. This comes before the fade test, so a fade does not delay it.
        if (radicalRedCustomMenuDone && radicalRedDifficultyDone && radicalRedHardcoreChosen
            && reads.byte(lockFieldControls) == 0)
            radicalRedCustomized = true;
        return {};
    }
    if (faded)
        return {};
    if (!multichoice.empty()) {
        require(context.mode == 1, FieldCase::unknownState);
        if (context.position == Symbols::customMenuScript()) {
            // The custom menu is met twice. The first visit picks choice 0 to enter the difficulty
            // menu, and the return visit picks choice 3 to leave, which requires the difficulty to
            // be done.
            if (radicalRedDifficultyEntered) {
                require(radicalRedDifficultyDone, FieldCase::unknownState);
                return markedOnA(menuChoice(reads, 3, 3, {}), radicalRedCustomMenuDone);
            }
            return markedOnA(menuChoice(reads, 0, 3, {}), radicalRedDifficultyEntered);
        }
        require(context.position == Symbols::difficultyMenuScript() && radicalRedDifficultyEntered
                && !radicalRedDifficultyDone,
            FieldCase::unknownState);
        // Until hardcore is confirmed, choice 2 is picked; its A sets no flag, because the yes/no
        // question below does that. Afterwards choice 4 leaves the menu.
        if (radicalRedHardcoreChosen)
            return markedOnA(menuChoice(reads, 4, 4, {}), radicalRedDifficultyDone);
        return menuChoice(reads, 2, 4, {});
    }
    if (!yesNo.empty()) {
        require(context.depth != 0 && context.position == fieldYesNoScript, FieldCase::unknownState);
        if (!yesNoReady(taskBytes, yesNo.front()))
            return {};
        // This question comes before the difficulty menu and is answered with choice 1, unlike the
        // hardcore question, which takes choice 0.
        if (context.caller == Symbols::simplePlayCaller()) {
            require(!radicalRedDifficultyEntered, FieldCase::unknownState);
            return menuChoice(reads, 1, 1, {});
        }
        require(context.caller == Symbols::hardcoreOnCaller() && radicalRedDifficultyEntered
                && !radicalRedHardcoreChosen,
            FieldCase::unknownState);
        return markedOnA(menuChoice(reads, 0, 1, {}), radicalRedHardcoreChosen);
    }
    if (context.mode != IntroScriptContext::waitingInNative)
        return {};
    if (context.native == Symbols::messageWaitNative()) {
        // A message wait counts when a known caller called the message script, or when the
        // position itself is one of the menu message scripts, at any depth.
        const bool calledMessage = context.depth != 0 && Symbols::waitMessage().contains(context.position)
            && Symbols::messageCallers().contains(context.caller);
        if (calledMessage || Symbols::menuMessageScripts().contains(context.position))
            return FieldKeys::a;
    }
    // At depth 0 the caller is 0, so there is none to recognize.
    if (context.depth == 0)
        return {};
    if (context.native == Symbols::buttonWaitNative() && Symbols::waitButton().contains(context.position)
        && Symbols::messageCallers().contains(context.caller))
        return FieldKeys::a;
    return {};
}

prylcore::GBAKeys GameManagedIntroDriver::reduxFieldInput(ManagedIntroReads& reads,
    const std::vector<int>& tasks, const std::vector<std::uint8_t>& taskBytes, bool faded, IntroMapKey map)
{
    using Symbols = ReduxIntroSymbols;
    // Nothing is read or checked during a fade, so a menu state met then cannot throw.
    if (faded)
        return {};
    const IntroScriptContext context(reads, fieldScriptContext);
    const auto multichoice = running(tasks, taskBytes, fieldMultichoiceTask);
    const auto yesNo = running(tasks, taskBytes, fieldYesNoTask);
    require(multichoice.size() <= 1 && yesNo.size() <= 1, FieldCase::unknownState);
    if (!multichoice.empty()) {
        require(yesNo.empty() && context.mode == 1, FieldCase::unknownState);
        if (context.position == reduxDifficultyMenuScript) {
            // playerNamed separates the two menus: difficulty comes after the name is confirmed,
            // gender before it.
            require(playerNamed, FieldCase::unknownState);
            return markedOnA(menuChoice(reads, 2, 4, {}), reduxDifficultyChosen);
        }
        require(context.position == reduxGenderMenuScript && !playerNamed, FieldCase::unknownState);
        return menuChoice(reads, gender, 1, {});
    }
    if (!yesNo.empty()) {
        require(context.depth != 0 && context.position == fieldYesNoScript, FieldCase::unknownState);
        if (!yesNoReady(taskBytes, yesNo.front()))
            return {};
        if (context.caller == reduxGenderCaller && !playerNamed)
            return menuChoice(reads, 0, 1, {});
        require(context.caller == reduxNameCaller, FieldCase::unknownState);
        // The name may be confirmed only when keyboard kind 0 was used and all but the last
        // encoded byte has been typed: a name of 8 encoded bytes needs `typed` to be 7.
        require(keyboardKind == std::optional<std::uint8_t>(0) && typed + 1 == name.encoded().size(),
            FieldCase::wrongIdentity);
        // Runs before the answer is chosen, so an exception here leaves playerNamed unset.
        verifyIdentity(reads, false);
        return markedOnA(menuChoice(reads, 0, 1, {}), playerNamed);
    }
    if (context.mode != IntroScriptContext::waitingInNative)
        return {};
    // The script position determines which native wait belongs to it; an unknown position leaves
    // this empty, which matches no native.
    std::optional<profile::Address> waitNative;
    if (const auto found = Symbols::waitMessage().find(context.position);
        found != Symbols::waitMessage().end())
        waitNative = found->second;
    else if (const auto button = Symbols::waitButton().find(context.position);
             button != Symbols::waitButton().end())
        waitNative = button->second;
    if (context.depth != 0) {
        if (waitNative != context.native)
            return {};
        const auto caller = Symbols::messageCallers().find(context.caller);
        // A caller counts only on its own map, so the same script address on another map gets no
        // key. The two cutscene questions are tied to their maps in the same way.
        const bool callerHere = caller != Symbols::messageCallers().end() && caller->second == map;
        const bool cutsceneQuestion = (context.caller == reduxGenderCaller && map == reduxGenderMap)
            || (context.caller == reduxNameCaller && map == reduxNameMap);
        return callerHere || cutsceneQuestion ? FieldKeys::a : FieldKeys {};
    }
    // At depth 0 the script itself waits for a button, so its position takes the place of the
    // caller in the map test.
    const auto buttonWait = Symbols::scriptButtonWaits().find(context.position);
    if (context.native == fieldButtonWaitNative && buttonWait != Symbols::scriptButtonWaits().end()
        && buttonWait->second == map)
        return FieldKeys::a;
    return {};
}

prylcore::GBAKeys GameManagedIntroDriver::liquidClockInput(ManagedIntroReads& reads,
    const std::vector<int>& tasks, const std::vector<std::uint8_t>& taskBytes, bool faded)
{
    if (faded)
        return {};
    // Tested before the script context, so this clock state ends the run whatever script is
    // active.
    if (reads.byte(liquidClockState) == liquidClockBroken)
        throw GameManagedIntroError(GameManagedIntroError::Case::nativeClockUnavailable);
    const IntroScriptContext context(reads, fieldScriptContext);
    if (context.depth == 0)
        return {};
    static const std::set<profile::Address> clockCallers { 0x08972794, 0x089728AD, 0x0895CDC6, 0x0895CDD5,
        0x0895CDEF, 0x0895CDFE };
    static const std::set<profile::Address> settingCallers { 0x0895CE2A, 0x0895CE38, 0x0895CE46 };
    std::optional<profile::Address> messageWait;
    std::optional<profile::Address> buttonWait;
    // The caller decides which positions count as waits. The clock question has no button wait, so
    // buttonWait stays empty and equals no position.
    if (clockCallers.contains(context.caller)) {
        messageWait = 0x081A4E5A;
        buttonWait = 0x081A4E5B;
    } else if (settingCallers.contains(context.caller)) {
        messageWait = 0x081A4E47;
        buttonWait = 0x081A4E48;
    } else if (context.caller == liquidClockQuestionCaller) {
        messageWait = 0x081A4E62;
    }
    // Position and native function must match as a pair; a known position under another native
    // gets no key.
    if (context.mode == IntroScriptContext::waitingInNative
        && ((context.position == messageWait && context.native == fieldMessageWaitNative)
            || (context.position == buttonWait && context.native == fieldButtonWaitNative)))
        return FieldKeys::a;
    if (context.caller != liquidClockQuestionCaller || context.position != fieldYesNoScript)
        return {};
    const auto yesNo = running(tasks, taskBytes, fieldYesNoTask);
    // A missing, doubled or still unready menu means waiting, not an error.
    if (yesNo.size() != 1 || !yesNoReady(taskBytes, yesNo.front()))
        return {};
    const auto menu = reads.bytes(liquidListMenu, 3);
    // Byte 0 is the cursor row. Row 0 is confirmed with A; from row 1 the cursor first moves up,
    // and a later call confirms. Other values throw invalidMenu.
    require(menu[1] == 0 && menu[2] == 1 && menu[0] <= 1, FieldCase::invalidMenu);
    return menu[0] == 0 ? FieldKeys::a : FieldKeys::up;
}

} // namespace prylfeatures
