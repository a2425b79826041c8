// The player model on the world cartridge lets the game save itself: the frames it observes make the
// automatic save fall due, the scripted save driver saves through the game's own start menu, and the save the
// game wrote is proven, stored on the device and handed to the save hub.

#include "QuorHost/tests/PlayerFixture.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <algorithm>

namespace quorhost::testing {
namespace {

namespace game = veskcore::worldcartridge;

constexpr auto autosaveDeadline = std::chrono::seconds(90);

class PlayerAutosaveOnWorldCartridge : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // Makes the world cartridge a game the save drivers know.
        worldprofile::romSHA1();
        // Each reading is five seconds after the last until the hub has a save, so that the periodic save
        // falls due after a few dozen observed frames and no second one follows.
        uptime = [this, now = 1000.0]() mutable { return now += hub->admitted.empty() ? 5.0 : 0.0; };
        auto saveHub = std::make_unique<ScriptedSaveHub>(log);
        hub = saveHub.get();
        player = makePlayer(std::nullopt, std::move(saveHub));
        // The cartridge starts from an erased flash, as it comes from the factory.
        batteryStore().commit({ prylruntime::BatterySaveImage(
                                    worldprofile::romSHA1(), Bytes(game::saveSize, 0xFF), std::nullopt),
            0, 0, std::nullopt });
        hub->session = &player->session();
    }

    // Opens the world cartridge from the library with the window active; the game runs afterwards.
    void play()
    {
        testsupport::runTask(player->importGame(game::imagePath));
        ASSERT_EQ(player->gameList()->count(), 1);
        testsupport::runTask(player->setSceneActive(true));
        testsupport::runTask(player->playLibraryGame(player->gameList()->games().front()));
        ASSERT_TRUE(player->loaded()) << player->message().toStdString();
    }

    // Ticks the model as the display does until `condition` holds.
    bool tickUntil(const std::function<bool()>& condition)
    {
        return testsupport::waitUntil(
            [&] {
                player->tick();
                return condition();
            },
            autosaveDeadline);
    }

    prylruntime::BatterySaveStore batteryStore() const
    {
        return prylruntime::BatterySaveStore(folder() / "support" / "Tellurim" / "Saves");
    }
    std::optional<prylruntime::LoadedBatterySave> storedBattery() const
    {
        return batteryStore().load(worldprofile::romSHA1());
    }

    ScriptedSaveHub* hub = nullptr;
    std::unique_ptr<PlayerModel> player;
};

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
