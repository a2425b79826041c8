#pragma once

// A player model playing the world cartridge, a game the save drivers know, over a save hub that records
// what it admits; the uptime the model times its automatic saves on is the test's.

#include "QuorHost/tests/AutosaveTicks.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/WorldCartridgePlay.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

namespace quorhost::testing {

namespace game = veskcore::worldcartridge;

class PlayerAutosaveOnWorldCartridge : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // Makes the world cartridge a game the save drivers know.
        worldprofile::romSHA1();
        // While `clockAdvances`, the clock runs until the hub has a save: no second one follows.
        uptime = steppingUptime([this] { return clockAdvances && hub->admitted.empty(); });
        auto saveHub = std::make_unique<ScriptedSaveHub>(log);
        hub = saveHub.get();
        player = makePlayer(character, std::move(saveHub));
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
        // The new game's introduction runs until the player goes on from it with a key.
        ASSERT_TRUE(pressWorldKey(*player, Qt::Key_X, prylcore::GBAKeys::a,
            [&](const std::function<bool()>& holds) { return tickUntil(holds); }));
    }

    // Ticks the model as the display does until `condition` holds.
    bool tickUntil(const std::function<bool()>& condition) { return testing::tickUntil(*player, condition); }

    prylruntime::BatterySaveStore batteryStore() const
    {
        return prylruntime::BatterySaveStore(
            supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves");
    }
    std::optional<prylruntime::LoadedBatterySave> storedBattery() const
    {
        return batteryStore().load(worldprofile::romSHA1());
    }

    ScriptedSaveHub* hub = nullptr;
    // The character whose game the model plays, set before SetUp; none: the model plays for nobody.
    // A character's saves live in its support folder, "support" here as the model's own.
    std::optional<JoinedCharacter> character;
    std::unique_ptr<PlayerModel> player;
    bool clockAdvances = true;
};

} // namespace quorhost::testing
