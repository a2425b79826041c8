/*
 * Checks how a joined character's game leaves the player. Parking for a profile switch stores the
 * waiting save and unloads the game but keeps the character, while a retirement after a server
 * reset or move drops the character too. The scripted save hub writes its calls into the fixture's
 * log; a test notes the log's size, acts, and reads the calls since then. Stored saves are read
 * back from the character's own folder.
 */
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;

class PlayerParkingTest : public PlayerFixture {
protected:
    ScriptedSaveHub* saveHub = nullptr;

    // The character is bound to the test cartridge's ROM, since a profile bound to another one is
    // refused at the open. `nuzlockeOwner` belongs to the fixture and stays set for later calls,
    // so the profile's flag alone tells an ordinary character from a run.
    std::unique_ptr<PlayerModel> makeCharacterPlayer(bool nuzlocke = false)
    {
        auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
        character.profile.nuzlockeFlag = nuzlocke;
        // A run the test cartridge can play: under the current rules, with an owner that needs no seed.
        if (nuzlocke) {
            character.profile.seedVersion = 1;
            character.profile.rulesVersion = 1;
            nuzlockeOwner = [](const JoinedCharacter&) { return std::make_shared<ScriptedNuzlockeOwner>(); };
        }
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        return makePlayer(character, std::move(hub));
    }

    // Loads through a store of its own, so it sees what has reached the disk and not what the
    // player still holds in memory.
    std::optional<prylruntime::LoadedBatterySave> storedBatterySave() const
    {
        return prylruntime::BatterySaveStore(folder() / "character" / "Tellurim" / "Saves")
            .load(testCartridgeROMID());
    }

    // What parking and retiring have in common. The joined profile is left out because parking
    // keeps it and retiring clears it.
    static void expectCharacterGone(const PlayerModel& player)
    {
        EXPECT_FALSE(player.loaded());
        EXPECT_EQ(player.title(), "No game loaded");
        EXPECT_FALSE(player.hasFrame());
        EXPECT_FALSE(player.wantsPlayback());
        EXPECT_EQ(player.displayLink(), nullptr);
        EXPECT_FALSE(player.busy());
    }
};

TEST_F(PlayerParkingTest, ParkingWithoutACartridgeOnlyEndsTheSessionAndScene)
{
    auto player = makeCharacterPlayer();
    // Marked after the player is built, so the hub calls of its construction do not count.
    const std::size_t mark = log->size();
    runTask(player->parkForProfileSwitch());
    for (const auto& call : callsSince(mark))
        EXPECT_FALSE(call.starts_with("saveHub.")) << call << ": nothing of a game is parked";
    // Without a cartridge the display link stays, whereas unloading a game removes it.
    EXPECT_NE(player->displayLink(), nullptr);
    EXPECT_FALSE(player->busy());
}

TEST_F(PlayerParkingTest, ParkingTheRunningGameStoresItsWaitingSaveAndUnloadsIt)
{
    auto player = makeCharacterPlayer();
    openTestCartridge(*player);
    const auto pending = pressStartUntilBatterySave(*player);
    ASSERT_TRUE(pending);
    const std::size_t mark = log->size();

    runTask(player->parkForProfileSwitch());

    const auto stored = storedBatterySave();
    ASSERT_TRUE(stored) << "leaving for the library saved first";
    EXPECT_EQ(stored->image.digest(), pending->image.digest());
    expectCharacterGone(*player);
    EXPECT_TRUE(player->showingLibrary());
    EXPECT_TRUE(player->joinedProfile().has_value()) << "parking keeps the character; the lobby decides";
    const auto calls = callsSince(mark);
    // The second search stops at the replacement and returns that same position when it finds
    // nothing. With the calls retire, prepareToReplaceCartridge it returns 0 against 1, so the
    // order holds; a retire that came later would not be found.
    const auto replaced = std::find(calls.begin(), calls.end(), "saveHub.prepareToReplaceCartridge");
    ASSERT_NE(replaced, calls.end());
    EXPECT_NE(std::find(calls.begin(), replaced, "saveHub.retire"), replaced)
        << "the hub is retired before the cartridge is replaced";
}

TEST_F(PlayerParkingTest, AServerResetRetiresOnlyANuzlockeRunAndAMoveAlwaysRetires)
{
    struct Case {
        const char* name;
        bool nuzlocke;
        std::string profileID;
        bool moved;
        bool retired;
    };
    // A character is retired when the profile is its own, "profile-1", and it either moved or
    // plays a nuzlocke run. The last case meets both other conditions and still changes nothing,
    // because the profile is another's.
    const std::vector<Case> cases {
        { "a reset of an ordinary character changes nothing", false, "profile-1", false, false },
        { "a reset of a nuzlocke run ends it", true, "profile-1", false, true },
        { "a move retires an ordinary character", false, "profile-1", true, true },
        { "a move retires a nuzlocke run", true, "profile-1", true, true },
        { "another character's reset changes nothing", true, "profile-2", true, false },
    };
    for (const Case& test : cases) {
        auto player = makeCharacterPlayer(test.nuzlocke);
        openTestCartridge(*player);
        runTask(player->retireAfterServerReset(test.profileID, test.moved));
        if (!test.retired) {
            EXPECT_TRUE(player->loaded()) << test.name;
            EXPECT_FALSE(player->paused()) << test.name;
            EXPECT_TRUE(player->joinedProfile().has_value()) << test.name;
            EXPECT_TRUE(player->tradeMonitorRunning()) << test.name;
            continue;
        }
        expectCharacterGone(*player);
        EXPECT_FALSE(player->joinedProfile().has_value()) << test.name;
        EXPECT_FALSE(player->tradeMonitorRunning()) << test.name;
        EXPECT_FALSE(player->enteringAdventure()) << test.name;
        // Only the reset of a run counts as its failure: the second case gives true && !false, the
        // move in the fourth gives true && !true.
        EXPECT_EQ(player->nuzlockeFailure(), test.nuzlocke && !test.moved) << test.name;
    }
}

TEST_F(PlayerParkingTest, AResetCharacterKeepsTheSaveAlreadyStoredOnTheDevice)
{
    auto player = makeCharacterPlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(pressStartUntilBatterySave(*player));
    // Waits for the file and for the session to let go of the save, so that no commit is still
    // under way when the character is retired.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        player->tick();
        return storedBatterySave().has_value() && !player->session().pendingBatterySave();
    }));
    const std::string digest = storedBatterySave()->image.digest();

    // An ordinary character is retired only by a move, so `moved` has to be true for anything to
    // happen here.
    runTask(player->retireAfterServerReset("profile-1", true));

    expectCharacterGone(*player);
    const auto stored = storedBatterySave();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image.digest(), digest);
}

} // namespace
} // namespace quorhost::testing
