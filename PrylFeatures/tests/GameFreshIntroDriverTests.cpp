/*
 * Drives a scripted cartridge without a save from power-on to the start of the new game
 * introduction and checks each answer of the driver. Every call hands the driver a snapshot and a
 * frame number; it answers with a key script to play, with the sign that the introduction has
 * begun, or with an error that ends it. One parameterised test plays the whole way on six games.
 * The others set a phase, tasks and the driver's clock by hand to reach a single decision or
 * limit.
 */
#include "PrylFeatures/savedrivers/GameFreshIntroDriver.hpp"
#include "ScriptedFreshGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using FreshErrorCase = FireRedContinueError::Case;
using FreshKeys = prylcore::GBAKeys;
using FreshGame = savedrivertest::ScriptedFreshGame;
using FreshPhase = FreshGame::Phase;

// One drive on a scripted saveless cartridge; the driver's clock fields are set directly to place a
// call at a chosen moment.
struct FreshRun {
    // The driver is bound to the cartridge, the generation and the first frame at construction,
    // and later calls are checked against them.
    explicit FreshRun(const GameProfile& profile)
        : game(profile)
        , driver(profile.sha1, FreshGame::generation, game.sequence)
    {
    }
    GameFreshIntroAction call()
    {
        // Asking does not move the game on. A test that wants a second answer has to play the
        // input or set the sequence itself.
        return driver.next(game.memory.snapshot(), FreshGame::generation, game.profile.sha1, game.sequence);
    }
    // Places the next call `frames` after the drive's start, past its first input.
    void at(std::uint64_t frames)
    {
        // Both clocks move together, since a call whose sequence differs from driver.expected is
        // refused as stale. Setting released skips the one-frame opening answer; at(400), for
        // example, asks for the decision 400 frames after the start.
        game.sequence = FreshGame::firstSequence + frames;
        driver.expected = game.sequence;
        driver.released = true;
    }
    FireRedContinueInput input()
    {
        auto action = call();
        // EXPECT only records a wrong answer, so std::get then throws and stops the test instead
        // of returning a made-up input.
        EXPECT_TRUE(std::holds_alternative<FireRedContinueInput>(action));
        return std::get<FireRedContinueInput>(action);
    }
    FreshErrorCase error()
    {
        try {
            call();
        } catch (const FireRedContinueError& failure) {
            // Each failure checked through here must also have ended the driver, so every test
            // that uses this helper covers that rule as well.
            EXPECT_TRUE(driver.ended);
            return failure.errorCase();
        }
        ADD_FAILURE() << "the call did not fail";
        // Reached only after a failure has been recorded; the value merely satisfies the return
        // type.
        return FreshErrorCase::retired;
    }

    // Must stay declared before the driver: members are initialised in declaration order, and the
    // driver's constructor arguments read game.sequence.
    FreshGame game;
    GameFreshIntroDriver driver;
};

std::vector<std::pair<FreshKeys, std::uint32_t>> freshSteps(const FireRedContinueInput& input)
{
    std::vector<std::pair<FreshKeys, std::uint32_t>> steps;
    // Keeps the order and length of the steps, so a press followed by a release does not compare
    // equal to one longer press.
    for (const auto& step : input.script.steps())
        steps.emplace_back(step.keys(), step.frameCount());
    return steps;
}

using FreshSteps = std::vector<std::pair<FreshKeys, std::uint32_t>>;

