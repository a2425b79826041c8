// A nuzlocke run played in the real app: a nuzlocke character of the region the world cartridge's nuzlocke
// build stands in for, whose run opens with the service before its game loads; its first save gives the run
// its party's lines. Then a faint the player makes with the game's keys is answered, and a wild Pokémon he
// meets and catches is recorded by the run, whose battle's end asks for a save: the app makes it by itself,
// having moved the dead Pokémon out of the party first and sent every event before the save. The same run
// with the app killed as it writes each of the run's files on the way, and started again: as the character
// joins and first saves, and as the run records its events, which the next join recovers.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"
#include "QuorHost/tests/worldapp/NuzlockeStepKill.hpp"

#include <csignal>
#include <cstdlib>
#include <string_view>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// The Pikachu the new game's party starts with, whose faint the player makes.
constexpr std::uint32_t pikachuPersonality = 24000;
// The lines of the party's Bulbasaur and Pikachu, and of the wild Pidgey caught.
const nlohmann::json partyLines { 1, 25 };
const nlohmann::json linesWithTheCatch { 1, 16, 25 };
// The run's events after the first save: Pikachu's death, then the wild battle's start, its catch and the
// catch's delivery to the party.
constexpr std::int64_t runEvents = 4;
// The same when the app was killed in the wild battle: Pikachu's death, the battle's start and its end as
// interrupted, which the recovery records, then the start of the battle met again and its end as Ash runs.
constexpr std::int64_t runEventsWithTheBattleInterrupted = 5;

// The species of the party in the nuzlocke build's save `image`.
std::vector<std::int64_t> partySpecies(const std::vector<std::uint8_t>& image)
{
    const auto validated = worldprofile::nuzlocke::saveProfile().validate(image);
    const prylruntime::FireRedSavedParty party(validated, validated.lineage);
    return speciesOf(party.bytes(), party.countByte());
}

class TwoAppNuzlockeTest : public TwoPlayersTest {
protected:
    Player& ash = players[0];

    // Ash's account, his nuzlocke character and his app, started.
    void createTheCharacter()
    {
        ServiceAccounts accounts(*service.profile());
        accounts.create(ash.login, password);
        const auto character
            = accounts.createCharacter(ash.login, ash.username, worldtestbuild::nuzlockeRegion, true);
        ASSERT_TRUE(character.nuzlocke());
        ash.id = character.id;
        ash.machine = std::make_unique<PlayerMachine>(folder() / ash.login, *service.profile(), ash.settings);
        ASSERT_FALSE(ash.machine->window().isEmpty()) << ash.machine->errors().toStdString();
    }

    // Ash signs in and joins his character; its game shows, and B leaves a new game's introduction.
    bool joinsTheGame()
    {
        auto& app = *ash.machine;
        signIn(app, ash.login);
        return app.click(QStringLiteral("tile-") + QString::fromStdString(ash.id))
            && app.click(QStringLiteral("join-game-profile")) && showsTheGame(app)
            && app.hold(QStringLiteral("z"));
    }

    // The revision of Ash's save that the fake's save custody holds once it holds the save his app keeps at a
    // revision above `after`, in time; nothing otherwise.
    std::optional<std::int64_t> custodyHoldsTheGamesSave(std::int64_t after = 0)
    {
        const auto rom = worldprofile::nuzlocke::romSHA1();
        std::optional<std::int64_t> revision;
        waitFor([&] {
            const auto kept = ash.machine->savedImage(rom);
            const auto held = service.savedInCustody(ash.id, rom);
            if (kept && held && held->image == *kept && held->revision > after)
                revision = held->revision;
            return revision.has_value();
        });
        return revision;
    }

    // Ash saves his game; the service holds that save at the returned revision, with the run at that revision
    // too, two lines caught and no event nor death recorded.
    std::int64_t saveWithNoEvent()
    {
        auto& app = *ash.machine;
        EXPECT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
        const auto saved = custodyHoldsTheGamesSave();
        if (!saved) {
            ADD_FAILURE() << "the fake never held the save the app keeps; " << app.errors().toStdString();
            return 0;
        }
        EXPECT_TRUE(runHolds(
            [&](const nlohmann::json& run) {
                return run["save_revision"] == *saved && run["sequence"] == 0
                    && run["caught_lines"] == partyLines && run["dead"].empty();
            },
            "at the save with two lines and no event"));
        return saved.value_or(0);
    }

