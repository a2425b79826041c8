/*
 * Plays the whole introduction on scripted cartridges, with a chosen name and gender, up to the
 * point where the first save can start. The harness asks the driver for an input, checks its frame
 * and guards, plays it on the scripted game and repeats until a stop condition holds or the driver
 * returns its final observation. That observation then starts the ordinary save driver, which
 * proves that the two fit together. Other tests halt at a certain speech beat, change memory or
 * the clock, and expect a particular error, after which the driver stays ended.
 */
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "SaveDriverHarness.hpp"
#include "ScriptedIntroGame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace prylfeatures {
namespace {

using IntroErrorCase = FireRedContinueError::Case;
using IntroKeys = prylcore::GBAKeys;
using IntroGame = savedrivertest::ScriptedIntroGame;
using IntroBeat = IntroGame::BeatKind;
constexpr std::uint64_t introGeneration = savedrivertest::ScriptedSaveGame::generation;

// One managed introduction on a scripted saveless cartridge, every input run as the runtime runs it:
// on its frame and only while its guards hold.
struct IntroRun {
    // The defaults suit tests that don't care about the player. Tests that check the gender stored
    // in the save rely on the default being 1.
    explicit IntroRun(
        const GameProfile& profile, std::string_view username = "Kai-M.3", std::uint8_t gender = 1)
        : game(profile)
        , driver(profile.sha1, introGeneration, game.sequence(), username, gender)
    {
    }
    GameManagedIntroAction call()
    {
        return driver.next(game.memory().snapshot(), introGeneration, game.profile.sha1, game.sequence());
    }
    // Plays the drive until `stop` holds before a step, or until it ends; the end's observation, if any.
    std::optional<GameAutoSaveObservation> until(
        const std::function<bool(IntroGame&)>& stop, int maximumSteps = 4000)
    {
        for (int i = 0; i < maximumSteps; ++i) {
            // The stop is tested before the driver is asked, so on return the driver has not yet
            // seen the state that met it. Tests can change memory here and be sure that the next
            // call judges the change.
            if (stop(game))
                return std::nullopt;
            auto action = call();
            if (auto* observation = std::get_if<GameAutoSaveObservation>(&action))
                return *observation;
            const auto& input = std::get<FireRedContinueInput>(action);
            EXPECT_EQ(input.expectedFrameSequence, game.sequence());
            // An input whose guards fail is never played. Giving up at once keeps the rest of the
            // drive from running on a state the driver did not decide for.
            if (!game.save.guardsHold(input.expectations)) {
                ADD_FAILURE() << "a guard of the input no longer holds";
                return std::nullopt;
            }
            IntroKeys keys;
            for (const auto& step : input.script.steps())
                keys |= step.keys();
            // Inputs without keys are recorded too, so a list of only presses also proves that no
            // waiting came between them.
            pressed.push_back(keys);
            game.play(keys, input.script.totalFrames());
            // The driver moves its expected frame on when it hands out the input; the game must
            // arrive at exactly that frame, or the next call would be stale.
            EXPECT_EQ(driver.expected, game.sequence());
        }
        ADD_FAILURE() << "the drive did not reach its stop";
        // An empty result can mean a stop that was reached or a drive that ran out of steps; the
        // failure recorded above tells them apart.
        return std::nullopt;
    }
    std::optional<GameAutoSaveObservation> toEnd()
    {
        // The stop never holds, so only the driver's own end, an error or the step limit finishes
        // the run.
        return until([](IntroGame&) { return false; });
    }
    // Plays until the speech shows beat `kind` (its `occurrence`-th one).
    void toBeat(IntroBeat kind, int occurrence = 1)
    {
        int seen = 0;
        // Starts at an index that no beat has, so the very first beat counts even when its index
        // is 0.
        std::size_t last = game.beats.size();
        until([&](IntroGame& g) {
            // A beat usually lasts for several steps and is counted once, when its index changes.
            // Before the introduction phase the index says nothing about the speech, so it is
            // ignored there.
            if (g.fresh.phase == savedrivertest::ScriptedFreshGame::Phase::intro && g.beat != last) {
                last = g.beat;
                seen += g.beats[g.beat].kind == kind ? 1 : 0;
            }
            return seen == occurrence;
        });
    }
    IntroErrorCase error()
    {
        try {
            call();
        } catch (const FireRedContinueError& failure) {
            // As every expected failure passes through here, each of those tests also proves that
            // the error ended the driver. Other exception types are not caught and reach the test.
            EXPECT_TRUE(driver.ended);
            return failure.errorCase();
        }
        ADD_FAILURE() << "the step did not fail";
        return IntroErrorCase::retired;
    }

