/*
 * Runs FireRedContinueDriver against a scripted cartridge until it reports ready or throws. Each
 * round hands the driver a snapshot of the model's memory and plays the returned keys back into
 * the model, which changes phase and rewrites the words the driver reads next. The frame sequence
 * ties the two together: the model has to advance by exactly the frames of each script, or the
 * driver refuses the next call. Other tests plant one fault or push one limit and check the error,
 * and that the driver is retired afterwards.
 */
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"
#include "ScriptedFreshGame.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using ContinueErrorCase = FireRedContinueError::Case;
using ContinueKeys = prylcore::GBAKeys;
using Symbols = FireRedContinueSymbols;

// A cartridge just loaded with its save: it boots, shows its title and main menu as ScriptedFreshGame, then
// loads the map, shows (FireRed family) the recap and ends idle in the overworld as the game does.
class ScriptedContinueGame {
public:
    // Profiles with an intro go from loading straight to overworld; recap and recapReload are
    // entered only by profiles without one.
    enum class Phase { booting, loading, recap, recapReload, overworld };

    explicit ScriptedContinueGame(const GameProfile& profile)
        : game(profile)
        , boot(profile, game.memory)
    {
        boot.loadsSave = true;
        setCallbacks(0, 0);
    }

    pryltrade::TradeDeliveryIdentity identity() const
    {
        return { game.profile.sha1, savedrivertest::ScriptedSaveGame::lineage, {},
            savedrivertest::ScriptedSaveGame::generation };
    }
    FireRedContinueDriver driver() const
    {
        // The driver starts at the model's current sequence, so a model whose sequence moves
        // before the first step is already stale for it.
        return FireRedContinueDriver(
            identity(), game.sequence, savedrivertest::ScriptedSaveGame::initialCounter);
    }
    FireRedContinueAction step(FireRedContinueDriver& driver) const
    {
        // Asking does not move the game: the caller has to advance the sequence by the script's
        // frames before the next step.
        return driver.next(game.memory.snapshot(), savedrivertest::ScriptedSaveGame::generation,
            game.profile.sha1, game.sequence, identity());
    }

    // Runs the drive as the runtime would, returning the keys pressed and the ready result.
    std::pair<std::vector<ContinueKeys>, std::optional<FireRedContinueReady>> drive(
        FireRedContinueDriver& driver)
    {
        std::vector<ContinueKeys> pressed;
        // The bound turns a drive that neither ends nor throws into a test failure instead of an
        // endless loop.
        for (int i = 0; i < 400; ++i) {
            const auto action = step(driver);
            if (const auto* ready = std::get_if<FireRedContinueReady>(&action))
                return { pressed, *ready };
            const auto& input = std::get<FireRedContinueInput>(action);
            EXPECT_EQ(input.expectedFrameSequence, game.sequence);
            // The guards are checked before the keys are played, while memory is still what the
            // driver saw in its snapshot.
            EXPECT_TRUE(game.guardsHold(input.expectations));
            // The keys of all steps are merged, so a press followed by a release counts as one
            // press. Scripts without keys are waits and are left out of the list.
            ContinueKeys keys;
            for (const auto& s : input.script.steps())
                keys |= s.keys();
            if (!keys.isEmpty())
                pressed.push_back(keys);
            play(keys, input.script.totalFrames());
        }
        ADD_FAILURE() << "the drive did not end";
        return { pressed, std::nullopt };
    }