    // Pikachu faints; the run answers, and the game goes on with its 0 HP stored.
    void faintPikachu()
    {
        ASSERT_TRUE(ash.machine->hold(QStringLiteral("BackSpace"))) << ash.machine->errors().toStdString();
        ASSERT_TRUE(gameShows(game::nuzlocke::party + 86, 2, 0));
    }

    // Ash meets the map's wild Pokémon (L starts the battle) and presses `keys` in the battle, each in turn:
    // R throws a ball, which catches unless the run refuses the throw, and B runs. The battle ends.
    ::testing::AssertionResult battleTheWildPokemon(const QStringList& keys)
    {
        auto& app = *ash.machine;
        if (!app.hold(QStringLiteral("a")))
            return ::testing::AssertionFailure() << "L was not taken; " << app.errors().toStdString();
        if (const auto battle = gameShows(game::nuzlocke::battleStep, 4, 1); !battle)
            return battle;
        for (const QString& key : keys)
            if (!app.hold(key))
                return ::testing::AssertionFailure()
                    << "the key " << key.toStdString() << " was not taken; " << app.errors().toStdString();
        return gameShows(game::nuzlocke::battleStep, 4, 0);
    }

    // Ash meets the map's wild Pokémon and catches it.
    ::testing::AssertionResult catchTheWildPokemon() { return battleTheWildPokemon({ QStringLiteral("s") }); }

    // The battle's end asked for a save, which the app made by itself through the game's start menu: the
    // service holds it at the revision after `saved`, with every event of the run sent first and each counted
    // once, and Pikachu moved out of the party before the game saved.
    void expectTheRunsSaveAfter(std::int64_t saved)
    {
        ASSERT_EQ(custodyHoldsTheGamesSave(saved), saved + 1) << ash.machine->errors().toStdString();
        expectEachEventOnceAt(saved + 1, runEvents, linesWithTheCatch, { 1, 16 });
        EXPECT_TRUE(gameShows(game::nuzlocke::partyCount, 1, 2)) << "the game plays on without Pikachu";
    }

    // Each event of the run counted once at Ash's save of `revision`: the fake's run stands at that save with
    // `events` events, Pikachu dead once, the area's one encounter and `lines` caught, and the custody's save
    // holds a party of `species`.
    void expectEachEventOnceAt(std::int64_t revision, std::int64_t events, const nlohmann::json& lines,
        const std::vector<std::int64_t>& species)
    {
        const auto rom = worldprofile::nuzlocke::romSHA1();
        const std::string areaKey = "area:" + std::to_string(game::nuzlocke::area);
        EXPECT_TRUE(runHolds(
            [&](const nlohmann::json& run) {
                return run["save_revision"] == revision && run["sequence"] == events
                    && run["caught_lines"] == lines && run["dead"].size() == 1
                    && run["dead"][0]["personality"] == pikachuPersonality && run["areas"].size() == 1
                    && run["areas"][0]["area_key"] == areaKey && run["areas"][0]["rom"] == rom;
            },
            "at the save with each event once"));
        const auto held = service.savedInCustody(ash.id, rom);
        ASSERT_TRUE(held);
        EXPECT_EQ(partySpecies(held->image), species);
    }

