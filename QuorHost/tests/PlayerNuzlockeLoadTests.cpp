// A nuzlocke character's cartridge is checked before it loads: what the rules cannot run is refused, the
// run gets its owner there, and the owner is bound to the game before it plays; a run that fails while the
// game runs holds the game.

#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr const char* cannotStart
    = "Could not open this game. This build cannot safely start Nuzlocke mode yet.";
constexpr const char* retained
    = "Nuzlocke progress is retained. Synchronization and run recovery are required before continuing.";

class PlayerNuzlockeLoadTest : public PlayerFixture {
protected:
    // A nuzlocke character of the test cartridge whose profile plays under the current rules.
    JoinedCharacter runCharacter()
    {
        auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
        character.profile.id = std::string(32, 'a');
        character.profile.nuzlockeFlag = true;
        character.profile.seedVersion = 1;
        character.profile.rulesVersion = 1;
        return character;
    }

    // Opens the test cartridge from the library; whether it loaded.
    bool open(PlayerModel& player)
    {
        const auto game = importTestCartridge(player);
        runTask(player.setSceneActive(true));
        runTask(player.playLibraryGame(game));
        return player.loaded();
    }
};

TEST_F(PlayerNuzlockeLoadTest, ALoadTheRulesCannotRunIsRefusedBeforeAnOwnerIsMade)
{
    struct Case {
        const char* name;
        std::string bundle;
        std::optional<std::int64_t> rulesVersion;
        std::optional<bool> runEnded;
    };
    for (const Case& test : { Case { "a build without nuzlocke mode", "", 1, std::nullopt },
             Case { "a profile of other rules", "com.tellurim.quor", 2, std::nullopt },
             Case { "a run that has ended", "com.tellurim.quor", 1, true } }) {
        SCOPED_TRACE(test.name);
        bundleIdentifier = test.bundle;
        auto character = runCharacter();
        character.profile.rulesVersion = test.rulesVersion;
        character.profile.runEndedFlag = test.runEnded;
        auto player = makePlayer(character);
        EXPECT_FALSE(open(*player));
        EXPECT_EQ(player->message(), cannotStart);
        EXPECT_EQ(player->nuzlockeOwner(), nullptr);
        player.reset();
        std::filesystem::remove_all(folder() / "support");
    }
}

TEST_F(PlayerNuzlockeLoadTest, TheRunsOwnerIsMadeAtTheFirstLoadAndKeptWhenItRefusesTheCartridge)
{
    auto player = makePlayer(runCharacter());
    EXPECT_EQ(player->nuzlockeOwner(), nullptr) << "no owner before a cartridge loads";
    // The test cartridge is none of the rules' games: the owner refuses to seed it, and the load with it.
    EXPECT_FALSE(open(*player));
    const auto owner = std::dynamic_pointer_cast<QuorNuzlockeRunOwner>(player->nuzlockeOwner());
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->onFailure && owner->onSaveNeeded && owner->captureAuthorization && owner->quarantine
        && owner->onNativeAcknowledged && owner->onAcquisitionAccepted && owner->acquireSaveTransport);
    EXPECT_EQ(owner->authorityAccount, "login-1");

    runTask(player->playLibraryGame(player->gameList()->games().front()));
    EXPECT_EQ(player->nuzlockeOwner(), owner) << "a later load uses the same owner";
}

TEST_F(PlayerNuzlockeLoadTest, TheSeedLoadsTheGameWhichBindsTheOwnerAsItOpensAndBeforeItPollsTheRunningGame)
{
    const auto scripted = std::make_shared<ScriptedNuzlockeOwner>();
    nuzlockeOwner = [scripted](const JoinedCharacter&) { return scripted; };
    auto player = makePlayer(runCharacter());
    // Opened while the window is away, the game loads without playing.
    runTask(player->playLibraryGame(importTestCartridge(*player)));
    ASSERT_TRUE(player->loaded()) << player->message().toStdString();
    EXPECT_EQ(scripted->calls, (std::vector<std::string> { "seedBeforeLoad", "prepareNative" }));
    runTask(player->setSceneActive(true));
    ASSERT_TRUE(waitUntil([&] { return !player->paused(); }));
    EXPECT_EQ(scripted->calls,
        (std::vector<std::string> { "seedBeforeLoad", "prepareNative", "prepareNative", "startPolling" }));
}

TEST_F(PlayerNuzlockeLoadTest, AFailedRunHoldsTheGameAndWithoutACheckpointWaitsForRecovery)
{
    auto player = makePlayer(runCharacter());
    open(*player);
    const auto owner = std::dynamic_pointer_cast<QuorNuzlockeRunOwner>(player->nuzlockeOwner());
    ASSERT_TRUE(owner);

    owner->onFailure();
    EXPECT_TRUE(player->nuzlockeFailure());
    EXPECT_TRUE(player->paused());
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys());
    ASSERT_TRUE(waitUntil([&] { return !player->nuzlockeRecoveryRunning(); }));
    player->setMessage({});
    // The run ended meanwhile: the save is asked for and the game held again.
    owner->onSaveNeeded(true);
    EXPECT_TRUE(player->nuzlockeSaveNeeded());
    EXPECT_EQ(player->message(), retained);

    ASSERT_TRUE(waitUntil([&] { return !player->nuzlockeRecoveryRunning(); }));
    EXPECT_TRUE(player->nuzlockeFailure()) << "no checkpoint to recover: the game stays held";
    EXPECT_EQ(player->message(), retained);
    EXPECT_EQ(player->nuzlockeOwner(), owner);
}

} // namespace
} // namespace quorhost::testing
