#pragma once

#include "QuorHost/tests/AutosaveTicks.hpp"
#include "QuorHost/tests/PlayerSaveHubFixture.hpp"
#include "QuorHost/tests/WorldCartridgePlay.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

namespace quorhost::testing {

// "red" playing the world cartridge, a game the save drivers know, through the online save hub against the
// service fake. The cartridge starts from an erased flash, as it comes from the factory, and the game plays
// once set up. The uptime the model times its automatic saves on runs until the service holds revision
// `wantedHead` of the campaign, so that each automatic save falls due only when the test asks for it.
class PlayerOnlineWorldTest : public PlayerSaveHubTest {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        startPlaying();
    }

    // Makes the character's model and opens its game.
    void startPlaying()
    {
        uptime = steppingUptime([this] { return headRevision().value_or(0) < wantedHead; });
        storeOnDevice(deviceSave());
        makePlayer();
        openGame();
    }

    // What the device holds before the character plays: an erased flash unless a test says otherwise.
    virtual Bytes deviceSave() const { return Bytes(veskcore::worldcartridge::saveSize, 0xFF); }
    const std::string& rom() const override { return worldprofile::romSHA1(); }
    prylcore::CartridgeImage cartridge() const override
    {
        return prylcore::CartridgeImage(worldprofile::cartridgeROM());
    }
    QString title() const override { return QStringLiteral("World"); }

    std::optional<std::int64_t> headRevision() { return fake.devices().saves.headRevision(red.id, rom()); }

    // A save of the game from an earlier play, which the first join sends as the campaign's first save.
    static Bytes earlierPlaySave()
    {
        return quorhosttests::worldCartridgeSave(1,
            prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset,
            std::array<std::uint8_t, 4> { 0x39, 0x30, 0x31, 0xD4 });
    }

    // The save session the hub admitted the running game on.
    prylsavecoordinator::ReconciledSaveSession admitted() const
    {
        const auto& admission = hub().tradeAdmission();
        EXPECT_TRUE(admission.has_value()) << "the game started without an admitted save";
        return admission.value_or(prylsavecoordinator::ReconciledSaveSession {});
    }

    // Whether the running game is held by no input reservation, and stands paused when `paused` is asked.
    bool leftAlone(bool paused = true)
    {
        const auto running = testsupport::runTask(player->session().cartridgeIdentity());
        const auto boundary = testsupport::runTask(
            player->session().cartridgeSaveBoundary(running.generation, running.romSHA1));
        return (boundary.isPaused || !paused) && !boundary.hasInputReservation;
    }

    // Lets the next automatic save fall due and ticks until the service holds it as revision `revision`.
    bool autosaveUntilHead(std::int64_t revision)
    {
        wantedHead = revision;
        return tickUntil(*player, [&] { return headRevision() == revision; });
    }

    // Presses and releases `key` as a player does, ticking the model as its display does.
    bool pressKey(Qt::Key key, prylcore::GBAKeys pad)
    {
        return pressWorldKey(
            *player, key, pad, [&](const std::function<bool()>& holds) { return tickUntil(*player, holds); });
    }

    // A new game's introduction runs until the player goes on from it with a key; until then the game has
    // nothing to save.
    bool goOnFromIntroduction() { return pressKey(Qt::Key_X, prylcore::GBAKeys::a); }

    std::optional<prylruntime::LoadedBatterySave> storedBattery() const
    {
        return prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves").load(rom());
    }

    std::int64_t wantedHead = 0;
};

} // namespace quorhost::testing