    // The fake's run of Ash's character once `holds` holds of it, in time; what it last held otherwise.
    ::testing::AssertionResult runHolds(
        const std::function<bool(const nlohmann::json&)>& holds, const std::string& what)
    {
        std::optional<nlohmann::json> run;
        if (waitFor([&] {
                run = service.nuzlockeRun(ash.id);
                return run && holds(*run);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the fake's run is " << (run ? run->dump() : "none") << ", not " << what << "; "
            << ash.machine->errors().toStdString();
    }

    // The game's memory at `address` once it reads `value`, in time.
    ::testing::AssertionResult gameShows(std::uint32_t address, int size, std::uint32_t value)
    {
        std::optional<std::uint32_t> shown;
        if (waitFor([&] {
                shown = ash.machine->gameMemory(address, size);
                return shown == value;
            }))
            return ::testing::AssertionSuccess();
        ash.machine->keepScreenshot(QStringLiteral("not-shown"));
        const auto at = [&](std::uint32_t where, int bytes) {
            const auto read = ash.machine->gameMemory(where, bytes);
            return read ? std::to_string(*read) : std::string("none");
        };
        return ::testing::AssertionFailure()
            << "the game shows " << (shown ? std::to_string(*shown) : "nothing") << " at " << address
            << ", not " << value << "; lock " << at(game::lockFieldControls, 1) << " keys "
            << at(game::keysAddress, 4) << " menu " << at(game::startMenuWindow, 1) << " task "
            << at(game::tasks + 4, 1) << " requests " << at(0x03000040, 1) << " count "
            << at(game::nuzlocke::partyCount, 1) << " frame " << ash.machine->frameShown().value_or(0)
            << "; run " << (service.nuzlockeRun(ash.id) ? service.nuzlockeRun(ash.id)->dump() : "none")
            << "; " << ash.machine->errors().toStdString();
    }
};

TEST_F(TwoAppNuzlockeTest, TheRunsEventsReachTheServiceBeforeItsSaveWhichHoldsTheDeadOutOfTheParty)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(createTheCharacter());
    ASSERT_TRUE(joinsTheGame()) << ash.machine->errors().toStdString();
    // The run opened with the service before the game loaded, and nothing happened in it yet.
    ASSERT_TRUE(
        runHolds([](const nlohmann::json& run) { return run.contains("session") && run["sequence"] == 0; },
            "open at sequence 0"));
    // The new game's first save: the run takes the lines of its party, Pikachu's and Bulbasaur's.
    const std::int64_t saved = saveWithNoEvent();
    ASSERT_EQ(saved, 1);
    ASSERT_NO_FATAL_FAILURE(faintPikachu());
    ASSERT_TRUE(catchTheWildPokemon());
    expectTheRunsSaveAfter(saved);
}

// A file the nuzlocke rules write, by its number in the run of the test above as the tests' build numbers
// them (NuzlockeStepKill.hpp) and what it is, and whether every run kills at it (the others only when
// TELLURIM_NUZLOCKE_ALL_KILL_POINTS is 1).
struct NuzlockeKillPoint {
    int step;
    const char* file;
    bool everyRun;
    // Killed there, the app recovers the game as it stood before the wild battle, whose encounter the run
    // then ends as interrupted: the area's encounter is spent, and the Pidgey can no longer be caught.
    bool interruptsTheBattle = false;
};

// Every file written while the character joins and makes its first save, in order: the run's, and the
// first-save upload its new campaign journals before the service holds the save. Every run kills at the
// last, once the service accepted the save: started again, the app continues the saved game of the run.
const NuzlockeKillPoint nuzlockeKillPoints[] = {
    { 1, "recovery", false },
    { 2, "session", false },
    { 3, "session", false },
    { 4, "session", false },
    { 5, "journal", false },
    { 6, "session", false },
    { 7, "upload", false },
    { 8, "journal", true },
};

std::string killPointName(const ::testing::TestParamInfo<NuzlockeKillPoint>& info)
{
    return std::string(info.param.file) + std::to_string(info.param.step);
}

void PrintTo(const NuzlockeKillPoint& point, std::ostream* out)
{
    *out << point.step << " " << point.file;
}

bool allNuzlockeKillPoints()
{
    const char* all = std::getenv("TELLURIM_NUZLOCKE_ALL_KILL_POINTS");
    return all && std::string_view(all) == "1";
}

class NuzlockeKillTest : public TwoAppNuzlockeTest, public ::testing::WithParamInterface<NuzlockeKillPoint> {
protected:
    const QString killAt = QString::fromLatin1(worldtestbuild::killAtNuzlockeStepVariable);

    // Whether Ash's app is gone, killed.
    bool killed() { return ash.machine->killedBySignal(SIGKILL, std::chrono::milliseconds(0)); }

    // Ash's app died at the step, in time, as it told.
    ::testing::AssertionResult diedAtTheStep()
    {
        if (!ash.machine->killedBySignal(SIGKILL, deadline))
            return ::testing::AssertionFailure() << "the app did not die at step " << GetParam().step << "; "
                                                 << ash.machine->errors().toStdString();
        const auto told = ash.machine->errors().toStdString();
        if (told.find(worldtestbuild::nuzlockeStepTold + std::to_string(GetParam().step) + " "
                + GetParam().file + "\n")
            == std::string::npos)
            return ::testing::AssertionFailure() << "the app died elsewhere: " << told;
        return ::testing::AssertionSuccess();
    }
};

// Killed as a nuzlocke file is written and started again, the app joins the run again where it stood: its
// saves reach the service with the run agreeing, and the faint that follows is counted once.
TEST_P(NuzlockeKillTest, TheAppKilledAsTheRunWritesAFileJoinsItAgainAndCountsEachEventOnce)
{
    if (!GetParam().everyRun && !allNuzlockeKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_NUZLOCKE_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ash.settings[killAt] = QString::number(GetParam().step);
    ASSERT_NO_FATAL_FAILURE(createTheCharacter());
    auto& app = *ash.machine;
    signIn(app, ash.login);
    ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(ash.id)));
    ASSERT_TRUE(app.click(QStringLiteral("join-game-profile")));
    // The app dies as the character joins, or its game shows and the app dies at its first save.
    waitFor([&] { return killed() || gamePicture(app).has_value(); });
    if (!killed() && app.hold(QStringLiteral("z")))
        saveInTheGame(app);
    ASSERT_TRUE(diedAtTheStep());

    ash.settings.erase(killAt);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash, ash.settings));
    ASSERT_TRUE(showsTheGame(app) && app.hold(QStringLiteral("z"))) << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("nuzlocke-joined-after-") + QString::number(GetParam().step));
    const std::int64_t saved = saveWithNoEvent();
    ASSERT_GE(saved, 1);
    ASSERT_NO_FATAL_FAILURE(faintPikachu());
    ASSERT_TRUE(catchTheWildPokemon());
    expectTheRunsSaveAfter(saved);
}

