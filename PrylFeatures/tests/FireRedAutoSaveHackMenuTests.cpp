/*
 * Checks saving through a start menu that is a grid screen of the hack's own, first the grid
 * arithmetic and then whole drives. FireRed's profile is copied and given such a menu, and a
 * scripted game plays it. GridRun keeps the game and its driver together, so a test can change one
 * between steps and see how the other answers. The driver finds the SAVE cell, walks to it and
 * then answers the usual save dialogue; whatever it can't account for must end in a save error.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/HackMenuGrid.hpp"
#include "SaveDriverHarness.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using GridGame = savedrivertest::ScriptedSaveGame;
using GridCase = FireRedAutoSaveError::Case;
using GridStage = FireRedAutoSaveDriver::Stage;
using GridKey = prylcore::GBAKeys;

// The filler cells in these tests leave this value out, so SAVE appears just where a test puts it.
constexpr std::uint8_t gridSave = 0x07;

// FireRed described as a hack whose start menu is a 3 by 3 grid screen of its own.
const GameProfile& gridProfile()
{
    // Built once and kept for the whole run, so the reference that gridMenu hands out into it
    // stays valid.
    static const GameProfile profile = [] {
        GameProfile hack = GameProfile::fireRed();
        // Replaces the way the menu is recognised and leaves the rest as FireRed has it, including
        // the SHA-1 and the save dialogue.
        hack.autoSave.menuOpen.value = profile::AutoSaveLayout::HackMenu {
            .callbacks = { 0x08700001, 0x08700011 },
            .task = 0x08700101,
            .statePointer = 0x0203F000,
            .cursorOffset = 4,
            .columns = 3,
            .itemsOffset = 8,
            .maxItems = 9,
            .saveItem = gridSave,
            .saveTask = 0x08700201,
            .closeCallback = 0x08700301,
            .returnCallback = 0x08700401,
            .saveDialogTask = 0x08700501,
        };
        return hack;
    }();
    return profile;
}

const profile::AutoSaveLayout::HackMenu& gridMenu()
{
    // std::get would throw if the profile described its menu in another way.
    return std::get<profile::AutoSaveLayout::HackMenu>(gridProfile().autoSave.menuOpen.value);
}

// A grid game standing idle, SAVE in cell 4, the cursor in cell 0, with its driver.
struct GridRun {
    GridRun()
        : game(gridProfile())
        , driver(savedrivertest::readyObservation(game), game.sequence)
    {
        game.setGrid({ 1, 2, 3, 4, gridSave, 5, 6, 8, 9 }, 0);
        // The copy shares FireRed's SHA-1, so the cartridge's identity doesn't tell the two apart.
        // The grid profile is therefore put into the driver directly, before its first step.
        driver.profile = gridProfile();
    }
    // Drives to the end and returns the save error, or nothing if the driver got as far as waiting
    // for evidence.
    std::optional<GridCase> error(int maximumSteps = 200)
    {
        try {
            savedrivertest::driveToEvidence(driver, game, maximumSteps);
        } catch (const FireRedAutoSaveError& failure) {
            EXPECT_EQ(driver.stage, GridStage::failed);
            return failure.errorCase();
        }
        return std::nullopt;
    }
    // Plays the drive until the grid shows, before the step that reads it.
    void atMenu()
    {
        for (int i = 0; i < 20 && game.phase != GridGame::Phase::menu; ++i)
            game.play(std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(driver, game)).script);
        // A failed ASSERT leaves this helper but not the test that called it; the test is still
        // marked as failed.
        ASSERT_EQ(game.phase, GridGame::Phase::menu);
    }

    // Must stay declared before the driver, which is built from it: members are initialised in the
    // order of their declaration.
    GridGame game;
    FireRedAutoSaveDriver driver;
};

// Flattens a script into pairs of key and frame count, so that a test can compare its whole shape
// at once.
std::vector<std::pair<GridKey, std::uint32_t>> gridSteps(const FireRedAutoSaveInput& input)
{
    std::vector<std::pair<GridKey, std::uint32_t>> steps;
    for (const auto& step : input.script.steps())
        steps.emplace_back(step.keys(), step.frameCount());
    return steps;
}

TEST(HackMenuGrid, FindsTheOneSaveCell)
{
    struct Case {
        std::vector<std::uint8_t> items;
        std::optional<int> slot;
    };
    // The slot counts from 0. Two matches give no slot, just like none, because the choice would
    // be a guess.
    for (const auto& testCase : std::vector<Case> { { { 1, 2, gridSave }, 2 }, { { gridSave }, 0 },
             { { 1, gridSave, gridSave }, std::nullopt }, { { 1, 2 }, std::nullopt }, { {}, std::nullopt } })
        EXPECT_EQ(HackMenuGrid::saveSlot(testCase.items, gridSave), testCase.slot);
}

TEST(HackMenuGrid, ClimbsFirstThenFixesTheColumnThenDescends)
{
    struct Case {
        int from;
        int to;
        int columns;
        GridKey key;
    };
    // With 3 columns, cell 5 is row 1, column 2 and cell 1 is row 0, column 1, so the first move
    // is Up and Left comes later. From 2 to 3 the target is a row lower, so the column is fixed
    // first, with Left. From 4 to 4 the answer is still a key, so a caller has to check for
    // arrival before it asks for a step.
    for (const auto& testCase : std::vector<Case> {
             { 0, 4, 3, GridKey::right },
             { 1, 4, 3, GridKey::down },
             { 5, 1, 3, GridKey::up },
             { 2, 1, 3, GridKey::left },
             { 8, 0, 3, GridKey::up },
             { 3, 2, 3, GridKey::up },
             { 2, 3, 3, GridKey::left },
             { 0, 3, 1, GridKey::down },
             { 4, 4, 3, GridKey::up },
         })
        EXPECT_EQ(HackMenuGrid::step(testCase.from, testCase.to, testCase.columns), testCase.key)
            << testCase.from << " to " << testCase.to;
}

TEST(HackMenuSave, SavesThroughTheGridAndItsDialogue)
{
    GridRun run;
    const auto pressed = savedrivertest::driveToEvidence(run.driver, run.game);
    // Empty entries are dropped, so this test fixes the order of the presses and not the number of
    // waits between them.
    std::vector<GridKey> keys;
    for (const auto key : pressed)
        if (!key.isEmpty())
            keys.push_back(key);
    // Start, across and down to SAVE, A; the message tapped, the cursor up to YES, YES, YES to overwrite.
    const std::vector<GridKey> expected { GridKey::start, GridKey::right, GridKey::down, GridKey::a,
        GridKey::a, GridKey::up, GridKey::a, GridKey::a };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(run.driver.stage, GridStage::awaitingEvidence);
    EXPECT_EQ(run.game.phase, GridGame::Phase::closed);
    // Right and Down, from cell 0 to cell 4. Start, A and the Up in the dialogue don't count as
    // navigation.
    EXPECT_EQ(run.driver.navigationCount, 2);
    EXPECT_EQ(
        run.game.memory.snapshot().read32(gridProfile().idle.saveCounter), GridGame::initialCounter + 1);
}

TEST(HackMenuSave, ScriptsHaveTheirFixedShapes)
{
    GridRun run;
    const auto start = std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game));
    // 15 frames: one idle, six with Start held and eight to let the game react.
    EXPECT_EQ(gridSteps(start),
        (std::vector<std::pair<GridKey, std::uint32_t>> {
            { GridKey {}, 1 }, { GridKey::start, 6 }, { GridKey {}, 8 } }));
    EXPECT_EQ(run.driver.hackMenuSince, run.game.sequence);
    run.game.play(start.script);
    // The screen is up but its task not yet: a one-frame wait.
    const auto wait = std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game));
    EXPECT_EQ(gridSteps(wait), (std::vector<std::pair<GridKey, std::uint32_t>> { { GridKey {}, 1 } }));
    run.game.play(wait.script);
    const auto move = std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game));
    // A move has no idle frame in front, so it takes 14 frames where Start takes 15.
    EXPECT_EQ(gridSteps(move),
        (std::vector<std::pair<GridKey, std::uint32_t>> { { GridKey::right, 6 }, { GridKey {}, 8 } }));
    EXPECT_TRUE(run.game.guardsHold(move.expectations));
}

TEST(HackMenuSave, AnswersTheYesNoCursorAndCountsEachAnswer)
{
    GridRun run;
    const auto dialogStep = gridProfile().autoSave.saveDialog.askSaveAnswer;
    for (int i = 0; i < 100 && run.game.phase != GridGame::Phase::askSave; ++i)
        run.game.play(std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game)).script);
    ASSERT_EQ(run.game.phase, GridGame::Phase::askSave);
    const auto up = std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game));
    EXPECT_EQ(gridSteps(up).front(), std::make_pair(GridKey::up, 6u));
    // Moving the cursor to YES already counts as an attempt, and the A that follows is the second.
    // Both draw on the same limit for this dialogue step.
    EXPECT_EQ(run.driver.promptAttempts[dialogStep], 1);
    run.game.play(up.script);
    const auto yes = std::get<FireRedAutoSaveInput>(savedrivertest::stepOnce(run.driver, run.game));
    EXPECT_EQ(gridSteps(yes).front(), std::make_pair(GridKey::a, 6u));
    EXPECT_EQ(run.driver.promptAttempts[dialogStep], 2);
}

TEST(HackMenuSave, RefusesMenusItCannotAccountFor)
{
    struct Case {
        const char* what;
        std::function<void(GridRun&)> change;
        GridCase error;
    };
    const auto& menu = gridMenu();
    const std::vector<Case> cases {
        { "two SAVE cells",
            [](GridRun& r) {
                r.game.setGrid({ gridSave, 2, 3, 4, gridSave, 5, 6, 8, 9 }, 1);
            },
            GridCase::unknownMenu },
        { "no SAVE cell",
            [](GridRun& r) {
                r.game.setGrid({ 1, 2, 3, 4, 5, 6, 8, 9, 10 }, 1);
            },
            GridCase::unknownMenu },
        { "the cursor past the items",
            [](GridRun& r) {
                // Nine items fill cells 0 to 8, so cursor 9 is the first value outside the grid.
                r.game.setGrid({ 1, 2, 3, 4, gridSave, 5, 6, 8, 9 }, 9);
            },
            GridCase::unknownMenu },
        { "the cursor never moves", [](GridRun& r) { r.game.cursorStuck = true; }, GridCase::unknownMenu },
        { "the menu never opens", [](GridRun& r) { r.game.ignoresStart = true; }, GridCase::unknownMenu },
        { "another trainer",
            [](GridRun& r) { r.game.memory.byte(r.game.block2 + gridProfile().saveBlocks.trainerId, 0x13); },
            GridCase::unsafeWorld },
        { "a flash write while navigating",
            [&](GridRun& r) {
                // Driving to the grid first places the change after Start was accepted, so it is
                // the navigation that must refuse it and not the check of the idle world.
                r.atMenu();
                r.game.memory.half(gridProfile().idle.flashRemaining, 1);
            },
            GridCase::unknownMenu },
        { "the state record at the end of work RAM",
            [&](GridRun& r) {
                r.atMenu();
                // Leaves 256 bytes before work RAM ends at 0x02040000, which the driver doesn't
                // accept as room for the record.
                r.game.memory.word(menu.statePointer, 0x0203FF00);
            },
            GridCase::unknownMenu },
        { "a misaligned state record",
            [&](GridRun& r) {
                r.atMenu();
                // Two bytes off a word boundary, though still inside work RAM.
                r.game.memory.word(menu.statePointer, GridGame::gridState + 2);
            },
            GridCase::unknownMenu },
        { "a save task while navigating",
            [&](GridRun& r) {
                r.atMenu();
                // The save task may run once SAVE is chosen, but not while the cursor is still on
                // its way there.
                r.game.setTask(5, menu.saveTask, 0);
            },
            GridCase::unknownMenu },
        { "a foreign callback while navigating",
            [&](GridRun& r) {
                r.atMenu();
                // Neither of the two callbacks the profile lists for the grid screen.
                r.game.memory.word(gridProfile().main.callback2(), 0x08000001);
            },
            GridCase::unknownMenu },
        { "the save reports an error", [](GridRun& r) { r.game.reportsError = true; },
            GridCase::saveReportedError },
        { "the answer is ignored", [](GridRun& r) { r.game.answerIgnored = true; },
            GridCase::promptDidNotAdvance },
    };
    for (const auto& testCase : cases) {
        // A fresh run for each case, since a driver that has failed can't be used again.
        GridRun run;
        testCase.change(run);
        EXPECT_EQ(run.error(), testCase.error) << testCase.what;
    }
}

TEST(HackMenuSave, TheTwentyFirstCursorPressIsRefused)
{
    // Sets the count one below the press under test and takes a single step: from 19 the press
    // goes out and the count is 20, from 20 it is refused.
    for (const auto& [presses, refused] : std::vector<std::pair<int, bool>> { { 20, false }, { 21, true } }) {
        GridRun run;
        run.game.cursorStuck = true;
        run.atMenu();
        // Set by hand so that the step goes straight to moving the cursor instead of finishing the
        // opening.
        run.driver.stage = GridStage::navigating;
        run.driver.navigationCount = presses - 1;
        if (refused) {
            EXPECT_THROW(savedrivertest::stepOnce(run.driver, run.game), FireRedAutoSaveError);
        } else {
            EXPECT_NO_THROW(savedrivertest::stepOnce(run.driver, run.game));
            EXPECT_EQ(run.driver.navigationCount, 20);
        }
    }
}

} // namespace
} // namespace prylfeatures
