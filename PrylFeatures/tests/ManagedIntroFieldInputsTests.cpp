/*
 * Drives the field input methods of GameManagedIntroDriver through overworld scenes built by hand
 * and checks the key each one returns. A test writes the script context, tasks and list menu into
 * a FieldScene, then asks for a key; the scene passes a snapshot of its memory and the task bytes
 * to the driver. The driver lives as long as its scene, so answers given earlier in a test decide
 * what it accepts later. States that do not fit the expected script are checked through the error
 * they throw.
 */
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "ScriptedGameMemory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using FieldErrorCase = FireRedContinueError::Case;
using FieldKey = prylcore::GBAKeys;
using RadicalRed = RadicalRedIntroSymbols;

constexpr std::uint32_t fieldContext = 0x03000EB0;
constexpr std::uint32_t fieldMenu = 0x0203ADE4 + 2;
// The yes/no questions share this one script position, so which of them is open shows only in the
// caller stored on the context's stack. A multichoice menu is told apart by the position itself.
constexpr std::uint32_t fieldYesNoPosition = 0x081A4E65;
constexpr std::uint32_t fieldYesNoTask = 0x0809CE55;
constexpr std::uint32_t fieldMultichoiceTask = 0x0809CC99;

// An overworld scene of a hack's introduction: the event script context, the menu tasks and the list
// menu, as the field inputs read them.
struct FieldScene {
    // The profile is kept by reference and must outlive the scene. The default name has three
    // characters, which the name confirmation cases count on.
    explicit FieldScene(const GameProfile& game, std::uint8_t gender = 0, std::string_view username = "Abc")
        : profile(game)
        , driver(game.sha1, 1, 0, username, gender)
    {
        // The save blocks are reached through pointers in memory, so both pointer words must be
        // set before the driver can find a name or gender there.
        memory.word(*profile.saveBlocks.block1.pointer(), profile.saveBlocks.block1.block());
        memory.word(*profile.saveBlocks.block2.pointer(), profile.saveBlocks.block2.block());
    }
    // Lays out the script context: depth in byte 0, mode in byte 1, the native function at offset
    // 4, the position at 8 and the call stack from 12.
    void context(std::uint8_t depth, std::uint8_t mode, std::uint32_t native, std::uint32_t position,
        std::uint32_t caller = 0)
    {
        // Clearing the whole context first keeps a caller from an earlier question from staying on
        // the stack.
        memory.bytes(fieldContext, std::vector<std::uint8_t>(92, 0));
        memory.byte(fieldContext, depth);
        memory.byte(fieldContext + 1, mode);
        memory.word(fieldContext + 4, native);
        memory.word(fieldContext + 8, position);
        // The caller goes into the top stack entry: depth 1 writes at offset 12, depth 20 at 88,
        // the last word of the 92 bytes. Depth 0 has no caller, and depth 21 would write past the
        // end, so the value is dropped for both.
        if (depth > 0 && depth <= 20)
            memory.word(fieldContext + 8 + 4 * depth, caller);
    }
    // Fills one 40-byte task record; the 640 bytes hold slots 0 to 15. The slot is also appended
    // to the list of running tasks, so using a slot again without clearTasks() lists it twice.
    void task(int slot, std::uint32_t function, std::uint16_t count = 5)
    {
        const auto at = static_cast<std::size_t>(slot) * 40;
        // The function pointer is stored little-endian: 0x0809CE55 becomes 55 CE 09 08.
        for (int i = 0; i < 4; ++i)
            taskBytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(function >> (8 * i));
        taskBytes[at + 4] = 1;
        // Only the low byte of the count is written, so a count must stay below 256.
        taskBytes[at + 12] = static_cast<std::uint8_t>(count);
        tasks.push_back(slot);
    }
    void clearTasks()
    {
        tasks.clear();
        std::fill(taskBytes.begin(), taskBytes.end(), 0);
    }
    // Writes three bytes: the cursor, a zero and the highest entry. A menu with entries 0 to 3
    // therefore has highest 3, not 4.
    void menu(std::uint8_t cursor, std::uint8_t highest, std::uint32_t at = fieldMenu)
    {
        memory.bytes(at, { cursor, 0, highest });
    }
    FieldKey radicalRed(bool faded = false)
    {
        // A new snapshot for each ask lets the driver see what the test has written since the last
        // one, such as a moved cursor.
        const auto snapshot = memory.snapshot();
        ManagedIntroReads reads(snapshot);
        return driver.radicalRedFieldInput(reads, tasks, taskBytes, faded, profile.idle.lockFieldControls);
    }
    FieldKey redux(IntroMapKey map, bool faded = false)
    {
        const auto snapshot = memory.snapshot();
        ManagedIntroReads reads(snapshot);
        return driver.reduxFieldInput(reads, tasks, taskBytes, faded, map);
    }
    FieldKey clock(bool faded = false)
    {
        const auto snapshot = memory.snapshot();
        ManagedIntroReads reads(snapshot);
        return driver.liquidClockInput(reads, tasks, taskBytes, faded);
    }
    // Answers the open list menu as the game does, until A; the entry chosen.
    std::uint8_t answer(const std::function<FieldKey()>& ask)
    {
        // The longest menu here ends at entry 4, which takes four moves and the A press, so ten
        // asks are enough unless the driver goes back and forth.
        for (int i = 0; i < 10; ++i) {
            const auto key = ask();
            const std::uint8_t cursor = memory.read(fieldMenu);
            if (key == FieldKey::a)
                return cursor;
            // This expectation does not stop the loop: a key that is neither down nor up is
            // recorded as a failure and then moves the cursor up.
            EXPECT_TRUE(key == FieldKey::down || key == FieldKey::up);
            memory.byte(
                fieldMenu, static_cast<std::uint8_t>(key == FieldKey::down ? cursor + 1 : cursor - 1));
        }
        ADD_FAILURE() << "the menu was never answered";
        return 0xFF;
    }