    // Has to stay declared before boot, because boot's constructor is given game.memory and
    // members are initialised in declaration order.
    savedrivertest::ScriptedSaveGame game;
    savedrivertest::ScriptedFreshGame boot;
    Phase phase = Phase::booting;
    // Handed to boot as ignoresKeys, so it has an effect only during the booting phase.
    bool ignoresStart = false;
    // Keeps the model in recapReload while its frames still count, which is how the time limit of
    // that stage is reached.
    bool reloadNeverEnds = false;
    std::uint16_t menuKind = 1;

private:
    const GameProfile& profile() const { return game.profile; }
    void setCallbacks(std::uint32_t callback1, std::uint32_t callback2)
    {
        game.memory.word(profile().main.base, callback1);
        game.memory.word(profile().main.callback2(), callback2);
    }
    void enter(Phase next)
    {
        phase = next;
        const auto* intro = profile().intro ? &*profile().intro : nullptr;
        switch (next) {
        case Phase::booting:
            return;
        case Phase::loading:
            boot.task(0, 0);
            return setCallbacks(
                0, intro ? *intro->continueLoading.begin() : *Symbols::loadingCallbacks().begin());
        case Phase::recap:
            // These are the same two callbacks that a profile without an intro has in the
            // overworld, so here they cannot tell the recap from the end of the drive;
            // questLogState, 2 here and 0 there, can.
            setCallbacks(0x08056535, profile().main.overworldCB2);
            game.memory.byte(profile().visibility.frlg->questLogState, 2);
            return game.memory.word(0x0203AE8C, 0x08110A3D);
        case Phase::recapReload:
            game.memory.word(0x0203AE8C, 0x08111E85);
            game.memory.byte(0x0203AE94, 0x40);
            game.memory.byte(profile().idle.lockFieldControls, 1);
            // The save counter reads 0 during the reload and returns to its initial value in the
            // overworld, so the drive passes through frames whose counter is not the one the
            // driver was given.
            return game.memory.word(profile().idle.saveCounter, 0);
        case Phase::overworld:
            setCallbacks(intro ? intro->overworldCB1 : 0x08056535, profile().main.overworldCB2);
            if (profile().visibility.frlg)
                game.memory.byte(profile().visibility.frlg->questLogState, 0);
            game.memory.byte(profile().idle.lockFieldControls, 0);
            return game.memory.word(
                profile().idle.saveCounter, savedrivertest::ScriptedSaveGame::initialCounter);
        }
    }
    // Acts on the phase as it is on entry and makes at most one phase change per call, so each
    // later phase is visible to the driver for at least one step.
    void play(ContinueKeys keys, std::uint32_t frames)
    {
        const bool fireRedFamily = !profile().intro;
        switch (phase) {
        case Phase::booting:
            boot.menuKind = menuKind;
            boot.ignoresKeys = ignoresStart;
            // The sequence is lent to boot and taken back after its play, and the case returns
            // early so that the frames are not added a second time at the end.
            boot.sequence = game.sequence;
            boot.play(keys, frames);
            game.sequence = boot.sequence;
            if (boot.phase == savedrivertest::ScriptedFreshGame::Phase::continueChosen)
                enter(Phase::loading);
            return;
        case Phase::loading:
            enter(fireRedFamily ? Phase::recap : Phase::overworld);
            break;
        case Phase::recap:
            // An exact comparison: B pressed together with another key does not leave the recap.
            if (keys == ContinueKeys::b)
                enter(Phase::recapReload);
            break;
        case Phase::recapReload:
            if (!reloadNeverEnds)
                enter(Phase::overworld);
            break;
        case Phase::overworld:
            break;
        }
        game.sequence += frames;
    }
};

// Drives until the driver throws and gives the error's case. The value returned after a drive that
// succeeds is only a filler, as the test has failed by then.
ContinueErrorCase continueError(ScriptedContinueGame& model, FireRedContinueDriver& driver)
{
    try {
        model.drive(driver);
    } catch (const FireRedContinueError& error) {
        EXPECT_TRUE(driver.retired);
        return error.errorCase();
    }
    ADD_FAILURE() << "the drive succeeded";
    return ContinueErrorCase::retired;
}

class ContinueDrive : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(ContinueDrive, ContinuesFromPowerOnToTheIdleOverworld)
{
    ScriptedContinueGame model(*GetParam());
    auto driver = model.driver();
    const std::uint64_t first = model.game.sequence;
    const auto action = model.step(driver);
    const auto& input = std::get<FireRedContinueInput>(action);
    EXPECT_EQ(input.expectedFrameSequence, first);
    EXPECT_EQ(input.script.totalFrames(), 1u);
    EXPECT_EQ(driver.expectedSequence, first + 1);
    // The first action was taken by hand, outside drive, so its single frame has to be added here
    // for the next step to match expectedSequence.
    model.game.sequence += 1;
    const auto [pressed, ready] = model.drive(driver);
    // Start leaves the title and A picks the menu entry; B is needed only where a recap follows.
    const std::vector<ContinueKeys> expected = GetParam()->intro
        ? std::vector<ContinueKeys> { ContinueKeys::start, ContinueKeys::a }
        : std::vector<ContinueKeys> { ContinueKeys::start, ContinueKeys::a, ContinueKeys::b };
    EXPECT_EQ(pressed, expected);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->frameSequence, model.game.sequence);
    EXPECT_EQ(ready->saveCounter, savedrivertest::ScriptedSaveGame::initialCounter);
    EXPECT_EQ(ready->identity, model.identity());
    EXPECT_TRUE(model.game.guardsHold(ready->expectations));
    // A driver that has reported ready is used up: asking it again is refused as retired.
    EXPECT_EQ(continueError(model, driver), ContinueErrorCase::retired);
}

