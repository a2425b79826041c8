// A nuzlocke run played in the real app: a nuzlocke character of the region the world cartridge's nuzlocke
// build stands in for, whose run opens with the service before its game loads; its first save gives the run
// its party's lines, and a faint the player makes with the game's keys is answered by the run, which sends
// the death before the player's next save, which the service accepts with the run counting it dead. The same
// run with the app killed as it writes each of the run's files on the way, and started again.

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

    // Ash signs in and joins his character; its game shows, and A leaves a new game's introduction.
    bool joinsTheGame()
    {
        auto& app = *ash.machine;
        signIn(app, ash.login);
        return app.click(QStringLiteral("tile-") + QString::fromStdString(ash.id))
            && app.click(QStringLiteral("join-game-profile")) && showsTheGame(app)
            && app.hold(QStringLiteral("z"));
    }

    // The revision of Ash's save that the fake's save custody holds once it holds the save his app keeps, in
    // time; nothing otherwise.
    std::optional<std::int64_t> custodyHoldsTheGamesSave()
    {
        const auto rom = worldprofile::nuzlocke::romSHA1();
        std::optional<std::int64_t> revision;
        waitFor([&] {
            const auto kept = ash.machine->savedImage(rom);
            const auto held = service.savedInCustody(ash.id, rom);
            if (kept && held && held->image == *kept)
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
                    && run["caught_lines"].size() == 2 && run["dead"].empty();
            },
            "at the save with two lines and no event"));
        return saved.value_or(0);
    }

    // Pikachu faints; the run answers, and the game goes on with its 0 HP stored. Ash's next save reaches the
    // service, at the revision after `saved`, only with the death sent first: the run counts Pikachu dead,
    // by one event.
    void faintAndSave(std::int64_t saved)
    {
        auto& app = *ash.machine;
        ASSERT_TRUE(app.hold(QStringLiteral("BackSpace"))) << app.errors().toStdString();
        ASSERT_TRUE(gameShows(game::nuzlocke::party + 86, 2, 0));
        ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
        ASSERT_EQ(custodyHoldsTheGamesSave(), saved + 1) << app.errors().toStdString();
        EXPECT_TRUE(runHolds(
            [&](const nlohmann::json& run) {
                return run["save_revision"] == saved + 1 && run["sequence"] == 1 && run["dead"].size() == 1
                    && run["dead"][0]["personality"] == pikachuPersonality;
            },
            "at the save after the faint with Pikachu dead"));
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

TEST_F(TwoAppNuzlockeTest, AFaintIsAnsweredAndReachesTheServiceBeforeTheNextSaveWhichTheRunAccepts)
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
    ASSERT_NO_FATAL_FAILURE(faintAndSave(saved));
}

// A file the nuzlocke rules write, by its number in the run of the test above as the tests' build numbers
// them (NuzlockeStepKill.hpp) and what it is, and whether every run kills at it (the others only when
// TELLURIM_NUZLOCKE_ALL_KILL_POINTS is 1).
struct NuzlockeKillPoint {
    int step;
    const char* file;
    bool everyRun;
};

// Every file written while the character joins and makes its first save, in order. Every run kills at the
// last, once the service accepted the save: started again, the app continues the saved game of the run.
const NuzlockeKillPoint nuzlockeKillPoints[] = {
    { 1, "recovery", false },
    { 2, "session", false },
    { 3, "session", false },
    { 4, "session", false },
    { 5, "journal", false },
    { 6, "session", false },
    { 7, "journal", true },
};

void PrintTo(const NuzlockeKillPoint& point, std::ostream* out)
{
    *out << point.step << " " << point.file;
}

bool allNuzlockeKillPoints()
{
    const char* all = std::getenv("TELLURIM_NUZLOCKE_ALL_KILL_POINTS");
    return all && std::string_view(all) == "1";
}

class NuzlockeKillTest : public TwoAppNuzlockeTest,
                         public ::testing::WithParamInterface<NuzlockeKillPoint> { };

// Killed as a nuzlocke file is written and started again, the app joins the run again where it stood: its
// saves reach the service with the run agreeing, and the faint that follows is counted once.
TEST_P(NuzlockeKillTest, TheAppKilledAsTheRunWritesAFileJoinsItAgainAndCountsEachEventOnce)
{
    if (!GetParam().everyRun && !allNuzlockeKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_NUZLOCKE_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const auto killAt = QString::fromLatin1(worldtestbuild::killAtNuzlockeStepVariable);
    ash.settings[killAt] = QString::number(GetParam().step);
    ASSERT_NO_FATAL_FAILURE(createTheCharacter());
    auto& app = *ash.machine;
    signIn(app, ash.login);
    ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(ash.id)));
    ASSERT_TRUE(app.click(QStringLiteral("join-game-profile")));
    // The app dies as the character joins, or its game shows and the app dies at its first save.
    bool killed = false;
    waitFor([&] {
        killed = app.killedBySignal(SIGKILL, std::chrono::milliseconds(0));
        return killed || gamePicture(app).has_value();
    });
    if (!killed && app.hold(QStringLiteral("z")))
        saveInTheGame(app);
    killed = killed || app.killedBySignal(SIGKILL, deadline);
    ASSERT_TRUE(killed) << "the app did not die at step " << GetParam().step;
    const auto told = app.errors().toStdString();
    ASSERT_NE(told.find(worldtestbuild::nuzlockeStepTold + std::to_string(GetParam().step) + " "
                  + GetParam().file + "\n"),
        std::string::npos)
        << "the app died elsewhere: " << told;

    ash.settings.erase(killAt);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash, ash.settings));
    ASSERT_TRUE(showsTheGame(app) && app.hold(QStringLiteral("z"))) << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("nuzlocke-joined-after-") + QString::number(GetParam().step));
    const std::int64_t saved = saveWithNoEvent();
    ASSERT_GE(saved, 1);
    ASSERT_NO_FATAL_FAILURE(faintAndSave(saved));
}

INSTANTIATE_TEST_SUITE_P(NuzlockeSteps, NuzlockeKillTest, ::testing::ValuesIn(nuzlockeKillPoints),
    [](const ::testing::TestParamInfo<NuzlockeKillPoint>& info) {
        return std::string(info.param.file) + std::to_string(info.param.step);
    });

} // namespace
} // namespace quorhost::twoapps