    const GameProfile& profile;
    GameManagedIntroDriver driver;
    savedrivertest::ScriptedGameMemory memory;
    std::vector<int> tasks;
    std::vector<std::uint8_t> taskBytes = std::vector<std::uint8_t>(640, 0);
};

// Runs the ask and returns the case of the error it throws. Other exception types pass through to
// the test framework.
template <typename Ask> FieldErrorCase fieldError(Ask&& ask)
{
    try {
        ask();
    } catch (const FireRedContinueError& error) {
        return error.errorCase();
    }
    // Reaching this point means nothing was thrown. The failure is recorded here, and the value
    // returned after it only satisfies the return type; no test expects it.
    ADD_FAILURE() << "the scene was accepted";
    return FieldErrorCase::retired;
}

// Radical Red's bedroom script, one question after the other; each is answered before the next is shown.
TEST(RadicalRedFieldInput, AnswersTheCustomizationInItsOrder)
{
    FieldScene scene(GameProfile::radicalRed());
    const auto ask = [&] { return scene.radicalRed(); };
    // A message wait comes first: the caller is one of Radical Red's message callers, so the
    // driver presses A.
    scene.context(1, 2, RadicalRed::messageWaitNative(), 0x081A4E5A, 0x0904EDE7);
    EXPECT_EQ(scene.radicalRed(), FieldKey::a);

    struct Question {
        bool yesNo;
        std::uint32_t where;
        std::uint8_t highest;
    };
    // The custom and difficulty menus each appear twice and must be answered differently the
    // second time: entry 0 then 3, and entry 2 then 4. The driver can tell the visits apart only
    // by what it answered before, so this order and the single scene matter.
    const std::vector<Question> questions {
        { true, RadicalRed::simplePlayCaller(), 1 },
        { false, RadicalRed::customMenuScript(), 3 },
        { false, RadicalRed::difficultyMenuScript(), 4 },
        { true, RadicalRed::hardcoreOnCaller(), 1 },
        { false, RadicalRed::difficultyMenuScript(), 4 },
        { false, RadicalRed::customMenuScript(), 3 },
    };
    std::vector<std::uint8_t> chosen;
    for (const auto& question : questions) {
        scene.clearTasks();
        if (question.yesNo) {
            // A yes/no question is named by its caller, a multichoice menu by its position, so the
            // same address goes into a different argument in each branch.
            scene.context(1, 1, 0, fieldYesNoPosition, question.where);
            scene.task(3, RadicalRed::yesNoTask());
        } else {
            scene.context(1, 1, 0, question.where);
            scene.task(3, RadicalRed::multichoiceTask());
        }
        scene.menu(0, question.highest);
        chosen.push_back(scene.answer(ask));
    }
    EXPECT_EQ(chosen, (std::vector<std::uint8_t> { 1, 0, 2, 0, 4, 3 }));

    scene.clearTasks();
    scene.context(0, 0, 0, 0);
    // With the script over, the customization counts as done only once the field controls are
    // unlocked. While the lock byte is 1 the driver sends nothing and leaves the flag unset.
    scene.memory.byte(scene.profile.idle.lockFieldControls, 1);
    EXPECT_TRUE(scene.radicalRed().isEmpty());
    EXPECT_FALSE(scene.driver.radicalRedCustomized);
    scene.memory.byte(scene.profile.idle.lockFieldControls, 0);
    EXPECT_TRUE(scene.radicalRed().isEmpty());
    EXPECT_TRUE(scene.driver.radicalRedCustomized);
}