TEST_P(ContinueDrive, RefusesAnotherSaveOrAStuckGame)
{
    const std::vector<std::pair<std::function<void(ScriptedContinueGame&)>, ContinueErrorCase>> faults {
        { [](ScriptedContinueGame& m) {
             m.game.memory.byte(m.game.block2 + m.game.profile.saveBlocks.trainerId, 0);
         },
            ContinueErrorCase::differentSave },
        { [](ScriptedContinueGame& m) { m.game.memory.word(m.game.profile.idle.saveCounter, 40); },
            ContinueErrorCase::differentSave },
        { [](ScriptedContinueGame& m) { m.game.memory.half(m.game.profile.autoSave.saveFileStatus, 2); },
            ContinueErrorCase::invalidSave },
        { [](ScriptedContinueGame& m) { m.ignoresStart = true; }, ContinueErrorCase::promptDidNotAdvance },
        { [](ScriptedContinueGame& m) { m.menuKind = 0; }, ContinueErrorCase::invalidMenu },
        { [](ScriptedContinueGame& m) { m.game.memory.half(m.game.profile.main.base + 44, 1); },
            ContinueErrorCase::unknownState },
    };
    // Each fault gets its own model. It may be planted before the driver is made, because the
    // driver's identity and counter come from constants and the profile, not from the changed
    // memory.
    for (const auto& [fault, expected] : faults) {
        ScriptedContinueGame model(*GetParam());
        fault(model);
        auto driver = model.driver();
        EXPECT_EQ(continueError(model, driver), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cartridges, ContinueDrive,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::liquidCrystal(), &GameProfile::redux(),
        &GameProfile::radicalRed(), &GameProfile::emerald(), &GameProfile::inclementEmerald()),
    [](const auto& info) { return std::to_string(info.index); });

TEST(FireRedContinueDriver, PowerOnWaitsAt119FramesAndRefusesAt120)
{
    ScriptedContinueGame model(GameProfile::fireRed());
    auto driver = model.driver();
    // The model is never played, so its memory stays as at power on and only the sequence moves.
    // The steps for 0 to 119 make 120 accepted calls; the next one is refused.
    for (std::uint64_t elapsed = 0; elapsed <= 119; ++elapsed) {
        model.game.sequence = driver.expectedSequence;
        ASSERT_NO_THROW(model.step(driver)) << elapsed;
    }
    model.game.sequence = driver.expectedSequence;
    EXPECT_EQ(continueError(model, driver), ContinueErrorCase::unknownState);
}

TEST(FireRedContinueDriver, MenuKind3IsRefusedOnFireRedButNotOnEmerald)
{
    ScriptedContinueGame fireRed(GameProfile::fireRed());
    fireRed.menuKind = 3;
    auto fireRedDriver = fireRed.driver();
    EXPECT_EQ(continueError(fireRed, fireRedDriver), ContinueErrorCase::invalidMenu);
    ScriptedContinueGame emerald(GameProfile::emerald());
    emerald.menuKind = 3;
    auto emeraldDriver = emerald.driver();
    EXPECT_TRUE(emerald.drive(emeraldDriver).second.has_value());
}

TEST(FireRedContinueDriver, RecapReloadMayLastAtMost120Frames)
{
    ScriptedContinueGame model(GameProfile::fireRed());
    model.reloadNeverEnds = true;
    auto driver = model.driver();
    EXPECT_EQ(continueError(model, driver), ContinueErrorCase::promptDidNotAdvance);
    ASSERT_TRUE(driver.recapReloadAt);
    // A reload still running after 120 frames is tolerated and the refusal comes at 121. The step
    // throws before play can add more frames, so the sequence still holds the refused frame.
    EXPECT_EQ(model.game.sequence - *driver.recapReloadAt, 121u);
}

TEST(FireRedContinueDriver, StaleFramesIdentityAndUnsupportedCartridges)
{
    ScriptedContinueGame model(GameProfile::fireRed());
    auto driver = model.driver();
    // One frame past the sequence the driver expects. The second call reports retired rather than
    // staleBoundary, so retirement is the first thing to show.
    model.game.sequence += 1;
    EXPECT_EQ(continueError(model, driver), ContinueErrorCase::staleBoundary);
    EXPECT_EQ(continueError(model, driver), ContinueErrorCase::retired);

    ScriptedContinueGame other(GameProfile::emerald());
    auto otherDriver = other.driver();
    // Only the identity passed to next differs; memory, generation, hash and sequence still match
    // the driver.
    const auto foreign = pryltrade::fixtures::changed(other.identity(), { .lineage = "00000000" });
    EXPECT_THROW(otherDriver.next(other.game.memory.snapshot(), savedrivertest::ScriptedSaveGame::generation,
                     other.game.profile.sha1, other.game.sequence, foreign),
        FireRedContinueError);
    EXPECT_TRUE(otherDriver.retired);

    pryltrade::TradeDeliveryIdentity unknown { std::string(40, 'e'), "12ab007f", {}, 1 };
    EXPECT_THROW(FireRedContinueDriver(unknown, 1, 1), FireRedContinueError);
}

TEST(ContinueReads, EmptyRecordHasNoGuardsAndLimitsAreUnknownState)
{
    savedrivertest::ScriptedGameMemory memory;
    const auto snapshot = memory.snapshot();
    EXPECT_TRUE(ContinueReads(snapshot).expectations().empty());
    ContinueReads thirtyThreeRuns(snapshot);
    // A step of 2 leaves an unread byte between reads, so they cannot join and make 33 separate
    // runs.
    for (std::uint32_t run = 0; run < 33; ++run)
        thirtyThreeRuns.byte(0x02000000 + run * 2);
    EXPECT_THROW(thirtyThreeRuns.expectations(), FireRedContinueError);
    ContinueReads twoRuns(snapshot);
    twoRuns.word(0x02000000);
    // The word covers offsets 0 to 3 and this byte is at 5; the gap at 4 keeps them two runs.
    twoRuns.byte(0x02000005);
    EXPECT_EQ(twoRuns.expectations().size(), 2u);
}

} // namespace
} // namespace prylfeatures