INSTANTIATE_TEST_SUITE_P(
    NuzlockeSteps, NuzlockeKillTest, ::testing::ValuesIn(nuzlockeKillPoints), killPointName);

// The files written once the first save was accepted, as Pikachu faints, the Pidgey is met and caught, and
// the app saves what the battle's end asks for: the faint's and each battle event's recovery record and
// journal entries, and the save's.
const NuzlockeKillPoint nuzlockeEventKillPoints[] = {
    { 9, "recovery", false },
    { 10, "journal", false },
    { 11, "recovery", false },
    { 12, "recovery", false, true },
    { 13, "journal", false, true },
    { 14, "recovery", false, true },
    { 15, "recovery", false },
    { 16, "journal", false },
    { 17, "recovery", false },
    { 18, "recovery", false },
    { 19, "journal", false },
    { 20, "recovery", false },
    { 21, "journal", false },
    { 22, "journal", false },
    { 23, "journal", false },
    { 24, "journal", false },
};

class NuzlockeEventKillTest : public NuzlockeKillTest {
protected:
    // Ash joined his character again once the app was started again. A join that first recovers an event the
    // run held goes on into the synchronized save by itself: whether the game shows after that one join, in
    // time, with no failure nor the library's prompt told on the way, and what the join said otherwise.
    ::testing::AssertionResult joinsAfterRecovery()
    {
        auto& app = *ash.machine;
        const QStringList misplaced { QStringLiteral("Could not open this game."),
            QStringLiteral("Choose a game to play.") };
        QString said;
        QString failure;
        const bool shown = waitFor([&] {
            const auto message = app.drawnTexts(QStringLiteral("joining-message"));
            said = message ? message->join(u' ') : QString();
            for (const QString& text : misplaced)
                if (said.contains(text))
                    failure = said;
            return gamePicture(app).has_value();
        });
        if (shown && failure.isEmpty())
            return ::testing::AssertionSuccess();
        app.keepScreenshot(QStringLiteral("not-joined"));
        return ::testing::AssertionFailure()
            << (shown ? "the join said \"" + failure.toStdString() + "\" on the way"
                      : "the join says \"" + said.toStdString() + "\"")
            << "; " << app.errors().toStdString();
    }