TEST(RadicalRedFieldInput, WaitsForTheYesNoMenuToTakeInput)
{
    FieldScene scene(GameProfile::radicalRed());
    scene.context(1, 1, 0, fieldYesNoPosition, RadicalRed::simplePlayCaller());
    // At count 4 the yes/no task does not take input yet, so the driver waits; at 5 it moves down
    // from entry 0 toward entry 1, its answer to this question.
    scene.task(3, RadicalRed::yesNoTask(), 4);
    scene.menu(0, 1);
    EXPECT_TRUE(scene.radicalRed().isEmpty());
    scene.clearTasks();
    scene.task(3, RadicalRed::yesNoTask(), 5);
    EXPECT_EQ(scene.radicalRed(), FieldKey::down);
}

TEST(RadicalRedFieldInput, RefusesScriptsOutOfOrder)
{
    struct Case {
        const char* what;
        std::function<void(FieldScene&)> set;
        FieldErrorCase error;
    };
    const std::vector<Case> cases {
        { "difficulty menu before the customization's entry 0",
            [](FieldScene& s) {
                s.context(1, 1, 0, RadicalRed::difficultyMenuScript());
                s.task(3, RadicalRed::multichoiceTask());
            },
            FieldErrorCase::unknownState },
        { "hardcore asked again",
            [](FieldScene& s) {
                // The flags are set directly to stand for a run that has already gone this far,
                // without playing the earlier questions.
                s.driver.radicalRedDifficultyEntered = true;
                s.driver.radicalRedHardcoreChosen = true;
                s.context(1, 1, 0, fieldYesNoPosition, RadicalRed::hardcoreOnCaller());
                s.task(3, RadicalRed::yesNoTask());
            },
            FieldErrorCase::unknownState },
        { "simple play asked after the difficulty",
            [](FieldScene& s) {
                s.driver.radicalRedDifficultyEntered = true;
                s.context(1, 1, 0, fieldYesNoPosition, RadicalRed::simplePlayCaller());
                s.task(3, RadicalRed::yesNoTask());
            },
            FieldErrorCase::unknownState },
        { "a menu of an unknown script",
            [](FieldScene& s) {
                s.context(1, 1, 0, 0x08000001);
                s.task(3, RadicalRed::multichoiceTask());
            },
            FieldErrorCase::unknownState },
        { "both kinds of menu",
            [](FieldScene& s) {
                s.context(1, 1, 0, RadicalRed::customMenuScript());
                s.task(3, RadicalRed::multichoiceTask());
                s.task(4, RadicalRed::yesNoTask());
            },
            FieldErrorCase::unknownState },
        { "two multichoice menus",
            [](FieldScene& s) {
                s.context(1, 1, 0, RadicalRed::customMenuScript());
                s.task(3, RadicalRed::multichoiceTask());
                s.task(4, RadicalRed::multichoiceTask());
            },
            FieldErrorCase::unknownState },
        { "call depth 21", [](FieldScene& s) { s.context(21, 2, 0, 0); }, FieldErrorCase::unknownState },
        { "mode 3", [](FieldScene& s) { s.context(1, 3, 0, 0); }, FieldErrorCase::unknownState },
        { "a menu whose range is not the expected one",
            [](FieldScene& s) {
                s.context(1, 1, 0, RadicalRed::customMenuScript());
                s.task(3, RadicalRed::multichoiceTask());
                s.menu(0, 2);
            },
            FieldErrorCase::invalidMenu },
    };
    for (const auto& testCase : cases) {
        FieldScene scene(GameProfile::radicalRed());
        // Entries 0 to 3 are the range of the custom menu. The difficulty and yes/no cases have
        // other ranges, yet they expect unknownState, so the order of the script has to be judged
        // before the range.
        scene.menu(0, 3);
        testCase.set(scene);
        EXPECT_EQ(fieldError([&] { scene.radicalRed(); }), testCase.error) << testCase.what;
    }
}

