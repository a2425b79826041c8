/*
 * Exercises the two stages of a regional save recovery: the driver first hands out the planner's
 * input steps, then drains with one idle frame per call. A scripted game stands in for the
 * emulator: each test takes a snapshot, asks for a batch, and plays its script, which moves the
 * game to the frame the next call must present. DrainingGame does this up to the first drain step,
 * so tests built on it begin inside the drain. The last test drives RegionalCompletionDrain
 * directly, to set states that are awkward to reach through the driver.
 */
#include "PrylFeatures/tests/ScriptedSaveGame.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/regional/RegionalSaveRecoveryDriver.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace prylsavecoordinator {
namespace {

using Game = prylfeatures::savedrivertest::ScriptedSaveGame;

prylruntime::ReservedEmulatorSnapshot snapshotOf(const Game& game)
{
    // The frame sequence goes in twice, once in full and once cut to its low 32 bits; the cast
    // makes that narrowing explicit.
    return { Game::generation, game.profile.sha1, game.sequence, static_cast<std::uint32_t>(game.sequence),
        game.memory.snapshot() };
}

RegionalSaveRecoveryDriver driverFor(const Game& game)
{
    return RegionalSaveRecoveryDriver(prylfeatures::GameAutoSaveSession(game.profile), Game::generation,
        game.profile.sha1, Game::lineage, Game::initialCounter, game.sequence);
}

// The input steps the recovery planner alone gives a fresh game before the save is in the game's hands.
std::vector<prylfeatures::FireRedAutoSaveInput> plannedInputs()
{
    // This game is separate from the one the driver is tested on. Both start from the same
    // profile, so the planner's list can be compared with the driver's batches step by step.
    Game game(prylfeatures::GameProfile::fireRed());
    prylfeatures::GameSaveRecoveryPlanner planner(prylfeatures::GameAutoSaveSession(game.profile),
        Game::generation, game.profile.sha1, Game::lineage, Game::initialCounter, game.sequence,
        std::nullopt);
    std::vector<prylfeatures::FireRedAutoSaveInput> inputs;
    for (;;) {
        const auto action
            = planner.next(game.memory.snapshot(), Game::generation, game.profile.sha1, game.sequence);
        const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&action);
        // Any action other than an input ends the list, so the result holds the inputs up to that
        // point and nothing after it.
        if (!input)
            return inputs;
        inputs.push_back(*input);
        // The step has to be played before the planner is asked again, because the next call reads
        // the memory and frame it leaves behind.
        game.play(input->script);
    }
}

// Gives the case of a ControlledGameplayError, or nullopt when the step succeeds. Other exceptions
// pass through and fail the test.
std::optional<GameplayCase> refusal(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// A game whose save the driver has walked up to the drain's first step, which it has played.
struct DrainingGame {
    Game game { prylfeatures::GameProfile::fireRed() };
    // Built from game, so it must stay declared after it: members are initialized in declaration
    // order.
    RegionalSaveRecoveryDriver driver = driverFor(game);
    std::vector<prylfeatures::FireRedAutoSaveInput> planned = plannedInputs();
    std::uint64_t drainStart = 0;

    DrainingGame()
    {
        for (const prylfeatures::FireRedAutoSaveInput& input : planned) {
            const prylruntime::GuardedInputBatch batch = driver.next(snapshotOf(game));
            // Compares the whole batch, so a difference in frame, guards or script shows up at the
            // step where it first occurs.
            EXPECT_EQ(batch,
                prylruntime::GuardedInputBatch(
                    input.expectedFrameSequence, input.expectations, input.script));
            game.play(batch.script());
        }
        drainStart = game.sequence;
        drainStep();
    }

    // One drain step at the current frame, checked to be one idle frame guarded where the last planned step
    // was, by the bytes memory holds now; the game plays it.
    void drainStep()
    {
        const prylruntime::GuardedInputBatch batch = driver.next(snapshotOf(game));
        EXPECT_EQ(batch.expectedFrameSequence(), game.sequence);
        EXPECT_EQ(
            batch.script(), prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys(), 1) }, 1));
        const std::vector<prylcore::RAMExpectation>& guards = planned.back().expectations;
        // The sizes must match before the loop indexes both lists; on a mismatch this returns
        // early and the idle frame is not played.
        ASSERT_EQ(batch.expectations().size(), guards.size());
        for (std::size_t index = 0; index < guards.size(); ++index) {
            EXPECT_EQ(batch.expectations()[index].address(), guards[index].address());
            EXPECT_EQ(batch.expectations()[index].bytes().size(), guards[index].bytes().size());
        }
        // Addresses and lengths come from the planned step, but the bytes are checked against
        // current memory, which may have changed since that step.
        EXPECT_TRUE(game.guardsHold(batch.expectations()));
        game.play(batch.script());
    }
};

