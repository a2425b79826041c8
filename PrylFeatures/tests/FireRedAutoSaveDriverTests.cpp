/*
 * Runs the save driver against a scripted game and checks the keys it sends, the errors it raises
 * and the frame it stops on. A test sets up the game, builds the driver from an observation of it,
 * then alternates the driver's steps with playing the scripts they return. Memory the driver
 * should accept as its starting point is set before it is built, and changes it should notice are
 * made afterwards. An error leaves the driver failed, and a further step reports retired. One
 * suite covers games saved through their start menu, another those that take a direct save
 * request.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "SaveDriverHarness.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using savedrivertest::driveToEvidence;
using savedrivertest::readyObservation;
using savedrivertest::stepOnce;
using MenuGame = savedrivertest::ScriptedSaveGame;
using MenuCase = FireRedAutoSaveError::Case;
using Stage = FireRedAutoSaveDriver::Stage;
using Key = prylcore::GBAKeys;

// Observes the game and claims it at the same frame, which the plain constructor insists on. The
// observation is a picture of this moment, so later changes to the game are differences the driver
// has to find.
FireRedAutoSaveDriver driverFor(const MenuGame& game)
{
    return FireRedAutoSaveDriver(readyObservation(game), game.sequence);
}

// Drives until the driver waits for evidence or throws. An empty result means that no save error
// came up; on an error it also checks that the driver went to the failed stage.
std::optional<MenuCase> driveError(FireRedAutoSaveDriver& driver, MenuGame& game, int maximumSteps = 200)
{
    try {
        driveToEvidence(driver, game, maximumSteps);
    } catch (const FireRedAutoSaveError& error) {
        EXPECT_EQ(driver.stage, Stage::failed);
        return error.errorCase();
    }
    return std::nullopt;
}

// Takes one step and doesn't play its script, so the game stays on the same frame. Success is
// recorded as a test failure before the placeholder is returned, so even a test that expects
// retired can't pass by accident.
MenuCase stepError(FireRedAutoSaveDriver& driver, const MenuGame& game)
{
    try {
        stepOnce(driver, game);
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the step succeeded";
    return MenuCase::retired;
}

class MenuSave : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(MenuSave, OpensTheMenuWalksToSaveAnswersEveryQuestionAndWaitsForTheGame)
{
    MenuGame game(*GetParam());
    auto driver = driverFor(game);
    const auto pressed = driveToEvidence(driver, game);
    // Start and a wait for the menu, four moves down to SAVE and A; then a wait, A to pass the
    // message, Up to reach YES, A to save and A to overwrite. The last two empty entries are waits
    // while the game writes and shows its result.
    const std::vector<Key> expected { Key::start, Key {}, Key::down, Key::down, Key::down, Key::down, Key::a,
        Key {}, Key::a, Key::up, Key::a, Key::a, Key {}, Key {} };
    EXPECT_EQ(pressed, expected);
    EXPECT_EQ(game.phase, MenuGame::Phase::closed);
    EXPECT_EQ(driver.stage, Stage::awaitingEvidence);
    EXPECT_TRUE(driver.sawResultStage);
    EXPECT_EQ(game.memory.snapshot().read32(game.profile.idle.saveCounter), MenuGame::initialCounter + 1);
    // Once the save is done, a further step on the same frame asks for evidence again and sends no
    // keys.
    EXPECT_TRUE(std::holds_alternative<AwaitCompletionEvidence>(stepOnce(driver, game)));
}

TEST_P(MenuSave, FirstSaveOfANewGameSkipsTheOverwriteQuestion)
{
    MenuGame game(*GetParam());
    // These fields must be set before the driver is built, because firstSave is already decided by
    // the time the constructor returns.
    game.memory.byte(game.profile.autoSave.differentSaveFile, 1);
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    game.existingSave = false;
    // With the answer cursor starting on YES, no Up is needed.
    game.yesNoStart = 0;
    game.setMenuOrder({ game.profile.autoSave.saveAction, 1 }, 0);
    auto driver = driverFor(game);
    EXPECT_TRUE(driver.firstSave);
    // Six keys fewer than the full run of 14: SAVE is the first entry, which saves four Downs, the
    // cursor already rests on YES, and the A for overwriting is gone.
    const std::vector<Key> expected { Key::start, Key {}, Key::a, Key {}, Key::a, Key::a, Key {}, Key {} };
    EXPECT_EQ(driveToEvidence(driver, game), expected);
}

TEST_P(MenuSave, CursorBelowSaveMovesUpOneStepAtATime)
{
    MenuGame game(*GetParam());
    // SAVE sits at index 2 and the cursor at index 5, so three Ups are due. The slice below starts
    // at 2 to leave out Start and the wait for the menu.
    game.setMenuOrder({ 0, 1, game.profile.autoSave.saveAction, 2, 3, 6 }, 5);
    auto driver = driverFor(game);
    const auto pressed = driveToEvidence(driver, game);
    EXPECT_EQ(std::vector<Key>(pressed.begin() + 2, pressed.begin() + 6),
        (std::vector<Key> { Key::up, Key::up, Key::up, Key::a }));
    EXPECT_EQ(driver.navigationCount, 3);
}

TEST_P(MenuSave, RefusesAGameThatDoesNotAnswerAsExpected)
{
    const auto& profile = *GetParam();
    const std::vector<std::pair<std::function<void(MenuGame&)>, MenuCase>> faults {
        { [](MenuGame& g) { g.cursorStuck = true; }, MenuCase::unknownMenu },
        { [](MenuGame& g) { g.answerIgnored = true; }, MenuCase::promptDidNotAdvance },
        { [](MenuGame& g) { g.ignoresStart = true; }, MenuCase::unknownMenu },
        { [](MenuGame& g) { g.reportsError = true; }, MenuCase::saveReportedError },
        { [](MenuGame& g) {
             // SAVE must appear exactly once. Listed twice it is refused just as when it isn't
             // listed, since the driver couldn't tell which entry to choose.
             g.setMenuOrder({ 0, g.profile.autoSave.saveAction, g.profile.autoSave.saveAction }, 0);
         },
            MenuCase::unavailableSave },
        { [](MenuGame& g) {
             g.setMenuOrder({ 0, 1, 2 }, 0);
         },
            MenuCase::unavailableSave },
    };
    for (const auto& [fault, expected] : faults) {
        MenuGame game(profile);
        fault(game);
        // The fault is in place before the driver is built, so it is part of what the driver first
        // observes.
        auto driver = driverFor(game);
        EXPECT_EQ(driveError(driver, game), expected);
        // The failure is final: the driver doesn't try again, even though the game is still on the
        // same frame.
        EXPECT_EQ(stepError(driver, game), MenuCase::retired);
    }
}

TEST_P(MenuSave, StuckFlashWriteEndsAtTheFrameBudget)
{
    MenuGame game(*GetParam());
    game.flashNeverEnds = true;
    auto driver = driverFor(game);
    const std::uint64_t first = game.sequence;
    // Waiting for the flash takes many short steps, so the step limit is raised to leave room for
    // the frame budget to run out first.
    EXPECT_EQ(driveError(driver, game, 4000), MenuCase::deadline);
    EXPECT_EQ(game.sequence, first + FireRedAutoSaveDriver::maximumFrames);
}

// Tests are named by position, so suffix 0 is FireRed, 1 Emerald and 2 Liquid Crystal. Reordering
// the values changes which game a suffix stands for.
INSTANTIATE_TEST_SUITE_P(FireRedEmeraldLiquidCrystal, MenuSave,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(), &GameProfile::liquidCrystal()),
    [](const auto& info) { return std::to_string(info.index); });

TEST(FireRedAutoSaveDriver, CursorMovesAndAnswersAreCountedToTheirLimits)
{
    MenuGame stuckCursor(GameProfile::emerald());
    stuckCursor.cursorStuck = true;
    auto cursorDriver = driverFor(stuckCursor);
    EXPECT_EQ(driveError(cursorDriver, stuckCursor), MenuCase::unknownMenu);
    // The count goes up before it is compared with the limit: 20 moves are allowed, and the
    // refused one leaves the count at 21.
    EXPECT_EQ(cursorDriver.navigationCount, 21);

    MenuGame ignored(GameProfile::fireRed());
    ignored.answerIgnored = true;
    // Starting on YES makes the attempts plain A presses. Otherwise the Up that moves the cursor
    // to YES would take one of them.
    ignored.yesNoStart = 0;
    auto answerDriver = driverFor(ignored);
    EXPECT_EQ(driveError(answerDriver, ignored), MenuCase::promptDidNotAdvance);
    // Attempts are counted per dialogue step, so the key is the step at which the game ignores the
    // answer.
    EXPECT_EQ(answerDriver.promptAttempts.at(ignored.profile.autoSave.saveDialog.askSaveAnswer), 30);
}

TEST(FireRedAutoSaveDriver, OpeningWaitsForTheMenuFor119FramesOnly)
{
    MenuGame game(GameProfile::fireRed());
    game.ignoresStart = true;
    auto driver = driverFor(game);
    const std::uint64_t first = game.sequence;
    EXPECT_EQ(driveError(driver, game), MenuCase::unknownMenu);
    // Counted from the frame of the first step, so the Start script's own frames use up part of
    // the wait. The drive ends at its first error, which means that no earlier boundary was
    // refused.
    EXPECT_EQ(game.sequence, first + 120);
}

TEST(FireRedAutoSaveDriver, ChangedBytesBetweenReadAndPressRefuseTheInput)
{
    MenuGame game(GameProfile::emerald());
    auto driver = driverFor(game);
    const auto action = stepOnce(driver, game);
    const auto& input = std::get<FireRedAutoSaveInput>(action);
    EXPECT_EQ(input.script.totalFrames(), 15u);
    ASSERT_TRUE(game.guardsHold(input.expectations));
    // The same guards hold before the change, so the refusal below comes from the changed byte
    // alone.
    game.memory.byte(game.profile.party.party + 599, 0x55);
    EXPECT_FALSE(game.guardsHold(input.expectations)) << "the runtime refuses the batch";
    // Moves past the 15 frames of the script without playing it. Without this the next step would
    // be on the wrong frame and the changed party would not be what gets reported.
    game.sequence += 15;
    EXPECT_EQ(stepError(driver, game), MenuCase::changedParty);
}

TEST(FireRedAutoSaveDriver, StartRefusesAWorldThatChangedSinceTheObservation)
{
    const std::vector<std::pair<std::function<void(MenuGame&)>, MenuCase>> changes {
        { [](MenuGame& g) { g.memory.byte(g.windowAddress(), 0); }, MenuCase::unsafeWorld },
        { [](MenuGame& g) { g.memory.word(g.profile.main.vblankCounter2(), 1); }, MenuCase::unsafeWorld },
        { [](MenuGame& g) {
             // Another map than the one observed, written where block 1 keeps the map's two bytes.
             g.memory.bytes(g.block1 + 4, { 0, 10 });
         },
            MenuCase::unsafeWorld },
        { [](MenuGame& g) { g.memory.byte(g.profile.idle.lockFieldControls, 1); }, MenuCase::unsafeWorld },
    };
    for (const auto& [change, expected] : changes) {
        MenuGame game(GameProfile::fireRed());
        auto driver = driverFor(game);
        // The change must follow the driver's construction; made earlier, it would be part of the
        // observation the driver starts from.
        change(game);
        EXPECT_EQ(stepError(driver, game), expected);
        EXPECT_EQ(driver.stage, Stage::failed);
    }
}

TEST(FireRedAutoSaveDriver, TheReplaceWarningStepIsNotAcceptedInTheDialog)
{
    MenuGame game(GameProfile::fireRed());
    auto driver = driverFor(game);
    // Plays normally up to the save question. std::get throws if the driver asks for evidence
    // before that, which ends the test.
    while (game.phase != MenuGame::Phase::askSave) {
        const auto action = stepOnce(driver, game);
        game.play(std::get<FireRedAutoSaveInput>(action).script);
    }
    // Puts the dialogue on a step that the profile names but the driver doesn't take as part of
    // this conversation.
    game.memory.word(
        game.profile.autoSave.saveDialog.dialogStep, game.profile.autoSave.saveDialog.replaceWarningPrinting);
    EXPECT_EQ(stepError(driver, game), MenuCase::unknownDialogue);
}

TEST(FireRedAutoSaveDriver, FrameBoundariesIdentityAndCancel)
{
    MenuGame game(GameProfile::fireRed());
    auto driver = driverFor(game);
    game.play(std::get<FireRedAutoSaveInput>(stepOnce(driver, game)).script);
    // One frame more than the script played. The driver accepts the exact boundary at which its
    // last input ends, so even a single extra frame is stale.
    game.sequence += 1;
    EXPECT_EQ(stepError(driver, game), MenuCase::staleBoundary);
    EXPECT_EQ(stepError(driver, game), MenuCase::retired);

    MenuGame other(GameProfile::fireRed());
    auto second = driverFor(other);
    // Just the generation differs here; the memory, cartridge and frame are those the driver was
    // built from.
    EXPECT_THROW(
        second.next(other.memory.snapshot(), MenuGame::generation + 1, other.profile.sha1, other.sequence),
        FireRedAutoSaveError);
    EXPECT_EQ(second.stage, Stage::failed);

    MenuGame third(GameProfile::emerald());
    auto cancelled = driverFor(third);
    cancelled.cancel();
    EXPECT_EQ(stepError(cancelled, third), MenuCase::retired);
}

TEST(FireRedAutoSaveDriver, AwaitingEvidenceFollowsLaterCapturesUntilTheBudget)
{
    MenuGame game(GameProfile::fireRed());
    auto driver = driverFor(game);
    const std::uint64_t first = game.sequence;
    driveToEvidence(driver, game);
    // While awaiting evidence the driver no longer insists on one exact frame: it takes a later
    // capture and moves expectedSequence up to it.
    game.sequence += 1;
    EXPECT_TRUE(std::holds_alternative<AwaitCompletionEvidence>(stepOnce(driver, game)));
    EXPECT_EQ(driver.expectedSequence, game.sequence);
    // The budget runs from the frame the driver was built on, not from the start of the wait for
    // evidence. Frame 3600 is still inside it, and 3601 is past it.
    game.sequence = first + 3600;
    EXPECT_TRUE(std::holds_alternative<AwaitCompletionEvidence>(stepOnce(driver, game)));
    game.sequence = first + 3601;
    EXPECT_EQ(stepError(driver, game), MenuCase::deadline);
}

TEST(FireRedAutoSaveDriver, NeedsAReadyObservationOfTheOwnersFrame)
{
    MenuGame game(GameProfile::fireRed());
    auto observation = readyObservation(game);
    EXPECT_THROW(FireRedAutoSaveDriver(observation, game.sequence + 1), FireRedAutoSaveError);
    // Tested with the right owner frame, so that 29 stable frames are the sole reason left to
    // refuse.
    observation.sample.stableFrames = 29;
    EXPECT_THROW(FireRedAutoSaveDriver(observation, game.sequence), FireRedAutoSaveError);
}

TEST(FireRedAutoSaveDriver, SavedStatusRule)
{
    MenuGame game(GameProfile::fireRed());
    // Status 0 must be in memory before the snapshot, since both the acknowledgement and the
    // driver's observation are made from it.
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    const GameAcknowledgedSave ack(game.memory.snapshot(), MenuGame::generation, game.profile.sha1,
        MenuGame::lineage, game.sequence, MenuGame::initialCounter, std::string(64, 'd'), std::nullopt);
    const FireRedAutoSaveDriver driver(readyObservation(game, ack), game.sequence);
    ASSERT_EQ(driver.acknowledgedSave, ack);
    const auto s = game.sequence;
    // Status 1 passes while the second argument is 0, and status 2 is refused. Status 0 passes
    // here at the acknowledged save's counter; one above that counter needs the last argument to
    // be true.
    EXPECT_TRUE(driver.savedStatusAllowed(1, 0, 7, s, false));
    EXPECT_FALSE(driver.savedStatusAllowed(1, 1, 7, s, false));
    EXPECT_FALSE(driver.savedStatusAllowed(2, 0, 7, s, false));
    EXPECT_TRUE(driver.savedStatusAllowed(0, 0, MenuGame::initialCounter, s, false));
    EXPECT_FALSE(driver.savedStatusAllowed(0, 0, MenuGame::initialCounter + 1, s, false));
    EXPECT_TRUE(driver.savedStatusAllowed(0, 0, MenuGame::initialCounter + 1, s, true));
}

class DirectSave : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(DirectSave, RequestsTheNativeSaveThenWatchesTheCounter)
{
    // The counter may stand still or go up by one while the driver waits. A jump of two can't come
    // from the one save it asked for, so it is refused.
    for (std::uint32_t advance : { 0u, 1u, 2u }) {
        MenuGame game(*GetParam());
        auto driver = driverFor(game);
        const auto action = stepOnce(driver, game);
        const auto& input = std::get<FireRedAutoSaveInput>(action);
        // One idle frame, one frame of the request and one idle frame: three in all, which is why
        // the sequence moves by 3 below.
        const std::vector<prylcore::KeyScriptStep> steps { { Key {}, 1 }, { Key::quorDirectSave, 1 },
            { Key {}, 1 } };
        EXPECT_EQ(input.script.steps(), steps);
        EXPECT_EQ(input.expectedFrameSequence, game.sequence);
        EXPECT_TRUE(game.guardsHold(input.expectations));
        EXPECT_EQ(driver.directBaseline, MenuGame::initialCounter);
        // The request follows one idle frame, so the driver notes the frame after the boundary.
        EXPECT_EQ(driver.hackMenuSince, game.sequence + 1);
        game.sequence += 3;
        EXPECT_EQ(driver.expectedSequence, game.sequence);
        game.memory.word(game.profile.idle.saveCounter, MenuGame::initialCounter + advance);
        if (advance < 2) {
            EXPECT_TRUE(std::holds_alternative<AwaitCompletionEvidence>(stepOnce(driver, game)));
            EXPECT_EQ(driver.stage, Stage::awaitingEvidence);
        } else {
            EXPECT_EQ(stepError(driver, game), MenuCase::unsafeWorld);
        }
    }
}

TEST_P(DirectSave, CounterWrapsAndADialogueWithoutBaselineIsUnknown)
{
    MenuGame game(*GetParam());
    // The next count after 0xFFFFFFFF is 0, which must pass as an advance of one and not as a
    // counter that went backwards.
    game.memory.word(game.profile.idle.saveCounter, 0xFFFFFFFF);
    auto driver = driverFor(game);
    stepOnce(driver, game);
    game.sequence += 3;
    game.memory.word(game.profile.idle.saveCounter, 0);
    EXPECT_TRUE(std::holds_alternative<AwaitCompletionEvidence>(stepOnce(driver, game)));

    MenuGame fresh(*GetParam());
    auto noBaseline = driverFor(fresh);
    // Forces the dialogue stage on a driver that has sent no request and so has no baseline
    // counter to compare with.
    noBaseline.stage = Stage::dialogue;
    EXPECT_EQ(stepError(noBaseline, fresh), MenuCase::unknownDialogue);
}

TEST_P(DirectSave, RefusesABusyWorldBeforeRequesting)
{
    MenuGame game(*GetParam());
    auto driver = driverFor(game);
    // The message box opens after the observation, so the driver has to read the world again
    // before it sends the request.
    game.memory.byte(game.profile.world.fieldMessageBox, 1);
    EXPECT_EQ(stepError(driver, game), MenuCase::unsafeWorld);
}

// Suffix 0 is Inclement Emerald, 1 Radical Red and 2 Redux.
INSTANTIATE_TEST_SUITE_P(Hacks, DirectSave,
    ::testing::Values(&GameProfile::inclementEmerald(), &GameProfile::radicalRed(), &GameProfile::redux()),
    [](const auto& info) { return std::to_string(info.index); });

} // namespace
} // namespace prylfeatures