TEST(RadicalRedFieldInput, PressesAOnlyOnItsOwnMessageWaits)
{
    struct Case {
        std::uint8_t depth;
        std::uint32_t native;
        std::uint32_t position;
        std::uint32_t caller;
        bool pressed;
    };
    // Inside a called script the caller decides, as with 0x0904F126 against the unknown
    // 0x08000001. At depth 0 there is no caller, so the position itself must be known. The button
    // wait also needs its own position, 0x081A5026.
    const std::vector<Case> cases {
        { 1, RadicalRed::messageWaitNative(), 0x081A4E62, 0x0904F126, true },
        { 1, RadicalRed::messageWaitNative(), 0x081A4E62, 0x08000001, false },
        { 0, RadicalRed::messageWaitNative(), 0x0904EE50, 0, true },
        { 0, RadicalRed::messageWaitNative(), 0x081A4E5A, 0, false },
        { 1, RadicalRed::buttonWaitNative(), 0x081A5026, 0x0904F132, true },
        { 0, RadicalRed::buttonWaitNative(), 0x081A5026, 0, false },
        { 1, RadicalRed::buttonWaitNative(), 0x081A4E5A, 0x0904F132, false },
    };
    for (const auto& testCase : cases) {
        FieldScene scene(GameProfile::radicalRed());
        scene.context(testCase.depth, 2, testCase.native, testCase.position, testCase.caller);
        EXPECT_EQ(scene.radicalRed() == FieldKey::a, testCase.pressed) << std::hex << testCase.position;
        // While the screen is faded no key may be sent, even on a wait that would otherwise get A.
        EXPECT_TRUE(scene.radicalRed(true).isEmpty());
    }
}

TEST(ReduxFieldInput, AnswersGenderNameAndDifficulty)
{
    FieldScene scene(GameProfile::redux(), 1, "Kai-M.3");
    const auto onGenderMap = [&] { return scene.redux({ 6, 17 }); };
    const auto onNameMap = [&] { return scene.redux({ 0, 4 }); };
    scene.context(1, 1, 0, 0x08972E10);
    scene.task(2, fieldMultichoiceTask);
    scene.menu(0, 1);
    // The scene was built with gender 1, and the entry chosen must match it.
    EXPECT_EQ(scene.answer(onGenderMap), 1);

    scene.clearTasks();
    scene.task(2, fieldYesNoTask);
    scene.context(1, 1, 0, fieldYesNoPosition, 0x0896C0C0);
    scene.menu(0, 1);
    EXPECT_EQ(scene.answer(onGenderMap), 0);

    // The name confirmation, once the naming screen has typed the whole name.
    const auto& blocks = scene.profile.saveBlocks;
    // The confirmation is accepted only if the save block holds the whole name and the driver
    // typed all of it. The last encoded byte is not typed, hence the size minus one.
    scene.memory.bytes(blocks.block2.block(), scene.driver.name.encoded());
    scene.memory.byte(blocks.block2.block() + blocks.gender, 1);
    scene.driver.keyboardKind = 0;
    scene.driver.typed = scene.driver.name.encoded().size() - 1;
    // The yes/no task and its menu are still in place from the question before, with the cursor on
    // 0, so only the context has to change.
    scene.context(1, 1, 0, fieldYesNoPosition, 0x089712DF);
    EXPECT_EQ(scene.answer(onNameMap), 0);
    EXPECT_TRUE(scene.driver.playerNamed);

    scene.clearTasks();
    scene.task(2, fieldMultichoiceTask);
    scene.context(1, 1, 0, 0x082A168F);
    scene.menu(0, 4);
    EXPECT_FALSE(scene.driver.reduxDifficultyChosen);
    EXPECT_EQ(scene.answer(onNameMap), 2);
    EXPECT_TRUE(scene.driver.reduxDifficultyChosen);
}

