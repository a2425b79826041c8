// A joined character's player model plays the direct-save test cartridge against the service fake through
// its own online save hub: the game starts only once the device's save and the service's agree, each save
// the game completes is admitted and uploaded, leaving the game ends the online session, and its meetings
// reach the hub's trade side.

#include "QuorHost/tests/PlayerSaveHubFixture.hpp"

namespace quorhost::testing {
namespace {

TEST_F(PlayerSaveHubTest, AFirstJoinSendsTheSaveOnTheDeviceAsTheCampaignsFirstAndPlaysOnIt)
{
    storeOnDevice(gameSave(5));
    makePlayer();
    openGame();
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1) << "the first save was enrolled";
    EXPECT_TRUE(shown("Saved on this computer · synchronizing first save…"));
    EXPECT_EQ(player->saveStatus().toStdString(), synchronized);
    ASSERT_TRUE(hub().admission());
    EXPECT_EQ(hub().admission()->head.digest, platform::sha256Hex(gameSave(5)));
    EXPECT_EQ(hub().admission()->head.scope.accountID, authority);
}

TEST_F(PlayerSaveHubTest, ANewGameWhoseIntroductionTheModelCannotPlayDoesNotStartOnline)
{
    // The cartridge's flash holds no save yet, and the save drivers do not know this game.
    storeOnDevice(Bytes(131072, 0xFF));
    makePlayer();
    ASSERT_TRUE(testsupport::runTask(player->open(cartridge(), title())));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return shown("Game startup interrupted. Choose Menu → Return to Game to retry.");
        },
        deadline))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_FALSE(hub().admission());
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent";
}

TEST_F(PlayerSaveHubTest, LeavingTheGameEndsItsOnlineSession)
{
    storeOnDevice(gameSave(5));
    makePlayer();
    openGame();
    ASSERT_TRUE(hub().admission());
    const std::uint64_t revision = hub().revision();
    testsupport::runTask(player->parkForProfileSwitch());
    EXPECT_GT(hub().revision(), revision);
    EXPECT_FALSE(hub().admission());
}

TEST_F(PlayerSaveHubTest, EveryGamePlaysThroughTheOnlineHub)
{
    makePlayer();
    EXPECT_TRUE(player->saveHub().isAvailable());
    EXPECT_NO_THROW(hub());
    // Its meetings reach the hub's trade side: the trade screen and the exchange, and the hub's hooks back.
    EXPECT_TRUE(player->meetingTradeModel());
    EXPECT_TRUE(player->meetingExchangeModel());
    EXPECT_TRUE(hub().invalidateTrading && hub().chooseEvolutionMove && hub().cancelEvolutionChoice);
    auto settings = std::make_shared<QSettings>(
        QString::fromStdString((folder.path() / "plain.ini").string()), QSettings::IniFormat);
    PlayerEnvironment plain { folder.path() / "plain", settings, recordingCompanions(log), {}, {} };
    ScriptedPath plainNetwork;
    plain.serviceEnvironment = [settings, plainNetwork] {
        return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(*settings),
            nullptr, plainNetwork.monitor(), {}, presenceClients() };
    };
    PlayerModel withoutCharacter(
        std::move(plain), std::nullopt, std::make_shared<prylservices::doubles::ScriptedCredentialStorage>());
    ASSERT_TRUE(withoutCharacter.saveHub().isAvailable())
        << "a game without a character plays through the online hub too";
    const auto& itsHub = dynamic_cast<const OnlineSaveHub&>(withoutCharacter.saveHub()).coordinator();
    EXPECT_FALSE(itsHub.beforeNuzlockeSaveCommit || itsHub.afterNuzlockeSaveCommit) << "it plays no run";
}

} // namespace
} // namespace quorhost::testing