class FreshDrive : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(FreshDrive, BootsFromPowerOnToTheNewGameIntroduction)
{
    FreshRun run(*GetParam());
    std::vector<FreshKeys> pressed;
    bool first = true;
    // The limit keeps a stuck drive from looping forever. Running out of calls shows up below, as
    // the phase is then not the introduction.
    for (int i = 0; i < 200; ++i) {
        const auto action = run.call();
        if (std::holds_alternative<GameFreshIntroBegun>(action))
            break;
        const auto& input = std::get<FireRedContinueInput>(action);
        if (first)
            EXPECT_EQ(freshSteps(input), (FreshSteps { { FreshKeys {}, 1 } }));
        first = false;
        EXPECT_EQ(input.expectedFrameSequence, run.game.sequence);
        EXPECT_TRUE(run.game.guardsHold(input.expectations));
        const auto tasks = GetParam()->world.tasks;
        // One guarded range must span all 640 bytes from the task table's address; two ranges
        // sharing them would not do. Inside the lambda, `run` is an expectation and hides the
        // FreshRun of the same name.
        const bool coversTasks
            = std::any_of(input.expectations.begin(), input.expectations.end(), [&](const auto& run) {
                  return run.address() <= tasks && run.address() + run.bytes().size() >= tasks + 640;
              });
        EXPECT_TRUE(coversTasks);
        // Ranges must be sorted with at least one byte between them. If one covers 0x100 to 0x103,
        // the next may start at 0x105 but not at 0x104, so ranges that touch have to be merged
        // into one.
        for (std::size_t r = 1; r < input.expectations.size(); ++r)
            EXPECT_GT(input.expectations[r].address(),
                input.expectations[r - 1].address() + input.expectations[r - 1].bytes().size());
        // Merges the keys of all steps, as the scripted game takes one key set for the whole
        // length. Waits without keys are played but not recorded, which leaves just the real
        // presses to compare.
        FreshKeys keys;
        for (const auto& step : input.script.steps())
            keys |= step.keys();
        if (!keys.isEmpty())
            pressed.push_back(keys);
        run.game.play(keys, input.script.totalFrames());
    }
    EXPECT_EQ(run.game.phase, FreshPhase::intro);
    EXPECT_TRUE(run.driver.ended);
    // Exactly two presses lead through: Start on the title and A on the menu. A repeated press
    // would fail here.
    EXPECT_EQ(pressed, (std::vector<FreshKeys> { FreshKeys::start, FreshKeys::a }));
    // The drive is over after success too, so one more call is refused although frame and
    // cartridge still match.
    EXPECT_EQ(run.error(), FreshErrorCase::wrongIdentity);
}

INSTANTIATE_TEST_SUITE_P(SixGames, FreshDrive,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(), &GameProfile::liquidCrystal(),
        &GameProfile::inclementEmerald(), &GameProfile::redux(), &GameProfile::radicalRed()));

TEST(FreshIntroDriver, RefusesACartridgeOutsideTheSupportedSet)
{
    try {
        // The refusal comes from the constructor, so no driver for an unknown cartridge ever
        // exists.
        GameFreshIntroDriver driver("0000000000000000000000000000000000000000", 1, 0);
        FAIL() << "an unknown cartridge was accepted";
    } catch (const FireRedContinueError& failure) {
        EXPECT_EQ(failure.errorCase(), FreshErrorCase::wrongIdentity);
    }
}

TEST(FreshIntroDriver, FirstAnswerIsOneFrameEvenOnABootCallback)
{
    FreshRun run(GameProfile::fireRed());
    // The boot phase alone would allow a wait of 30 frames, as the second answer shows. The first
    // answer must still be a single empty frame, and only then is released set.
    run.game.enter(FreshPhase::boot);
    EXPECT_EQ(freshSteps(run.input()), (FreshSteps { { FreshKeys {}, 1 } }));
    EXPECT_TRUE(run.driver.released);
    run.game.sequence += 1;
    EXPECT_EQ(freshSteps(run.input()), (FreshSteps { { FreshKeys {}, 30 } }));
}

TEST(FreshIntroDriver, WaitsForAMainCallbackForAtMost119Frames)
{
    FreshRun run(GameProfile::emerald());
    // Nothing has been entered yet, so the driver is still waiting for a callback it knows. Frame
    // 119 earns one more frame of waiting and frame 120 is an error.
    run.at(119);
    EXPECT_EQ(freshSteps(run.input()), (FreshSteps { { FreshKeys {}, 1 } }));
    FreshRun late(GameProfile::emerald());
    late.at(120);
    EXPECT_EQ(late.error(), FreshErrorCase::unknownState);
}