    // The species of the saved party once Ash played on: the app moves the dead Pikachu out of the party
    // before a save it makes itself, while a save Ash makes through the game's menu keeps it there.
    std::vector<std::int64_t> savedParty;

    // Ash plays on from where the run stood when the app was started again: Pikachu faints unless it did,
    // the Pidgey is caught unless it was, and the game is saved, by the app when the battle's end asks for
    // it.
    void playOnToTheSave()
    {
        auto& app = *ash.machine;
        const auto pikachuAlive = [&] {
            return app.gameMemory(game::nuzlocke::party, 4) == pikachuPersonality
                && app.gameMemory(game::nuzlocke::party + 86, 2) != 0u;
        };
        const auto pidgeyCaught = [&] {
            const auto count = app.gameMemory(game::nuzlocke::partyCount, 1).value_or(0);
            for (std::uint32_t slot = 0; slot < count; ++slot)
                if (app.gameMemory(game::nuzlocke::party + 100 * slot, 4)
                    == game::nuzlocke::wildPokemon.personality)
                    return true;
            return false;
        };
        if (pikachuAlive())
            ASSERT_NO_FATAL_FAILURE(faintPikachu());
        if (GetParam().interruptsTheBattle) {
            ASSERT_FALSE(pidgeyCaught());
            // The interrupted battle spent the area's encounter: the run refuses the throw, and Ash runs. The
            // battle's end asks for a save, which the app makes by itself.
            ASSERT_TRUE(battleTheWildPokemon({ QStringLiteral("s"), QStringLiteral("z") }));
            savedParty = { 1 };
        } else if (!pidgeyCaught()) {
            ASSERT_TRUE(catchTheWildPokemon());
            savedParty = { 1, 16 };
        } else {
            ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
            savedParty = { 25, 1, 16 };
        }
    }
};

// Killed as the run writes a file of its events and started again, the app recovers the run where it stood
// as the character joins: once the game is saved, every event reached the fake exactly once and the fake's
// run and save custody agree with the app's save.
TEST_P(NuzlockeEventKillTest, TheAppKilledAsTheRunWritesAFileOfItsEventsRecoversEachEventOnce)
{
    if (!allNuzlockeKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_NUZLOCKE_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ash.settings[killAt] = QString::number(GetParam().step);
    ASSERT_NO_FATAL_FAILURE(createTheCharacter());
    auto& app = *ash.machine;
    ASSERT_TRUE(joinsTheGame()) << app.errors().toStdString();
    ASSERT_EQ(saveWithNoEvent(), 1);
    // Pikachu faints and the Pidgey is caught, until the app dies.
    const auto until = [&](std::uint32_t address, int size, std::uint32_t value) {
        return waitFor([&] { return killed() || app.gameMemory(address, size) == value; }) && !killed();
    };
    if (!killed() && app.hold(QStringLiteral("BackSpace")) && until(game::nuzlocke::party + 86, 2, 0)
        && app.hold(QStringLiteral("a")) && until(game::nuzlocke::battleStep, 4, 1))
        app.hold(QStringLiteral("s"));
    ASSERT_TRUE(diedAtTheStep());

    ash.settings.erase(killAt);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash, ash.settings));
    ASSERT_TRUE(joinsAfterRecovery());
    app.keepScreenshot(QStringLiteral("nuzlocke-joined-after-") + QString::number(GetParam().step));
    const auto joined = custodyHoldsTheGamesSave();
    ASSERT_TRUE(joined) << "the joined game is not the save the fake holds; " << app.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(playOnToTheSave());
    const auto saved = custodyHoldsTheGamesSave(*joined);
    ASSERT_TRUE(saved) << "the fake never held the save the app keeps; " << app.errors().toStdString();
    const bool interrupted = GetParam().interruptsTheBattle;
    expectEachEventOnceAt(*saved, interrupted ? runEventsWithTheBattleInterrupted : runEvents,
        interrupted ? partyLines : linesWithTheCatch, savedParty);
}