    // Has to come before the driver, whose constructor arguments use the game's sequence.
    IntroGame game;
    GameManagedIntroDriver driver;
    std::vector<IntroKeys> pressed;
};

class ManagedIntro : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(ManagedIntro, PlaysTheIntroductionWithNameAndGenderToTheFirstSave)
{
    // The names cover mixed case, digits alone and the punctuation that is accepted, since each
    // kind has to be typed on the game's own naming screen.
    for (const std::string_view username : { "Kai-M.3", "314", "zZ9.-_q" }) {
        IntroRun run(*GetParam(), username, 1);
        const auto observation = run.toEnd();
        ASSERT_TRUE(observation.has_value()) << username;
        EXPECT_TRUE(run.driver.ended);
        EXPECT_TRUE(observation->firstSave);
        EXPECT_EQ(observation->party.countByte(), 0);
        EXPECT_EQ(run.game.chosenGender(), 1);
        // The name must lie at the start of block2 in the game's own encoding, byte for byte,
        // which shows that it was typed correctly and not merely accepted.
        const auto& encoded = run.driver.name.encoded();
        auto stored = run.game.memory().snapshot().readBytes(
            run.game.save.block2, static_cast<std::int64_t>(encoded.size()));
        EXPECT_EQ(stored, encoded) << username;
        // Not every game has the player name a rival, so the rival's five bytes are checked only
        // where the script has such a beat.
        const bool namesRival = std::ranges::any_of(
            run.game.beats, [](const IntroGame::Beat& b) { return b.kind == IntroBeat::rivalPreset; });
        if (namesRival)
            EXPECT_EQ(run.game.memory().snapshot().readBytes(run.game.save.block1 + 0x3A4C, 5),
                GameManagedIntroDriver::fireRedRivalName());
        // A profile without a managed introduction has no settings to check, and the empty list
        // makes the loop do nothing.
        for (const auto& setting : GetParam()->managedIntro ? GetParam()->managedIntro->settings
                                                            : std::vector<GameProfile::SettingCheck> {})
            EXPECT_TRUE(setting.holds(run.game.memory().read(run.game.save.block2 + setting.offset)));

        // The first save, through the game's own start menu.
        FireRedAutoSaveDriver save(*observation, run.game.sequence());
        const auto keys = savedrivertest::driveToEvidence(save, run.game.save);
        EXPECT_EQ(save.stage, FireRedAutoSaveDriver::Stage::awaitingEvidence);
        EXPECT_EQ(run.game.save.phase, savedrivertest::ScriptedSaveGame::Phase::closed);
        // The counter stands at 1, so exactly one save was written.
        EXPECT_EQ(run.game.memory().snapshot().read32(GetParam()->idle.saveCounter), 1u);
        EXPECT_FALSE(keys.empty());
        // The finished introduction driver must refuse further calls, even after another driver
        // has moved the game on.
        EXPECT_THROW(run.call(), FireRedContinueError);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, ManagedIntro,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald(), &GameProfile::inclementEmerald(),
        &GameProfile::liquidCrystal(), &GameProfile::radicalRed(), &GameProfile::redux()));

TEST(ManagedIntroDriver, AnswersTheHacksSetUpInTheOverworld)
{
    IntroRun radicalRed(GameProfile::radicalRed());
    ASSERT_TRUE(radicalRed.toEnd().has_value());
    // The whole list is compared, so a question that is skipped, repeated or answered out of order
    // fails as well as a wrong answer.
    EXPECT_EQ(radicalRed.game.answers, (std::vector<std::uint8_t> { 1, 0, 2, 0, 4, 3 }));
    EXPECT_TRUE(radicalRed.driver.radicalRedCustomized);

    IntroRun redux(GameProfile::redux(), "Kai-M.3", 1);
    ASSERT_TRUE(redux.toEnd().has_value());
    EXPECT_EQ(redux.game.answers, (std::vector<std::uint8_t> { 1, 0, 0, 2 }));
    EXPECT_TRUE(redux.driver.reduxDifficultyChosen);

    IntroRun liquidCrystal(GameProfile::liquidCrystal());
    ASSERT_TRUE(liquidCrystal.toEnd().has_value());
    EXPECT_EQ(liquidCrystal.game.answers, (std::vector<std::uint8_t> { 0 }));
    EXPECT_TRUE(liquidCrystal.driver.liquidClockSeen);
    // This game has the clock question and no rival to name, and the driver must not claim that it
    // named one.
    EXPECT_FALSE(liquidCrystal.driver.rivalNamed);
}

TEST(ManagedIntroDriver, AnswersTheGenderMenuByMovingDownOnceForGenderOne)
{
    IntroRun run(GameProfile::fireRed(), "Abc", 1);
    run.toBeat(IntroBeat::gender);
    // Drops the presses that led up to the menu. What remains is the answer itself: one step down
    // from entry 0 to entry 1, then A, with no empty input in between.
    run.pressed.clear();
    run.until([](IntroGame& g) { return g.beats[g.beat].kind != IntroBeat::gender; });
    EXPECT_EQ(run.pressed, (std::vector<IntroKeys> { IntroKeys::down, IntroKeys::a }));
}

TEST(ManagedIntroDriver, CreationRefusesWhatItCannotDrive)
{
    const auto& sha1 = GameProfile::fireRed().sha1;
    // Gender 2, generation 0 and an unknown cartridge are each refused before any frame is played;
    // the other arguments stay valid, so each line tests one cause.
    EXPECT_THROW(GameManagedIntroDriver(sha1, introGeneration, 0, "Abc", 2), FireRedContinueError);
    EXPECT_THROW(GameManagedIntroDriver(sha1, 0, 0, "Abc", 0), FireRedContinueError);
    EXPECT_THROW(
        GameManagedIntroDriver(std::string(40, '0'), introGeneration, 0, "Abc", 0), FireRedContinueError);
    // Names fail with an error type of their own, so a caller can tell a bad name from a bad
    // cartridge. The three are a longer name with a space, one with a letter outside ASCII and an
    // empty one.
    for (const std::string_view refused : { "kai morrow", "Zo\xc3\xab", "" })
        EXPECT_THROW(GameManagedIntroDriver(sha1, introGeneration, 0, refused, 0), NativeTrainerNameError)
            << refused;
    // The same arguments with a valid name and gender succeed, so the refusals above are due to
    // what each line changed.
    EXPECT_NO_THROW(GameManagedIntroDriver(sha1, introGeneration, 0, "Abc", 1));
}

TEST(ManagedIntroDriver, EveryErrorEndsTheDrive)
{
    IntroRun run(GameProfile::fireRed());
    run.toBeat(IntroBeat::gender);
    const std::uint64_t expected = run.driver.expected;
    try {
        // Calls the driver directly because the harness always passes the game's current frame.
        // The correct call that follows is refused as well, since the stale one ended the drive.
        run.driver.next(run.game.memory().snapshot(), introGeneration, run.game.profile.sha1, expected - 1);
        ADD_FAILURE() << "an earlier frame was accepted";
    } catch (const FireRedContinueError& error) {
        EXPECT_EQ(error.errorCase(), IntroErrorCase::staleBoundary);
    }
    EXPECT_EQ(run.error(), IntroErrorCase::wrongIdentity);
}

TEST(ManagedIntroDriver, TheDriveSpansAtMostTenMinutes)
{
    for (const auto& [offset, refused] :
        std::vector<std::pair<std::uint64_t, bool>> { { 35999, false }, { 36000, true } }) {
        IntroRun run(GameProfile::fireRed());
        run.toBeat(IntroBeat::dialogue);
        // Jumps the clock without playing any frames. 36000 frames are ten minutes at 60 frames a
        // second: 35999 after the start is still accepted and 36000 is not.
        run.game.save.sequence = run.driver.first + offset;
        run.driver.expected = run.game.save.sequence;
        // With lastState cleared, the step counts as a new state, so the jump does not run into
        // the limit for a single speech task that the next test measures.
        run.driver.lastState = 0;
        if (refused)
            EXPECT_EQ(run.error(), IntroErrorCase::deadline);
        else
            EXPECT_NO_THROW(run.call());
    }
}

TEST(ManagedIntroDriver, ASpeechTaskMayRunFor2400Frames)
{
    for (const auto& [frames, refused] :
        std::vector<std::pair<std::uint64_t, bool>> { { 2399, false }, { 2400, true } }) {
        IntroRun run(GameProfile::fireRed());
        run.toBeat(IntroBeat::dialogue);
        // Lets the driver see the task once, so that stateSince belongs to this dialogue. The
        // clock is then moved without playing, which keeps the task the same: 2399 frames later is
        // accepted and 2400 is refused.
        run.call();
        run.game.save.sequence = run.driver.stateSince + frames;
        run.driver.expected = run.game.save.sequence;
        if (refused)
            EXPECT_EQ(run.error(), IntroErrorCase::promptDidNotAdvance);
        else
            EXPECT_NO_THROW(run.call());
    }
}

TEST(ManagedIntroDriver, RefusesSpeechStatesItCannotAccountFor)
{
    struct Case {
        const char* what;
        IntroBeat beat;
        std::function<void(IntroGame&)> change;
        IntroErrorCase error;
    };
    const auto tasks = [](IntroGame& g) { return g.profile.world.tasks; };
    // Each row changes one thing at a beat where the driver depends on it. The name and gender
    // rows use the name prompt, by which time both are in the save and can be compared with what
    // was asked for.
    const std::vector<Case> cases {
        { "a save on the cartridge", IntroBeat::dialogue,
            [](IntroGame& g) { g.memory().half(g.profile.autoSave.saveFileStatus, 1); },
            IntroErrorCase::invalidSave },
        { "two speech tasks", IntroBeat::dialogue,
            [&](IntroGame& g) {
                // Task slots are 40 bytes wide, so this fills slot 5, 200 bytes into the table.
                // The byte at offset 4 marks a slot as in use; without it the second task would
                // not count.
                g.memory().word(tasks(g) + 5 * 40, 0x0812F4A9);
                g.memory().byte(tasks(g) + 5 * 40 + 4, 1);
            },
            IntroErrorCase::unknownState },
        { "no speech task", IntroBeat::dialogue, [&](IntroGame& g) { g.memory().byte(tasks(g) + 40 + 4, 0); },
            IntroErrorCase::unknownState },
        { "a key still held", IntroBeat::dialogue,
            [](IntroGame& g) { g.memory().half(g.profile.main.base + 0x28, 1); },
            IntroErrorCase::unknownState },
        { "a foreign callback", IntroBeat::dialogue,
            [](IntroGame& g) { g.memory().word(g.profile.main.callback2(), 0x08000001); },
            IntroErrorCase::unknownState },
        { "a list menu from 1", IntroBeat::gender, [](IntroGame& g) { g.memory().byte(0x0203ADE4 + 3, 1); },
            IntroErrorCase::invalidMenu },
        { "a list menu with three entries", IntroBeat::gender,
            [](IntroGame& g) { g.memory().byte(0x0203ADE4 + 4, 2); }, IntroErrorCase::invalidMenu },
        { "the new game before the rival is named", IntroBeat::rivalPreset,
            [](IntroGame& g) { g.memory().word(g.profile.main.callback2(), 0x08056645); },
            IntroErrorCase::unknownState },
        { "another name in the save", IntroBeat::namePrompt,
            [](IntroGame& g) { g.memory().byte(g.save.block2, 0xBC); }, IntroErrorCase::wrongIdentity },
        { "another gender in the save", IntroBeat::namePrompt,
            [](IntroGame& g) { g.memory().byte(g.save.block2 + g.profile.saveBlocks.gender, 0); },
            IntroErrorCase::wrongIdentity },
    };
    for (const auto& testCase : cases) {
        // Every row needs its own run, because the error it provokes ends the driver. The change
        // comes after toBeat, so the way up to the beat is a normal one.
        IntroRun run(GameProfile::fireRed());
        run.toBeat(testCase.beat);
        testCase.change(run.game);
        EXPECT_EQ(run.error(), testCase.error) << testCase.what;
    }
}

TEST(ManagedIntroDriver, LiquidCrystalNeedsItsClockBeforeTheBedroom)
{
    IntroRun early(GameProfile::liquidCrystal());
    early.until([](IntroGame& g) { return g.inOverworld; });
    // Puts the player on the bedroom map while the clock has not been seen yet, an order of events
    // the driver must not accept.
    early.game.memory().bytes(early.game.save.block1 + 4, { 4, 1 });
    EXPECT_EQ(early.error(), IntroErrorCase::unknownState);

    IntroRun broken(GameProfile::liquidCrystal());
    broken.until([](IntroGame& g) { return g.inOverworld; });
    broken.game.memory().byte(0x0300553C, 0xD9);
    // This failure has a different exception type from the rest, so error() cannot be used; that
    // the driver ended is checked separately.
    EXPECT_THROW(broken.call(), GameManagedIntroError);
    EXPECT_TRUE(broken.driver.ended);
}

TEST(ManagedIntroDriver, RefusesAnEndWithAPokemonInTheParty)
{
    IntroRun run(GameProfile::emerald());
    run.until([](IntroGame& g) { return g.inOverworld; });
    // The drive may end only with an empty party. The count is changed on arrival in the
    // overworld, the last stretch before the final observation, and the exception passes through
    // until() to the check.
    run.game.memory().byte(run.game.profile.party.count, 1);
    EXPECT_THROW(run.toEnd(), FireRedContinueError);
    EXPECT_TRUE(run.driver.ended);
}

// An added cartridge is played only once its profile describes its own introduction: the same answer for
// the check and for the driver's creation.
TEST(ManagedIntroDriver, PlaysAnAddedCartridgeOnlyWhenItsProfileDescribesItsIntroduction)
{
    GameProfile described = GameProfile::fireRed();
    described.sha1 = "6b657969696e74726f647563656462796974736b";
    described.keyIntroduction = GameProfile::KeyIntroduction {
        .waiting = 0x0812EB11, .key = IntroKeys::b, .settingUp = { 0x0809D9E1 }, .partyCount = 2
    };
    // Differs from the described profile in its sha1 and in having no introduction of its own.
    // Being a copy of a game that can be played must not be enough.
    GameProfile plain = GameProfile::fireRed();
    plain.sha1 = "6e6f696e74726f64756374696f6e6f6669747300";
    // The check and the constructor receive nothing but the sha1, so both profiles have to be
    // added before the table is run.
    GameProfile::add(described);
    GameProfile::add(plain);
    const struct {
        std::string sha1;
        bool plays;
    } cases[] = {
        { described.sha1, true },
        { plain.sha1, false },
        { std::string(40, '0'), false },
        { GameProfile::fireRed().sha1, true },
        { GameProfile::redux().sha1, true },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(gameManagedIntroPlays(row.sha1), row.plays) << row.sha1;
        // Building the driver has to agree with the check above: a cartridge reported as playable
        // must not throw here, and one reported as not playable must.
        const auto create = [&] { GameManagedIntroDriver(row.sha1, introGeneration, 0, "Abc", 0); };
        if (row.plays)
            EXPECT_NO_THROW(create()) << row.sha1;
        else
            EXPECT_THROW(create(), FireRedContinueError) << row.sha1;
    }
}

} // namespace
} // namespace prylfeatures
