// A game played without a character on the world cartridge, through the online save hub as every game is.
// Without a credential its saves stay on the device, in a folder no character keeps its data in, whatever
// the keychain holds; under a device credential handed to it, its save agrees with the service's and is
// uploaded, and a new game begun over the campaign the service holds replaces that campaign at the new
// game's first save.

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/tests/PlayerWithoutCharacterFixture.hpp"

namespace quorhost::testing {
namespace {

class PlayerWithoutCredential : public PlayerWithoutCharacter {
protected:
    bool authorised() const override { return false; }
};

TEST_F(PlayerWithoutCredential, PlaysTheOfflineStartAndKeepsItsSavesInAFolderOfItsOwn)
{
    EXPECT_TRUE(shown("Offline · saves stay on this computer")) << ::testing::PrintToString(statuses);
    ASSERT_TRUE(goOnFromIntroduction());
    wantedHead = 1;
    ASSERT_TRUE(tickUntil(*player, [&] { return storedBattery().has_value(); }))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_FALSE(prylruntime::BatterySaveStore(folder.path() / "support" / "Tellurim" / "Saves").load(rom()))
        << "the save went to the folder of the character of the device credential";
    EXPECT_TRUE(heldCampaigns().empty());
}

// The app's game without a character, given no credential, beside the legacy character's device credential
// in the keychain, on a network where the service accepts it, with an earlier save on the device.
class PlayerBesideTheLegacyCredential : public PlayerWithoutCharacter {
protected:
    bool authorised() const override { return false; }
    Bytes deviceSave() const override { return earlierPlaySave(); }
    void beforePlaying() override
    {
        credentialStorage = nullptr;
        authoriseDevice(std::make_shared<prylservices::KeychainServiceCredentialStorage>(
            prylservices::QuorServices::keychainService(), QuorProfileLobbyModel::legacyKeychainAccount,
            hubKeychain));
        legacyRecord = legacyItem();
        ASSERT_TRUE(legacyRecord);
    }
    std::optional<Bytes> legacyItem()
    {
        return testsupport::runTask(hubKeychain->read(
            prylservices::QuorServices::keychainService(), QuorProfileLobbyModel::legacyKeychainAccount));
    }

    std::optional<Bytes> legacyRecord;
};

TEST_F(PlayerBesideTheLegacyCredential, StaysOnThisComputerAndLeavesTheCharactersCredentialAlone)
{
    EXPECT_TRUE(shown("Offline · saves stay on this computer")) << ::testing::PrintToString(statuses);
    EXPECT_EQ(player->services()->account()->state(), prylservices::ServiceAccount::State::disconnected);
    // The game goes on from the earlier save; its next automatic save is kept on this computer.
    const Bytes earlier = storedBattery().value().image.bytes();
    wantedHead = 1;
    ASSERT_TRUE(tickUntil(*player, [&] { return storedBattery().value().image.bytes() != earlier; }))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_TRUE(heldCampaigns().empty()) << "the game went into the legacy character's campaign";
    EXPECT_EQ(legacyItem(), legacyRecord) << "the legacy character's credential changed";
    EXPECT_EQ(player->services()->account()->state(), prylservices::ServiceAccount::State::disconnected);
}

TEST_F(PlayerUnderDeviceCredential, AgreesWithTheServiceAndANewGameReplacesTheHeldCampaignAtItsFirstSave)
{
    // The device's earlier save becomes the service's campaign, and the next save is uploaded onto it.
    ASSERT_TRUE(tickUntil(*player, [&] { return hub().admission().has_value(); }))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_EQ(hub().admission()->head.digest, platform::sha256Hex(earlierPlaySave()));
    ASSERT_TRUE(autosaveUntilHead(2)) << "status: " << player->saveStatus().toStdString();
    ASSERT_TRUE(
        tickUntil(*player, [&] { return hub().admission() && hub().admission()->head.revision == 2; }));
    const auto heldCampaign = heldCampaigns().begin()->at("campaign").get<std::string>();
    const std::string heldLineage = hub().admission()->head.scope.lineage;

    ASSERT_TRUE(beginNewGame());
    EXPECT_EQ(headRevision(), 2) << "the held campaign changed before the new game saved";

    ASSERT_TRUE(saveThroughStartMenu()) << "status: " << player->saveStatus().toStdString();
    ASSERT_TRUE(tickUntil(
        *player, [&] { return hub().admission() && hub().admission()->head.scope.lineage != heldLineage; }))
        << "status: " << player->saveStatus().toStdString();
    const auto campaigns = heldCampaigns();
    ASSERT_EQ(campaigns.size(), 1u);
    EXPECT_NE(campaigns.begin()->at("campaign"), heldCampaign);
    EXPECT_EQ(campaigns.begin()->at("revisions").size(), 1u);
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(platform::sha256Hex(stored->image.bytes()), hub().admission()->head.digest);
    EXPECT_EQ(hub().admission()->head.revision, 1);
}

// No character's data folder is the one a game without a character keeps its saves in.
TEST(SupportDirectoryWithoutCharacter, IsNoCharactersFolder)
{
    prylservices::ServiceProfile server;
    server.origin = "https://play.example.org";
    server.playerID = "character";
    const std::string digest = characterScopeDigest(server, "account", "character");
    for (const auto& legacy : { std::optional(server), std::optional<prylservices::ServiceProfile>() })
        EXPECT_NE(characterSupportDirectory("/support", legacy, server, "character", digest),
            supportDirectoryWithoutCharacter("/support"));
}

// Some desktops' network backends never tell whether the network is there: the game does not wait for them.
class PlayerOnAnUnknownPath : public PlayerUnderDeviceCredential {
protected:
    Path pathAtStart() const override { return Path::unknown; }
};

TEST_F(PlayerOnAnUnknownPath, StartsOfflineAndAgreesWithTheServiceOnceThePathIsKnown)
{
    EXPECT_TRUE(shown("Offline · saves stay on this computer")) << ::testing::PrintToString(statuses);
    EXPECT_FALSE(player->paused());
    network(Path::satisfied);
    ASSERT_TRUE(tickUntil(*player, [&] { return hub().admission().has_value(); }))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_EQ(hub().admission()->head.digest, platform::sha256Hex(earlierPlaySave()));
}

} // namespace
} // namespace quorhost::testing
