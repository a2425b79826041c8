// A nuzlocke run played in the real app: a nuzlocke character of the region the world cartridge's nuzlocke
// build stands in for, whose run opens with the service before its game loads; its first save gives the run
// its party's lines; a wild Pokémon the player meets and catches with the game's keys is recorded by the run,
// whose save of the battle's end the app makes by itself; a faint is answered too, and its death the app
// sends before the player's next save, which the service accepts with the run counting it dead.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// The Pikachu the new game's party starts with, whose faint the player makes.
constexpr std::uint32_t pikachuPersonality = 24000;
// The lines of the party's Bulbasaur and Pikachu, and of the wild Pidgey caught.
const nlohmann::json partyLines { 1, 25 };
const nlohmann::json linesWithTheCatch { 1, 16, 25 };
// The run's events of the wild battle: its encounter's start, the catch and its delivery to the party.
constexpr std::int64_t battleEvents = 3;

class TwoAppNuzlockeTest : public TwoPlayersTest {
protected:
    Player& ash = players[0];

    // Ash's account, his nuzlocke character and his app, signed in and joined; his new game has left its
    // introduction.
    void joinTheRun()
    {
        ServiceAccounts accounts(*service.profile());
        accounts.create(ash.login, password);
        const auto character
            = accounts.createCharacter(ash.login, ash.username, worldtestbuild::nuzlockeRegion, true);
        ASSERT_TRUE(character.nuzlocke());
        ash.id = character.id;
        ash.machine = std::make_unique<PlayerMachine>(folder() / ash.login, *service.profile(), ash.settings);
        ASSERT_FALSE(ash.machine->window().isEmpty()) << ash.machine->errors().toStdString();
        auto& app = *ash.machine;
        signIn(app, ash.login);
        ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(ash.id)))
            << app.errors().toStdString();
        if (!app.click(QStringLiteral("join-game-profile"))) {
            app.keepScreenshot(QStringLiteral("not-joined"));
            FAIL() << "the lobby offered no join; " << app.errors().toStdString();
        }
        ASSERT_TRUE(showsTheGame(app)) << app.errors().toStdString() << app.errors().toStdString();
        ASSERT_TRUE(app.hold(QStringLiteral("z"))) << app.errors().toStdString();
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

    // Ash meets the map's wild Pokémon (L starts the battle) and catches it (R throws the ball): it joins his
    // party as its third Pokémon and the field is free again.
    ::testing::AssertionResult catchTheWildPokemon()
    {
        auto& app = *ash.machine;
        if (!app.hold(QStringLiteral("a")))
            return ::testing::AssertionFailure() << "L was not taken; " << app.errors().toStdString();
        if (const auto battle = gameShows(game::nuzlocke::battleStep, 4, 1); !battle)
            return battle;
        if (!app.hold(QStringLiteral("s")))
            return ::testing::AssertionFailure() << "R was not taken; " << app.errors().toStdString();
        if (const auto caught = gameShows(game::nuzlocke::partyCount, 1, 3); !caught)
            return caught;
        return gameShows(game::nuzlocke::battleStep, 4, 0);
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

TEST_F(TwoAppNuzlockeTest, TheRunRecordsACatchAndAFaintWhoseDeathReachesTheServiceBeforeTheNextSave)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(joinTheRun());
    auto& app = *ash.machine;
    // The run opened with the service before the game loaded, and nothing happened in it yet.
    ASSERT_TRUE(
        runHolds([](const nlohmann::json& run) { return run.contains("session") && run["sequence"] == 0; },
            "open at sequence 0"));

    // The new game's first save: the run takes the lines of its party, Pikachu's and Bulbasaur's.
    ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    ASSERT_TRUE(runHolds(
        [](const nlohmann::json& run) {
            return run["save_revision"] == 1 && run["caught_lines"] == partyLines && run["dead"].empty();
        },
        "at the first save with two lines"));

    // A wild Pidgey met in the map's area and caught: the run records the area's encounter and the catch, and
    // the battle's end asks for a save, which the app makes through the game's start menu by itself.
    ASSERT_TRUE(catchTheWildPokemon());
    const std::string areaKey = "area:" + std::to_string(game::nuzlocke::area);
    ASSERT_TRUE(runHolds(
        [&](const nlohmann::json& run) {
            return run["save_revision"] == 2 && run["sequence"] == battleEvents && run["areas"].size() == 1
                && run["areas"][0]["area_key"] == areaKey
                && run["areas"][0]["rom"] == worldprofile::nuzlocke::romSHA1()
                && run["caught_lines"] == linesWithTheCatch && run["dead"].empty();
        },
        "saved after the area's encounter was caught"));
    ASSERT_TRUE(gameShows(game::startMenuWindow, 1, 0xFF)) << "the app's save closed the start menu";

    // Pikachu faints; the run answers, and the game goes on with its 0 HP stored.
    ASSERT_TRUE(app.hold(QStringLiteral("BackSpace"))) << app.errors().toStdString();
    ASSERT_TRUE(gameShows(game::nuzlocke::party + 86, 2, 0));
    // The player's next save reaches the service only with the death sent first: the service accepts it
    // with the run, which counts Pikachu dead.
    ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    EXPECT_TRUE(runHolds(
        [&](const nlohmann::json& run) {
            return run["save_revision"] == 3 && run["sequence"] == battleEvents + 1 && run["dead"].size() == 1
                && run["dead"][0]["personality"] == pikachuPersonality;
        },
        "at the player's second save with Pikachu dead"));
}

} // namespace
} // namespace quorhost::twoapps