TEST(ReduxFieldInput, RefusesCutsceneStatesOutOfOrder)
{
    struct Case {
        const char* what;
        std::function<void(FieldScene&)> set;
        FieldErrorCase error;
    };
    const std::vector<Case> cases {
        { "difficulty before the name",
            [](FieldScene& s) {
                s.context(1, 1, 0, 0x082A168F);
                s.task(2, fieldMultichoiceTask);
            },
            FieldErrorCase::unknownState },
        { "gender after the name",
            [](FieldScene& s) {
                s.driver.playerNamed = true;
                s.context(1, 1, 0, 0x08972E10);
                s.task(2, fieldMultichoiceTask);
            },
            FieldErrorCase::unknownState },
        { "name confirmation after part of the name",
            [](FieldScene& s) {
                s.driver.keyboardKind = 0;
                s.driver.typed = 1;
                s.context(1, 1, 0, fieldYesNoPosition, 0x089712DF);
                s.task(2, fieldYesNoTask);
            },
            FieldErrorCase::wrongIdentity },
        { "name confirmation without the naming screen",
            [](FieldScene& s) {
                // The keyboard fields keep their initial values here, as if the naming screen had
                // never been seen.
                s.context(1, 1, 0, fieldYesNoPosition, 0x089712DF);
                s.task(2, fieldYesNoTask);
            },
            FieldErrorCase::wrongIdentity },
        { "name confirmation over another name",
            [](FieldScene& s) {
                s.driver.keyboardKind = 0;
                // Three typed characters are the full length of the default name, but the save
                // block was never given that name, so the comparison itself must fail.
                s.driver.typed = 3;
                s.context(1, 1, 0, fieldYesNoPosition, 0x089712DF);
                s.task(2, fieldYesNoTask);
            },
            FieldErrorCase::wrongIdentity },
        { "a yes/no outside the script's yes/no",
            [](FieldScene& s) {
                s.context(1, 1, 0, 0x081A4E66, 0x0896C0C0);
                s.task(2, fieldYesNoTask);
            },
            FieldErrorCase::unknownState },
        { "two yes/no menus",
            [](FieldScene& s) {
                s.context(1, 1, 0, fieldYesNoPosition, 0x0896C0C0);
                s.task(2, fieldYesNoTask);
                s.task(3, fieldYesNoTask);
            },
            FieldErrorCase::unknownState },
    };
    for (const auto& testCase : cases) {
        FieldScene scene(GameProfile::redux());
        scene.menu(0, 1);
        testCase.set(scene);
        EXPECT_EQ(fieldError([&] { scene.redux({ 0, 4 }); }), testCase.error) << testCase.what;
    }
}

TEST(ReduxFieldInput, PressesAOnlyOnWaitsOfTheMapItStandsOn)
{
    struct Case {
        std::uint8_t depth;
        std::uint32_t native;
        std::uint32_t position;
        std::uint32_t caller;
        IntroMapKey map;
        bool pressed;
    };
    // A wait gets A only on the map its caller belongs to: 0x0897353D counts on { 6, 17 } and not
    // on { 0, 4 }. The native function must fit too, as 0x081A4E48 is accepted with 0x0806B899 but
    // not with 0x0806951D. At depth 0 the position is tied to the map instead.
    const std::vector<Case> cases {
        { 1, 0x0806951D, 0x081A4E5A, 0x0897353D, { 6, 17 }, true },
        { 1, 0x0806951D, 0x081A4E5A, 0x0897353D, { 0, 4 }, false },
        { 1, 0x0806B899, 0x081A4E48, 0x09F10FA3, { 0, 4 }, true },
        { 1, 0x0806951D, 0x081A4E48, 0x09F10FA3, { 0, 4 }, false },
        { 1, 0x0806951D, 0x081A4E62, 0x0896C0C0, { 6, 17 }, true },
        { 1, 0x0806951D, 0x081A4E62, 0x0896C0C0, { 0, 4 }, false },
        { 1, 0x0806951D, 0x081A4E62, 0x089712DF, { 0, 4 }, true },
        { 0, 0x0806B899, 0x08280BB8, 0, { 6, 17 }, true },
        { 0, 0x0806B899, 0x08280BB8, 0, { 0, 4 }, false },
        { 0, 0x0806951D, 0x081A4E5A, 0, { 6, 17 }, false },
        { 0, 0x0806B899, 0x081A4E5B, 0, { 6, 17 }, false },
    };
    for (const auto& testCase : cases) {
        FieldScene scene(GameProfile::redux());
        scene.context(testCase.depth, 2, testCase.native, testCase.position, testCase.caller);
        EXPECT_EQ(scene.redux(testCase.map) == FieldKey::a, testCase.pressed)
            << std::hex << testCase.position;
        EXPECT_TRUE(scene.redux(testCase.map, true).isEmpty());
    }
}

