// The player model on the world cartridge lets the game save itself: the frames it observes make the
// automatic save fall due, the scripted save driver saves through the game's own start menu, and the save the
// game wrote is proven, stored on the device and handed to the save hub; a credential renewal waits for it.

#include "QuorHost/tests/PlayerWorldCartridgeFixture.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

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
    EXPECT_EQ(player->saveStatus(), QStringLiteral("Saved on this computer"));
    EXPECT_FALSE(player->session().pendingBatterySave());
    // The screen shows the save while it runs and no longer once it ended.
    EXPECT_EQ(shown, (std::vector<bool> { true, false }));
}

// Saving is taken back just after the automatic save opened the game's start menu: the game plays on with the
// menu closed and the field free, as the player left it, and the player walks on.
TEST_F(PlayerAutosaveOnWorldCartridge, AnAutomaticSaveThatGivesUpInTheStartMenuClosesIt)
{
    // The run's first check after its first keys, Start: the menu is open.
    hub->interruptsAtCheck = 2;
    play();
    ASSERT_TRUE(tickUntil([&] {
        return !hub->interruptsAtCheck && !player->autosaving() && !player->paused();
    })) << "saving was never taken back, or the game does not play on";
    const auto before = worldTile(*player);
    ASSERT_TRUE(before);

    // Right turns the player east, a second Right steps: in the free field, not in a menu.
    for (int press = 0; press < 2; ++press)
        ASSERT_TRUE(pressWorldKey(*player, Qt::Key_Right, prylcore::GBAKeys::right,
            [&](const std::function<bool()>& holds) { return tickUntil(holds); }));
    EXPECT_TRUE(tickUntil([&] { return worldTile(*player) == std::pair(before->first + 1, before->second); }))
        << "the player did not walk: the start menu is still open";
    EXPECT_EQ(player->frame()->memory().read8(game::startMenuWindow), 0xFF);
}

// A joined character's game: a renewal of the character's credential waits its turn behind the game's own
// save, which goes on to the hub as if nobody had asked.
class PlayerRenewalBesideAutosave : public PlayerAutosaveOnWorldCartridge {
protected:
    void SetUp() override
    {
        character = joinedCharacter(worldprofile::romSHA1(), folder() / "support");
        PlayerAutosaveOnWorldCartridge::SetUp();
    }
};

TEST_F(PlayerRenewalBesideAutosave, TheRenewalIsRefusedWhileTheGameSavesItselfAndTheSaveGoesOn)
{
    play();
    ASSERT_TRUE(tickUntil([&] { return player->autosaving(); })) << "no automatic save fell due";
    const std::size_t mark = log->size();

    try {
        testsupport::runTask(player->pauseForProfileRenewal());
        ADD_FAILURE() << "the renewal paused the game beneath its automatic save";
    } catch (const prylruntime::EmulatorError& refusal) {
        EXPECT_STREQ(refusal.what(), "Please let the current save finish.");
    }
    EXPECT_FALSE(player->busy());
    const auto calls = callsSince(mark);
    EXPECT_EQ(std::ranges::count(calls, "saveHub.prepareProfileCredentialRenewal"), 0)
        << "the hub was prepared for a renewal";

    ASSERT_TRUE(tickUntil([&] { return !hub->admitted.empty() && !player->paused(); }))
        << "the save did not reach the hub; the save status says: " << player->saveStatus().toStdString();
    EXPECT_EQ(worldprofile::saveProfile().validate(hub->admitted.front().image.bytes()).generation, 1u);
    EXPECT_EQ(player->saveStatus(), QStringLiteral("Saved on this computer"));

    // Once the save is over, the renewal pauses the game.
    testsupport::runTask(player->pauseForProfileRenewal());
    EXPECT_TRUE(player->paused());
    EXPECT_TRUE(player->loaded());
}

} // namespace
} // namespace quorhost::testing
