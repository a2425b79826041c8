/*
 * Plays a recovery plan against a scripted game and checks when the planner goes on and when it
 * refuses. Each step hands next() a snapshot of memory with the generation, cartridge hash and
 * frame sequence; it answers with an input to play, with another action that ends the plan, or
 * with an exception. The game must play each input before the next step, since the planner expects
 * a certain frame. The refusal tests also show that a planner which has thrown once stays retired.
 */
#include "PrylFeatures/savedrivers/GameSaveRecoveryPlanner.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using RecoveryCase = FireRedAutoSaveError::Case;
using RecoveryGame = savedrivertest::ScriptedSaveGame;

// The planner is bound here to one generation, cartridge hash, lineage, save counter and frame. A
// test passes another counter, or changes the game afterwards, to make the two disagree.
GameSaveRecoveryPlanner recoveryPlanner(
    const RecoveryGame& game, std::uint32_t counter = RecoveryGame::initialCounter)
{
    return GameSaveRecoveryPlanner(GameAutoSaveSession(game.profile), RecoveryGame::generation,
        game.profile.sha1, RecoveryGame::lineage, counter, game.sequence, std::nullopt);
}

// Passes the matching generation and hash each time, so a refusal through this helper comes from
// the game's memory, its frame or an earlier refusal.
FireRedAutoSaveAction recoveryStep(GameSaveRecoveryPlanner& planner, const RecoveryGame& game)
{
    return planner.next(game.memory.snapshot(), RecoveryGame::generation, game.profile.sha1, game.sequence);
}

RecoveryCase recoveryError(GameSaveRecoveryPlanner& planner, const RecoveryGame& game)
{
    try {
        recoveryStep(planner, game);
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the step was accepted";
    // Reached only after a failure has been recorded, so a caller that expects `retired` cannot
    // turn an accepted step into a passing test.
    return RecoveryCase::retired;
}

// Runs the plan as the runtime would, returning how many idle frames came before the first key.
int runRecovery(GameSaveRecoveryPlanner& planner, RecoveryGame& game)
{
    int idleFrames = 0;
    // The bound turns a plan that never ends into a failed test instead of an endless loop.
    for (int i = 0; i < 400; ++i) {
        const auto action = recoveryStep(planner, game);
        const auto* input = std::get_if<FireRedAutoSaveInput>(&action);
        if (!input)
            return idleFrames;
        EXPECT_EQ(input->expectedFrameSequence, game.sequence);
        // The guards are checked before the script is played, because playing it changes the
        // memory they describe.
        EXPECT_TRUE(game.guardsHold(input->expectations));
        // Counted after the step is planned, so the step that first presses a key already has
        // driving() true and is not an idle one.
        if (!planner.driving())
            ++idleFrames;
        game.play(input->script);
        // The planner worked out this frame when it planned the step. If the script ran for a
        // different number of frames, the next step would be refused as stale.
        EXPECT_EQ(planner.expected(), game.sequence);
    }
    ADD_FAILURE() << "the recovery did not end";
    return idleFrames;
}

class RecoverySave : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(RecoverySave, WaitsForAStableIdleGameThenSavesThroughItsMenu)
{
    RecoveryGame game(*GetParam());
    const std::uint64_t first = game.sequence;
    auto planner = recoveryPlanner(game);
    EXPECT_EQ(planner.saveCounter(), std::nullopt);
    const int idleFrames = runRecovery(planner, game);
    // The wait is exact: 29 idle steps, and then the first key.
    EXPECT_EQ(idleFrames, 29);
    // Unknown before the first step, and afterwards the counter the plan started from.
    EXPECT_EQ(planner.saveCounter(), std::optional<std::uint32_t>(RecoveryGame::initialCounter));
    EXPECT_GT(game.sequence, first + 29);
    EXPECT_TRUE(planner.driving());
    // Games with a direct save may still be in the overworld here, so the check of the phase
    // leaves them out.
    if (!GameAutoSaveSession::usesDirectSave(game.profile.sha1))
        EXPECT_NE(game.phase, RecoveryGame::Phase::overworld);
    // One frame passes without a step, so the game is no longer on the frame the planner expects.
    // The first refusal names that cause and the second only says that the planner is retired.
    game.sequence += 1;
    EXPECT_EQ(recoveryError(planner, game), RecoveryCase::staleBoundary);
    EXPECT_EQ(recoveryError(planner, game), RecoveryCase::retired);
}

INSTANTIATE_TEST_SUITE_P(Games, RecoverySave,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(), &GameProfile::radicalRed()));

