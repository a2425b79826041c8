// A new game begun without a character over the campaign the service holds, under the device credential,
// in a process of its own that is killed as the new game's first save goes into the replacement record:
// with the record's file written but not yet in place, or in place before the save is stored and sent.
// Started again, the app ends with one campaign: the held one, or the new game's in its place.

#include "QuorHost/tests/KillAtFirstFileWritten.hpp"
#include "QuorHost/tests/PlayerWithoutCharacterFixture.hpp"

#include "tests/support/KillChild.hpp"

namespace quorhost::testing {
namespace {

constexpr const char* childTest = "NewGameOverHeldCampaignChild.SavesTheNewGame";
constexpr auto childDeadline = std::chrono::seconds(180);

// In the child: the game on the parent's folder, under the device credential the orders carry, with no
// automatic save ever due.
class NewGameOverHeldCampaignChild : public PlayerUnderDeviceCredential {
protected:
    void SetUp() override
    {
        orders = testsupport::killchild::orders();
        if (!orders)
            GTEST_SKIP() << "only run as the child of a kill test";
        withoutCharacter = true;
        const std::string record = orders->at("credential");
        deviceKeychain->record = Bytes(record.begin(), record.end());
        credentialStorage = deviceKeychain;
        uptime = [] { return 1000.0; };
        makePlayer();
        openGame();
    }
    std::filesystem::path root() const override { return orders->at("root").get<std::string>(); }

    std::optional<nlohmann::json> orders;
};

// Once the held campaign is admitted, the player begins a new game and saves it in the game; the process
// dies at the first file written under the replacement records at the stage "killStage" names.
TEST_F(NewGameOverHeldCampaignChild, SavesTheNewGame)
{
    ASSERT_TRUE(tickUntil(*player, [&] { return hub().admission().has_value(); }))
        << "status: " << player->saveStatus().toStdString();
    const std::string heldLineage = hub().admission()->head.scope.lineage;
    ASSERT_TRUE(beginNewGame());
    const KillAtFirstFileWrittenUnder kill(supportDirectory() / "Tellurim" / "CampaignReplacements",
        static_cast<KillStage>(orders->at("killStage").get<int>()));
    saveThroughStartMenu();
    // Living on, the process sees the new campaign admitted, which it never should.
    tickUntil(
        *player, [&] { return hub().admission() && hub().admission()->head.scope.lineage != heldLineage; });
    ADD_FAILURE() << "the new game's first save went through without the process dying; status: "
                  << player->saveStatus().toStdString();
}

// Where the child dies, and whether the new game then replaces the held campaign.
struct KillPoint {
    KillStage stage;
    bool replaces;
};

class NewGameOverHeldCampaignKilled : public PlayerUnderDeviceCredential,
                                      public ::testing::WithParamInterface<KillPoint> { };

TEST_P(NewGameOverHeldCampaignKilled, EndsWithOneCampaignAfterTheNextStart)
{
    // The device's earlier save becomes the campaign the service holds.
    ASSERT_TRUE(tickUntil(*player, [&] { return hub().admission().has_value(); }))
        << "status: " << player->saveStatus().toStdString();
    const auto held = hub().admission()->head;
    const auto heldCampaign = heldCampaigns().begin()->at("campaign").get<std::string>();
    leave();

    const auto& record = deviceKeychain->record.value();
    const nlohmann::json orders { { "root", folder.path().string() },
        { "credential", std::string(record.begin(), record.end()) },
        { "killStage", static_cast<int>(GetParam().stage) } };
    ASSERT_TRUE(
        testsupport::killchild::diedBySignal(childTest, orders, folder.path() / "orders.json", childDeadline))
        << "the child was not killed";
    EXPECT_EQ(heldCampaigns().begin()->at("campaign"), heldCampaign) << "the replacement reached the service";

    makePlayer();
    openGame();
    ASSERT_TRUE(tickUntil(*player,
        [&] {
            return hub().admission()
                && (hub().admission()->head.scope.lineage != held.scope.lineage) == GetParam().replaces;
        }))
        << "status: " << player->saveStatus().toStdString();
    const auto campaigns = heldCampaigns();
    ASSERT_EQ(campaigns.size(), 1u);
    EXPECT_EQ(campaigns.begin()->at("campaign") != heldCampaign, GetParam().replaces);
    EXPECT_EQ(campaigns.begin()->at("revisions").size(), 1u);
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(platform::sha256Hex(stored->image.bytes()), hub().admission()->head.digest)
        << "the device's save is not the campaign's head";
}

// The record of the new game's first save is lost before it is in place, so the new game is abandoned and
// the held campaign stays; or it is in place, and the next start sends it as the replacement.
INSTANTIATE_TEST_SUITE_P(KillPoints, NewGameOverHeldCampaignKilled,
    ::testing::Values(
        KillPoint { KillStage::fileWritten, false }, KillPoint { KillStage::fileInPlace, true }),
    [](const ::testing::TestParamInfo<KillPoint>& info) {
        return info.param.stage == KillStage::fileWritten ? "RecordWritten" : "RecordInPlace";
    });

} // namespace
} // namespace quorhost::testing
