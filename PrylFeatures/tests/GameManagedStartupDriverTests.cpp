#include "PrylFeatures/savedrivers/GameManagedStartupDriver.hpp"
#include "ScriptedIntroGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using StartupErrorCase = FireRedContinueError::Case;
using StartupKeys = prylcore::GBAKeys;
using StartupGame = savedrivertest::ScriptedIntroGame;
constexpr std::uint64_t startupGeneration = savedrivertest::ScriptedSaveGame::generation;

// A managed start-up on a scripted saveless cartridge, stepped frame by frame as the player model steps
// it: each one-frame input runs only on its frame and while its guards hold; the game reacts to keys
// going down.
struct StartupRun {
    explicit StartupRun(const GameProfile& profile, std::string_view username = "Kai-M.3")
        : game(profile)
        , driver(profile.sha1, startupGeneration, game.sequence(), username, 0)
    {
        // Played frame by frame, the save dialog's messages and the flash write last as in the game.
        game.save.settleFrames = 12;
    }
    FireRedContinueInput step()
    {
        return driver.next(game.memory().snapshot(), startupGeneration, game.profile.sha1, game.sequence());
    }
    // Whether the next step asks a sub-driver for its next script.
    bool asksNext() const
    {
        return !driver.pending
            || game.sequence()
            == driver.pending->expectedFrameSequence + driver.pending->script.totalFrames();
    }
    void play(const FireRedContinueInput& input)
    {
        EXPECT_EQ(input.expectedFrameSequence, game.sequence());
        EXPECT_EQ(input.script.totalFrames(), 1u);
        EXPECT_TRUE(game.save.guardsHold(input.expectations));
        const StartupKeys keys = input.script.steps().front().keys();
        game.play(keys.subtracting(held), 1);
        held = keys;
    }
    // Steps until `stop` holds before a step; checks that every sub-driver script is offered frame by
    // frame exactly as it was written.
    template <typename Stop> void until(Stop&& stop, int maximumFrames = 60000)
    {
        for (int i = 0; i < maximumFrames; ++i) {
            if (stop(*this))
                return;
            const auto input = step();
            if (driver.pending != current) {
                EXPECT_TRUE(expandedFrames.empty()) << "a script was left before its end";
                current = driver.pending;
                expandedFrames.clear();
                for (const auto& scriptStep : current->script.steps())
                    for (std::uint32_t frame = 0; frame < scriptStep.frameCount(); ++frame)
                        expandedFrames.push_back(scriptStep.keys());
            }
            if (!expandedFrames.empty()) {
                EXPECT_EQ(input.script.steps().front().keys(), expandedFrames.front());
                expandedFrames.erase(expandedFrames.begin());
            }
            play(input);
        }
        ADD_FAILURE() << "the start-up did not reach its stop";
    }

    StartupGame game;
    GameManagedStartupDriver driver;
    StartupKeys held;
    std::optional<FireRedContinueInput> current;
    std::vector<StartupKeys> expandedFrames;
};

class ManagedStartup : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(ManagedStartup, PlaysTheIntroductionAndSavesFrameByFrame)
{
    StartupRun run(*GetParam());
    run.until([](StartupRun& r) { return r.driver.save.has_value(); });
    ASSERT_TRUE(run.driver.firstSaveObservation.has_value());
    EXPECT_FALSE(run.driver.intro.has_value());
    EXPECT_TRUE(run.driver.firstSaveObservation->firstSave);
    run.until(
        [](StartupRun& r) { return r.driver.save->stage == FireRedAutoSaveDriver::Stage::awaitingEvidence; });
    EXPECT_EQ(run.game.save.phase, savedrivertest::ScriptedSaveGame::Phase::closed);
    EXPECT_EQ(run.game.memory().snapshot().read32(GetParam()->idle.saveCounter), 1u);

    // Waiting for the written save: one still frame at a time, guarded by the first save's idle spans.
    for (int frame = 0; frame < 3; ++frame) {
        const auto hold = run.step();
        EXPECT_TRUE(hold.script.steps().front().keys().isEmpty());
        ASSERT_EQ(hold.expectations.size(), run.driver.firstSaveObservation->ramExpectations.size());
        const auto snapshot = run.game.memory().snapshot();
        for (std::size_t i = 0; i < hold.expectations.size(); ++i) {
            const auto& span = run.driver.firstSaveObservation->ramExpectations[i];
            EXPECT_EQ(hold.expectations[i].address(), span.address());
            EXPECT_EQ(hold.expectations[i].bytes(),
                snapshot.readBytes(span.address(), static_cast<std::int64_t>(span.bytes().size())));
        }
        run.play(hold);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, ManagedStartup,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(), &GameProfile::liquidCrystal(),
        &GameProfile::radicalRed(), &GameProfile::inclementEmerald(), &GameProfile::redux()));