TEST(SaveRecoveryPlanner, RefusesToBeBuiltForAnotherCartridgeOrFrame)
{
    RecoveryGame game(GameProfile::fireRed());
    // True only for a refusal with wrongIdentity. A refusal for another reason gives false, just
    // as a successful build does.
    const auto build = [&](std::uint64_t generation, std::string_view sha1, std::uint64_t frame) {
        try {
            GameSaveRecoveryPlanner planner(GameAutoSaveSession(game.profile), generation, sha1,
                RecoveryGame::lineage, RecoveryGame::initialCounter, frame, std::nullopt);
        } catch (const FireRedAutoSaveError& error) {
            return error.errorCase() == RecoveryCase::wrongIdentity;
        }
        return false;
    };
    EXPECT_TRUE(build(0, game.profile.sha1, 10));
    EXPECT_TRUE(build(3, game.profile.sha1, 0));
    EXPECT_TRUE(build(3, GameProfile::emerald().sha1, 10));
    // The same generation and frame with the right hash are accepted, so each refusal above comes
    // from its one changed value.
    EXPECT_FALSE(build(3, game.profile.sha1, 10));
}

TEST(SaveRecoveryPlanner, NeverPlansOverAWorldItCannotAccountFor)
{
    struct Case {
        const char* what;
        // Number of steps planned and played before the change. With 0 the very first step meets
        // it; with 3 the planner is still in its idle wait.
        int afterSteps;
        std::function<void(RecoveryGame&)> change;
        RecoveryCase error;
    };
    const std::vector<Case> cases {
        { "first step off its frame", 0, [](RecoveryGame& g) { g.sequence += 1; },
            RecoveryCase::staleBoundary },
        { "another save counter", 0,
            [](RecoveryGame& g) {
                g.memory.word(g.profile.idle.saveCounter, RecoveryGame::initialCounter + 1);
            },
            RecoveryCase::unsafeWorld },
        { "party changed while waiting", 3,
            [](RecoveryGame& g) { g.memory.byte(g.profile.party.party + 5, 0x77); },
            RecoveryCase::unsafeWorld },
        { "map changed while waiting", 3, [](RecoveryGame& g) { g.memory.byte(g.block1 + 5, 10); },
            RecoveryCase::unsafeWorld },
        { "save block moved while waiting", 3,
            [](RecoveryGame& g) {
                // The trainer id is also written at the new address, 16 bytes on, before the
                // pointer moves there. The moved block thus does not lead to an unwritten id.
                g.memory.bytes(g.block2 + 0x10 + g.profile.saveBlocks.trainerId, { 0x12, 0xAB, 0x00, 0x7F });
                g.memory.word(*g.profile.saveBlocks.block2.pointer(), g.block2 + 0x10);
            },
            RecoveryCase::unsafeWorld },
    };
    for (const auto& testCase : cases) {
        // A new game and planner for each case, since a refusal retires the planner for good.
        RecoveryGame game(GameProfile::fireRed());
        auto planner = recoveryPlanner(game);
        for (int i = 0; i < testCase.afterSteps; ++i)
            game.play(std::get<FireRedAutoSaveInput>(recoveryStep(planner, game)).script);
        testCase.change(game);
        EXPECT_EQ(recoveryError(planner, game), testCase.error) << testCase.what;
        EXPECT_EQ(recoveryError(planner, game), RecoveryCase::retired) << testCase.what;
    }
}

TEST(SaveRecoveryPlanner, RefusesAStepOfAnotherGeneration)
{
    RecoveryGame game(GameProfile::emerald());
    auto planner = recoveryPlanner(game);
    // Calls next() directly, because recoveryStep() would pass the right generation. The check
    // after it does use the right one and is still refused.
    EXPECT_THROW(
        planner.next(game.memory.snapshot(), RecoveryGame::generation + 1, game.profile.sha1, game.sequence),
        FireRedAutoSaveError);
    EXPECT_EQ(recoveryError(planner, game), RecoveryCase::retired);
}

} // namespace
} // namespace prylfeatures