TEST(LiquidClockInput, AnswersTheClockSetUp)
{
    struct Case {
        std::uint8_t depth;
        std::uint8_t mode;
        std::uint32_t native;
        std::uint32_t position;
        std::uint32_t caller;
        FieldKey key;
    };
    // Native function, position and caller are matched together: 0x081A4E47 gets A with caller
    // 0x0895CE2A but not with 0x08972794. The last two cases show that mode 2 and a caller on the
    // stack are needed as well. An empty key means no input.
    const std::vector<Case> cases {
        { 1, 2, 0x0806951D, 0x081A4E5A, 0x08972794, FieldKey::a },
        { 1, 2, 0x0806B899, 0x081A4E5B, 0x0895CDFE, FieldKey::a },
        { 1, 2, 0x0806951D, 0x081A4E47, 0x0895CE2A, FieldKey::a },
        { 1, 2, 0x0806B899, 0x081A4E48, 0x0895CE46, FieldKey::a },
        { 1, 2, 0x0806951D, 0x081A4E62, 0x08A19942, FieldKey::a },
        { 1, 2, 0x0806951D, 0x081A4E47, 0x08972794, {} },
        { 1, 2, 0x0806B899, 0x081A4E5A, 0x08972794, {} },
        { 1, 1, 0x0806951D, 0x081A4E5A, 0x08972794, {} },
        { 0, 2, 0x0806951D, 0x081A4E5A, 0, {} },
    };
    for (const auto& testCase : cases) {
        FieldScene scene(GameProfile::liquidCrystal());
        scene.context(testCase.depth, testCase.mode, testCase.native, testCase.position, testCase.caller);
        EXPECT_EQ(scene.clock(), testCase.key) << std::hex << testCase.position;
    }
}

TEST(LiquidClockInput, AnswersTheClockQuestionYes)
{
    constexpr std::uint32_t clockMenu = 0x0203ADE6;
    struct Case {
        std::uint16_t count;
        std::uint8_t cursor;
        std::uint8_t highest;
        FieldKey key;
    };
    // Yes is entry 0, so a cursor on 1 is moved up before A is pressed, and a task at count 4 gets
    // nothing.
    for (const auto& testCase :
        std::vector<Case> { { 5, 0, 1, FieldKey::a }, { 5, 1, 1, FieldKey::up }, { 4, 1, 1, {} } }) {
        FieldScene scene(GameProfile::liquidCrystal());
        scene.context(1, 1, 0, fieldYesNoPosition, 0x08A19942);
        scene.task(6, fieldYesNoTask, testCase.count);
        scene.menu(testCase.cursor, testCase.highest, clockMenu);
        EXPECT_EQ(scene.clock(), testCase.key);
    }
    FieldScene wrongRange(GameProfile::liquidCrystal());
    wrongRange.context(1, 1, 0, fieldYesNoPosition, 0x08A19942);
    wrongRange.task(6, fieldYesNoTask);
    wrongRange.menu(0, 2, clockMenu);
    EXPECT_EQ(fieldError([&] { wrongRange.clock(); }), FieldErrorCase::invalidMenu);
}

TEST(LiquidClockInput, StopsWhenTheClockCannotBeUsed)
{
    FieldScene scene(GameProfile::liquidCrystal());
    scene.context(1, 2, 0x0806951D, 0x081A4E5A, 0x08972794);
    // The context is a message wait that would get A, so this byte alone makes the difference:
    // 0xD9 throws and 0xD8 does not. A faded screen returns no key before the byte can stop the
    // driver.
    scene.memory.byte(0x0300553C, 0xD9);
    EXPECT_THROW(scene.clock(), GameManagedIntroError);
    EXPECT_TRUE(scene.clock(true).isEmpty());
    scene.memory.byte(0x0300553C, 0xD8);
    EXPECT_EQ(scene.clock(), FieldKey::a);
}

} // namespace
} // namespace prylfeatures