TEST(RegionalSaveRecoveryDriverTest, PassesThePlannersStepsOnThenDrainsOneIdleFrameAtATimeFor180Frames)
{
    DrainingGame draining;
    ASSERT_FALSE(draining.planned.empty());
    EXPECT_EQ(draining.game.sequence, draining.drainStart + 1);
    // The constructor took step 1, so counting from 2 makes maximumSteps - 1 further calls and
    // uses the allowance up exactly.
    for (int step = 2; step <= RegionalCompletionDrain::maximumSteps; ++step)
        draining.drainStep();
    EXPECT_EQ(
        refusal([&] { draining.driver.next(snapshotOf(draining.game)); }), GameplayCase::invalidSaveProof);
    // Asking again gives the same refusal: a spent drain does not start over.
    EXPECT_EQ(
        refusal([&] { draining.driver.next(snapshotOf(draining.game)); }), GameplayCase::invalidSaveProof);
}

TEST(RegionalSaveRecoveryDriverTest,
    ADrainStepOfAnotherFrameOrLoadIsRefusedAndTheDrainStillExpectsTheNextFrame)
{
    DrainingGame draining;
    // Taken after the first drain step, so it carries frame drainStart + 1, the one the drain
    // expects. One less is the frame already drained, one more skips a frame.
    const prylruntime::ReservedEmulatorSnapshot next = snapshotOf(draining.game);
    const std::vector<std::pair<const char*, std::function<void(prylruntime::ReservedEmulatorSnapshot&)>>>
        others {
            { "the frame just drained", [](auto& s) { s.frameSequence -= 1; } },
            { "a frame too far", [](auto& s) { s.frameSequence += 1; } },
            { "another cartridge load", [](auto& s) { s.generation += 1; } },
            { "another cartridge", [](auto& s) { s.romID = std::string(40, 'a'); } },
        };
    for (const auto& [what, change] : others) {
        SCOPED_TRACE(what);
        prylruntime::ReservedEmulatorSnapshot other = next;
        change(other);
        EXPECT_EQ(refusal([&] { draining.driver.next(other); }), GameplayCase::invalidSaveProof);
    }
    // Succeeds at the unchanged frame, which shows that the four refusals did not move the
    // expected frame on.
    draining.drainStep();
}

TEST(RegionalSaveRecoveryDriverTest, GuardedBytesThatChangeBetweenFramesDoNotStopTheDrain)
{
    DrainingGame draining;
    const prylcore::RAMExpectation& guard = draining.planned.back().expectations.front();
    // XOR with a nonzero mask changes every guarded byte, for example 0x00 to 0x5A. Guards that
    // repeated the planned bytes would then no longer hold.
    for (std::size_t offset = 0; offset < guard.bytes().size(); ++offset)
        draining.game.memory.byte(guard.address() + static_cast<std::uint32_t>(offset),
            static_cast<std::uint8_t>(guard.bytes()[offset] ^ 0x5A));
    draining.drainStep();
}

TEST(RegionalCompletionDrainTest, RefusesAStepWithoutGuardsAtTheLastFrameOrWhenSpent)
{
    const Game game(prylfeatures::GameProfile::fireRed());
    const prylruntime::ReservedEmulatorSnapshot snapshot = snapshotOf(game);
    const RegionalCompletionDrain ready { Game::generation, game.profile.sha1,
        { prylcore::RAMExpectation(0x02000000, { 0 }) }, snapshot.frameSequence };
    // Works on a copy, so that ready keeps its full allowance for the cases below.
    RegionalCompletionDrain working = ready;
    EXPECT_EQ(working.next(snapshot).expectedFrameSequence(), snapshot.frameSequence);
    EXPECT_EQ(working.remaining, RegionalCompletionDrain::maximumSteps - 1);

    const std::vector<std::pair<const char*, std::function<void(RegionalCompletionDrain&)>>> refused {
        { "no guards: the save began before any planned step", [](auto& d) { d.guards.clear(); } },
        { "spent", [](auto& d) { d.remaining = 0; } },
    };
    for (const auto& [what, change] : refused) {
        SCOPED_TRACE(what);
        RegionalCompletionDrain drain = ready;
        change(drain);
        const RegionalCompletionDrain before = drain;
        EXPECT_EQ(refusal([&] { drain.next(snapshot); }), GameplayCase::invalidSaveProof);
        // A refusal costs no step. For the spent drain it also shows that the count stays at 0
        // instead of wrapping below it.
        EXPECT_EQ(drain.remaining, before.remaining);
    }
    RegionalCompletionDrain last = ready;
    // The snapshot is set to this same frame, so the refusal does not come from a mismatch. There
    // is no following frame to expect: adding 1 to the largest 64-bit value wraps to 0.
    last.expected = std::numeric_limits<std::uint64_t>::max();
    prylruntime::ReservedEmulatorSnapshot atLast = snapshot;
    atLast.frameSequence = last.expected;
    EXPECT_EQ(refusal([&] { last.next(atLast); }), GameplayCase::invalidSaveProof);
}

} // namespace
} // namespace prylsavecoordinator