INSTANTIATE_TEST_SUITE_P(
    NuzlockeEventSteps, NuzlockeEventKillTest, ::testing::ValuesIn(nuzlockeEventKillPoints), killPointName);

// The files written once Pikachu fainted, as Bulbasaur, the last one living, faints too: the party is
// wiped and the run ends with the service, and the app settles the end by itself, holding the game. Every
// run kills once the service ruled that the run ended and before the end's checkpoint was retired: the
// recovery record sealed with the end's save, not yet sent. The other kills once that save was accepted
// and its record retired, as the app closes the run's last session.
const NuzlockeKillPoint nuzlockeRunEndKillPoints[] = {
    { 21, "recovery", true },
    { 23, "session", false },
};

using NuzlockeRunEndKillTest = NuzlockeKillTest;

// Killed as the ended run settles its end and started again, the app cannot join the run, and the lobby's
// "Finish Run Synchronization" finishes it with no game open: the fake holds the end's save once, one
// revision after the first save, with the run final, its session closed and each event counted once.
TEST_P(NuzlockeRunEndKillTest, TheAppKilledAsAWipedRunSettlesItsEndFinishesItFromTheLobbyOnce)
{
    if (!GetParam().everyRun && !allNuzlockeKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_NUZLOCKE_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ash.settings[killAt] = QString::number(GetParam().step);
    ASSERT_NO_FATAL_FAILURE(createTheCharacter());
    auto& app = *ash.machine;
    ASSERT_TRUE(joinsTheGame()) << app.errors().toStdString();
    const std::int64_t saved = saveWithNoEvent();
    ASSERT_EQ(saved, 1);
    ASSERT_NO_FATAL_FAILURE(faintPikachu());
    // Bulbasaur faints; the app dies as it settles the run's end.
    app.holdOnce(QStringLiteral("BackSpace"));
    ASSERT_TRUE(diedAtTheStep());
    ASSERT_TRUE(runHolds([](const nlohmann::json& run) { return run["ended"] == true; }, "ended"));

    ash.settings.erase(killAt);
    ASSERT_NO_FATAL_FAILURE(startAgainAndPick(ash, ash.settings));
    ASSERT_TRUE(app.click(QStringLiteral("finishRunButton"))) << app.errors().toStdString();
    const QString synchronized
        = QStringLiteral("Final run progress synchronized. This finished run remains read-only.");
    QString said;
    const bool finished = waitFor([&] {
        const auto message = app.drawnTexts(QStringLiteral("profile-service-message"));
        said = message ? message->join(u' ') : QString();
        return said == synchronized;
    });
    if (!finished)
        app.keepScreenshot(QStringLiteral("run-not-finished"));
    ASSERT_TRUE(finished) << "the lobby says \"" << said.toStdString() << "\"; "
                          << app.errors().toStdString();
    const auto held = service.savedInCustody(ash.id, worldprofile::nuzlocke::romSHA1());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->revision, saved + 1) << "the end's save, sent once";
    EXPECT_TRUE(runHolds(
        [&](const nlohmann::json& run) {
            return run["ended"] == true && run["terminal"] == true && !run.contains("session")
                && run["save_revision"] == saved + 1 && run["sequence"] == 3 && run["dead"].size() == 2;
        },
        "final at the end's save with both deaths and the wipe counted once"));
    EXPECT_FALSE(app.locate(QStringLiteral("finishRunButton"))) << "nothing is left to finish";
}

INSTANTIATE_TEST_SUITE_P(NuzlockeRunEndSteps, NuzlockeRunEndKillTest,
    ::testing::ValuesIn(nuzlockeRunEndKillPoints), killPointName);

} // namespace
} // namespace quorhost::twoapps
