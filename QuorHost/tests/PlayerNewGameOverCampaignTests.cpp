// A joined character's game begun anew on the world cartridge over the campaign the service holds. The
// character's campaign is its authority's and never turns into another trainer's: the new game is stopped
// as it stands in the overworld, before it can save, and the saved adventure stays the one the device and
// the service hold.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

namespace quorhost::testing {
namespace {

namespace game = veskcore::worldcartridge;

constexpr const char* refusal = "Could not prepare the new game save. Return to the game to retry.";

class PlayerNewGameOverCampaign : public PlayerOnlineWorldTest {
protected:
    void SetUp() override
    {
        PlayerOnlineWorldTest::SetUp();
        ASSERT_TRUE(goOnFromIntroduction());
        ASSERT_TRUE(autosaveUntilHead(1)) << "status: " << player->saveStatus().toStdString();
        ASSERT_TRUE(tickUntil(*player, [&] { return hub().admission().has_value(); }));
    }

    // The game's soft reset, which begins a new game over its save.
    bool softReset()
    {
        return softResetWorld(
            *player, [&](const std::function<bool()>& holds) { return tickUntil(*player, holds); });
    }

    std::uint32_t runningTrainerId() const
    {
        const auto& memory = player->frame()->memory();
        return memory.read16(game::saveBlock2 + 10) | (memory.read16(game::saveBlock2 + 12) << 16);
    }
};

TEST_F(PlayerNewGameOverCampaign, TheNewGameStopsInTheOverworldAndTheSavedAdventureStays)
{
    const auto serviceHead = fake.devices().saves.headImage(red.id, rom());
    const auto deviceSave = storedBattery();
    ASSERT_TRUE(serviceHead && deviceSave);
    const auto admittedHead = hub().admission()->head;

    ASSERT_TRUE(softReset());
    // A key ends the introduction; it is held until the game has stopped, which sees no release.
    player->keyboardKey(Qt::Key_X, true);
    ASSERT_TRUE(tickUntil(*player, [&] { return player->message() == QString::fromUtf8(refusal); }))
        << "status: " << player->saveStatus().toStdString();
    player->keyboardKey(Qt::Key_X, false);
    EXPECT_EQ(runningTrainerId(), game::newGameTrainerId) << "the new game is another trainer's";

    EXPECT_EQ(player->saveStatus().toStdString(), "Your previous save is safe");
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->autosaving());
    ASSERT_TRUE(testsupport::waitUntil([&] { return leftAlone(); }, deadline)) << "the game still runs";
    // Nothing of the saved adventure changed: the hub's admission, the device's save, the service's head.
    ASSERT_TRUE(hub().admission());
    EXPECT_EQ(hub().admission()->head, admittedHead);
    EXPECT_EQ(headRevision(), 1);
    EXPECT_EQ(fake.devices().saves.headImage(red.id, rom()), serviceHead);
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image.bytes(), deviceSave->image.bytes());
    EXPECT_FALSE(player->session().pendingBatterySave());
}

} // namespace
} // namespace quorhost::testing