TEST(FreshIntroDriver, PressesStartOnTheReadyTitleAndWaitsOutAFade)
{
    FreshRun run(GameProfile::fireRed());
    run.game.enter(FreshPhase::title);
    run.game.task(0, FireRedContinueSymbols::titleTask, 3, 1);
    run.at(200);
    // The title is otherwise ready, so the fade alone turns the press into an eight-frame wait.
    // That wait moved driver.expected on, and the later at(300) sets it anew.
    run.game.fade(true);
    EXPECT_EQ(freshSteps(run.input()), (FreshSteps { { FreshKeys {}, 8 } }));
    run.game.fade(false);
    run.at(300);
    const auto press = run.input();
    EXPECT_EQ(freshSteps(press), (FreshSteps { { FreshKeys::start, 1 }, { FreshKeys {}, 1 } }));
    // One frame of Start and one of release make two frames. The frame of the press is stored in
    // titleAt, from which the time allowed for a reaction is measured.
    EXPECT_EQ(run.driver.expected, run.game.sequence + 2);
    EXPECT_TRUE(run.driver.started);
    EXPECT_EQ(run.driver.titleAt, run.game.sequence);
}

TEST(FreshIntroDriver, GivesTheTitleThirtyFramesToReactToStart)
{
    // The press is placed at frame 100. At frame 130 the title has had exactly 30 frames and the
    // driver still waits; at 131 it gives up.
    for (const auto& [after, patient] : { std::pair { 30, true }, std::pair { 31, false } }) {
        FreshRun run(GameProfile::fireRed());
        run.game.enter(FreshPhase::title);
        run.game.task(0, FireRedContinueSymbols::titleTask, 3, 1);
        run.driver.started = true;
        run.driver.titleAt = FreshGame::firstSequence + 100;
        run.at(100 + static_cast<std::uint64_t>(after));
        if (patient)
            EXPECT_EQ(freshSteps(run.input()), (FreshSteps { { FreshKeys {}, 1 } }));
        else
            EXPECT_EQ(run.error(), FreshErrorCase::promptDidNotAdvance);
    }
}

TEST(FreshIntroDriver, RefusesAPressWhileAKeyIsHeld)
{
    // Either halfword alone is enough to refuse. The value has bit 3 set, which is Start on the
    // GBA; with the key already down, a new press would not register as one.
    for (const std::uint32_t offset : { 40u, 44u }) {
        FreshRun run(GameProfile::emerald());
        run.game.enter(FreshPhase::title);
        run.game.task(0, GameProfile::emerald().intro->titlePhases[2]);
        run.game.memory.half(GameProfile::emerald().main.base + offset, 0x0008);
        run.at(50);
        EXPECT_EQ(run.error(), FreshErrorCase::unknownState);
    }
}

TEST(FreshIntroDriver, ASavedGameOnTheMenuStopsTheDriveForGood)
{
    FreshRun run(GameProfile::fireRed());
    run.game.enter(FreshPhase::menuCheck);
    run.game.memory.half(GameProfile::fireRed().autoSave.saveFileStatus, 1);
    run.at(400);
    EXPECT_EQ(run.error(), FreshErrorCase::invalidSave);
    // Clearing the status again does not revive the drive: the second error comes from the driver
    // having ended and not from the save.
    run.game.memory.half(GameProfile::fireRed().autoSave.saveFileStatus, 0);
    EXPECT_EQ(run.error(), FreshErrorCase::wrongIdentity);
}

TEST(FreshIntroDriver, EmeraldEndsOnTheNewGameTaskWhateverElseRuns)
{
    FreshRun run(GameProfile::emerald());
    run.game.enter(FreshPhase::menuCheck);
    // The menu's input task is present with data of its own, yet the new game task in the next
    // slot decides the answer.
    run.game.task(1, GameProfile::emerald().intro->input(), 5, 5);
    run.game.task(2, GameProfile::emerald().intro->newGame);
    run.at(400);
    EXPECT_TRUE(std::holds_alternative<GameFreshIntroBegun>(run.call()));
}

TEST(FreshIntroDriver, OnlyReduxMayShowItsMenuWithoutAMenuTask)
{
    FreshRun redux(GameProfile::redux());
    redux.game.enter(FreshPhase::menuCheck);
    redux.game.task(0, 0);
    redux.at(400);
    // Put back after at(), which sets it. The ordinary first answer is also one empty frame but
    // sets released; as it stays false here, this wait is a separate path.
    redux.driver.released = false;
    EXPECT_EQ(freshSteps(redux.input()), (FreshSteps { { FreshKeys {}, 1 } }));
    EXPECT_FALSE(redux.driver.released);
    EXPECT_EQ(redux.driver.expected, redux.game.sequence + 1);

    FreshRun fireRed(GameProfile::fireRed());
    fireRed.game.enter(FreshPhase::menuCheck);
    fireRed.game.task(0, 0);
    fireRed.at(400);
    EXPECT_EQ(fireRed.error(), FreshErrorCase::invalidMenu);
}

