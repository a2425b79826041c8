// The player model on the world cartridge lets the game save itself: the frames it observes make the
// automatic save fall due, the scripted save driver saves through the game's own start menu, and the save the
// game wrote is proven, stored on the device and handed to the save hub.

#include "QuorHost/tests/PlayerWorldCartridgeFixture.hpp"

#include <algorithm>

namespace quorhost::testing {
namespace {

TEST_F(PlayerAutosaveOnWorldCartridge, TheGameSavesThroughItsStartMenuAndTheSaveIsStoredAndAdmitted)
{
    std::vector<bool> shown;
    QObject::connect(
        player.get(), &PlayerModel::autosavingChanged, [&] { shown.push_back(player->autosaving()); });
    play();
    ASSERT_TRUE(tickUntil([&] { return !hub->admitted.empty(); }))
        << "no save was admitted; the save status says: " << player->saveStatus().toStdString();

    ASSERT_EQ(hub->admitted.size(), 1u);
    const auto& admitted = hub->admitted.front();
    const auto image = worldprofile::saveProfile().validate(admitted.image.bytes());
    EXPECT_EQ(image.generation, 1u) << "the game's own first save";
    EXPECT_EQ(image.lineage, game::trainerId);
    const auto stored = storedBattery();
    ASSERT_TRUE(stored) << "nothing was stored on the device";
    EXPECT_EQ(stored->image, admitted.image);

    // The run watched the game's saves before the save it proved was committed and admitted.
    const auto watched = std::find(log->begin(), log->end(), "saveHub.observeOrdinaryAutosave");
    const auto committed = std::find(log->begin(), log->end(), "saveHub.prepareBatteryCommit");
    const auto admittedCall = std::find(log->begin(), log->end(), "saveHub.admitBattery");
    EXPECT_TRUE(watched < committed && committed < admittedCall) << "calls out of order";

    // The game plays again once the save is stored.
    ASSERT_TRUE(tickUntil([&] { return !player->paused(); }));
    EXPECT_EQ(player->saveStatus(), QStringLiteral("Saved on this phone"));
    EXPECT_FALSE(player->session().pendingBatterySave());
    // The screen shows the save while it runs and no longer once it ended.
    EXPECT_EQ(shown, (std::vector<bool> { true, false }));
}

} // namespace
} // namespace quorhost::testing