TEST(ManagedStartupDriver, TheHandOverStepAlreadyOffersTheSavesFirstFrame)
{
    StartupRun run(GameProfile::fireRed());
    run.until([](StartupRun& r) { return r.game.inOverworld && r.asksNext(); });
    // Each overworld step of the introduction is one frame; the step that hands over asks the save driver.
    std::optional<FireRedContinueInput> input;
    while (run.driver.intro) {
        input = run.step();
        if (run.driver.intro)
            run.play(*input);
    }
    ASSERT_TRUE(run.driver.save.has_value());
    ASSERT_TRUE(run.driver.pending.has_value());
    EXPECT_EQ(run.driver.pending->expectedFrameSequence, run.game.sequence());
    EXPECT_EQ(input->script.steps().front().keys(), run.driver.pending->script.steps().front().keys());
    EXPECT_EQ(run.driver.save->stage, FireRedAutoSaveDriver::Stage::opening);
}

TEST(ManagedStartupDriver, RefusesAnotherGameOrFrame)
{
    EXPECT_THROW(
        GameManagedStartupDriver(std::string(40, 'a'), startupGeneration, 0, "Abc", 0), FireRedContinueError);

    StartupRun run(GameProfile::fireRed());
    const auto first = run.step();
    const auto before = run.driver.pending;
    EXPECT_THROW(run.driver.next(run.game.memory().snapshot(), startupGeneration + 1, run.game.profile.sha1,
                     run.game.sequence()),
        FireRedContinueError);
    EXPECT_THROW(run.driver.next(run.game.memory().snapshot(), startupGeneration, GameProfile::emerald().sha1,
                     run.game.sequence()),
        FireRedContinueError);
    EXPECT_EQ(run.driver.pending, before);
    EXPECT_EQ(run.driver.lastOffered, run.game.sequence());

    // The same frame again is offered again; two frames on is refused.
    EXPECT_EQ(run.step(), first);
    try {
        run.driver.next(
            run.game.memory().snapshot(), startupGeneration, run.game.profile.sha1, run.game.sequence() + 2);
        ADD_FAILURE() << "a frame two on was accepted";
    } catch (const FireRedContinueError& error) {
        EXPECT_EQ(error.errorCase(), StartupErrorCase::staleBoundary);
    }
}

TEST(ManagedStartupDriver, ChecksTheSubDriversGuardsOnTheFirstFrameOfItsScript)
{
    // A speech message: A for one frame, then eight still frames.
    for (const bool firstFrame : { true, false }) {
        StartupRun run(GameProfile::fireRed());
        run.until([](StartupRun& r) {
            return r.game.fresh.phase == savedrivertest::ScriptedFreshGame::Phase::intro
                && r.game.beats[r.game.beat].kind == StartupGame::BeatKind::dialogue && r.asksNext();
        });
        const auto key = run.step();
        EXPECT_EQ(key.script.steps().front().keys(), StartupKeys::a);
        const auto guardedSpan = run.driver.pending->expectations.front();
        const std::uint8_t changed = static_cast<std::uint8_t>(guardedSpan.bytes().front() ^ 0x5A);
        if (firstFrame) {
            run.game.memory().byte(guardedSpan.address(), changed);
            try {
                run.step();
                ADD_FAILURE() << "a changed guard was accepted";
            } catch (const FireRedContinueError& error) {
                EXPECT_EQ(error.errorCase(), StartupErrorCase::staleBoundary);
            }
            continue;
        }
        run.play(key);
        run.game.memory().byte(guardedSpan.address(), changed);
        const auto later = run.step();
        EXPECT_TRUE(later.script.steps().front().keys().isEmpty());
        EXPECT_EQ(later.expectations.front().address(), guardedSpan.address());
        EXPECT_EQ(later.expectations.front().bytes().front(), changed);
    }
}

TEST(ManagedStartupDriver, WithoutEitherSubDriverEveryStepIsStale)
{
    StartupRun run(GameProfile::fireRed());
    run.until([](StartupRun& r) { return r.game.inOverworld; });
    // As after a first-save driver that could not be created.
    run.driver.intro.reset();
    run.driver.pending.reset();
    try {
        run.step();
        ADD_FAILURE() << "a drive without drivers went on";
    } catch (const FireRedContinueError& error) {
        EXPECT_EQ(error.errorCase(), StartupErrorCase::staleBoundary);
    }
}

} // namespace
} // namespace prylfeatures