TEST(FreshIntroDriver, TheExecuteTaskBeforeAChoiceCountsOnlyInTheFireRedFamily)
{
    FreshRun fireRed(GameProfile::fireRed());
    fireRed.game.enter(FreshPhase::menuCheck);
    // The driver has pressed nothing yet, but the game is already carrying out a choice. For
    // FireRed this is taken as the selection and its frame is noted; Emerald refuses the same
    // situation.
    fireRed.game.enter(FreshPhase::execute);
    fireRed.at(400);
    EXPECT_EQ(freshSteps(fireRed.input()), (FreshSteps { { FreshKeys {}, 1 } }));
    EXPECT_TRUE(fireRed.driver.selected);
    EXPECT_EQ(fireRed.driver.selectionAt, fireRed.game.sequence);

    FreshRun emerald(GameProfile::emerald());
    emerald.game.enter(FreshPhase::menuCheck);
    emerald.game.enter(FreshPhase::execute);
    emerald.at(400);
    EXPECT_EQ(emerald.error(), FreshErrorCase::invalidMenu);
}

TEST(FreshIntroDriver, RefusesMenuStatesItCannotAccountFor)
{
    // Four separate refusals, each on its own run because an error ends the driver: an extra menu
    // task, a menu task with unexpected data, a title shown after the menu was seen, and another
    // game's new game callback.
    FreshRun busy(GameProfile::fireRed());
    busy.game.enter(FreshPhase::menu);
    busy.game.enter(FreshPhase::menuCheck);
    busy.game.task(1, FireRedContinueSymbols::menuInput);
    busy.at(400);
    EXPECT_EQ(busy.error(), FreshErrorCase::invalidMenu);

    FreshRun dirty(GameProfile::fireRed());
    dirty.game.enter(FreshPhase::menuCheck);
    dirty.game.task(0, FireRedContinueSymbols::menuInput, 1, 0);
    dirty.at(400);
    EXPECT_EQ(dirty.error(), FreshErrorCase::invalidMenu);

    FreshRun back(GameProfile::fireRed());
    back.game.enter(FreshPhase::title);
    back.driver.sawMenu = true;
    back.at(400);
    EXPECT_EQ(back.error(), FreshErrorCase::unknownState);

    FreshRun stray(GameProfile::emerald());
    stray.game.setCallback(GameFreshIntroDriver::fireRedNewGameCallback);
    stray.at(400);
    EXPECT_EQ(stray.error(), FreshErrorCase::unknownState);
}

TEST(FreshIntroDriver, RefusesACallOffItsFrameOrCartridge)
{
    for (const std::int64_t skew : { -1, 1 }) {
        FreshRun run(GameProfile::fireRed());
        run.at(10);
        // The detour through a signed type lets -1 be added to the unsigned sequence. With frame
        // 10 expected, both 9 and 11 are refused.
        run.game.sequence = static_cast<std::uint64_t>(static_cast<std::int64_t>(run.game.sequence) + skew);
        EXPECT_EQ(run.error(), FreshErrorCase::staleBoundary);
    }
    FreshRun other(GameProfile::fireRed());
    // A wrong generation ends the drive, so even the correct call that follows is refused.
    EXPECT_THROW(other.driver.next(other.game.memory.snapshot(), FreshGame::generation + 1,
                     other.game.profile.sha1, other.game.sequence),
        FireRedContinueError);
    EXPECT_EQ(other.error(), FreshErrorCase::wrongIdentity);

    FreshRun slow(GameProfile::fireRed());
    slow.game.enter(FreshPhase::boot);
    // On the boot phase the driver would normally just wait, so the total limit is what fails
    // here.
    slow.at(7200);
    EXPECT_EQ(slow.error(), FreshErrorCase::deadline);
}

} // namespace
} // namespace prylfeatures
