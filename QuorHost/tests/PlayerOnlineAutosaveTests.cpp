// A joined character's player model on the world cartridge saves through the real online save hub: the
// automatic save falls due by the model's own decision, the scripted save driver saves through the game's
// start menu, and the save the game wrote is stored on the device, admitted and uploaded to the service as
// the campaign's head; leaving the game saves it the same way first.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <iterator>

namespace quorhost::testing {
namespace {

namespace game = veskcore::worldcartridge;

class PlayerOnlineAutosave : public PlayerOnlineWorldTest {
protected:
    void SetUp() override
    {
        PlayerOnlineWorldTest::SetUp();
        ASSERT_TRUE(goOnFromIntroduction());
    }

    // The game's save numbered `revision` is stored on the device, the hub's admission and the service's
    // head, byte for byte.
    void expectSavedEverywhere(std::int64_t revision)
    {
        const auto stored = storedBattery();
        ASSERT_TRUE(stored) << "nothing was stored on the device";
        const auto image = worldprofile::saveProfile().validate(stored->image.bytes());
        EXPECT_EQ(image.generation, static_cast<std::uint32_t>(revision)) << "the game's own save";
        EXPECT_EQ(image.lineage, game::trainerId);
        const auto held = fake.devices().saves.headImage(red.id, rom());
        ASSERT_TRUE(held) << "the service holds no image";
        EXPECT_EQ(Bytes(held->begin(), held->end()), stored->image.bytes());
        // The service's reply reaches the hub after the service stored the save.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return hub().admission() && hub().admission()->head.revision == revision; }, deadline));
        EXPECT_EQ(hub().admission()->head.digest, quorhosttests::savedGameDigest(stored->image));
    }

    // Ticks until the game runs freely again, and proves it by frames that follow.
    void expectPlaying()
    {
        ASSERT_TRUE(tickUntil(*player, [&] { return !player->paused() && !player->saving(); }));
        const auto before = testsupport::runTask(player->session().cartridgeIdentity()).lastFrameSequence;
        EXPECT_TRUE(tickUntil(*player, [&] {
            return testsupport::runTask(player->session().cartridgeIdentity()).lastFrameSequence > before;
        })) << "the game stands still";
        EXPECT_FALSE(player->session().pendingBatterySave());
    }
};

TEST_F(PlayerOnlineAutosave, TheGameSavesThroughItsMenuAndTheServiceHoldsWhatTheDeviceStored)
{
    std::vector<bool> autosaving;
    QObject::connect(
        player.get(), &PlayerModel::autosavingChanged, [&] { autosaving.push_back(player->autosaving()); });
    EXPECT_EQ(player->saveStatus().toStdString(), "New game · your first save will sync automatically");

    // The first automatic save enrolls the new game's campaign; the next one is an ordinary upload on it.
    for (const std::int64_t revision : { 1, 2 }) {
        SCOPED_TRACE(revision);
        ASSERT_TRUE(autosaveUntilHead(revision)) << "status: " << player->saveStatus().toStdString()
                                                 << "; message: " << player->message().toStdString();
        expectSavedEverywhere(revision);
        expectPlaying();
    }
    EXPECT_TRUE(shown("Saved on this computer · synchronizing first save…"));
    EXPECT_TRUE(shown("Saved on this computer · synchronizing server…"));
    EXPECT_EQ(player->saveStatus().toStdString(), synchronized);
    EXPECT_EQ(autosaving, (std::vector<bool> { true, false, true, false }));
}

TEST_F(PlayerOnlineAutosave, ReturningToTheLibraryHasTheGameSaveAndTheServiceHoldsIt)
{
    testsupport::runTask(player->returnToLibrary(), autosaveDeadline);

    EXPECT_TRUE(player->showingLibrary()) << player->message().toStdString();
    EXPECT_FALSE(player->saveExitNotice());
    ASSERT_EQ(headRevision(), 1) << "status: " << player->saveStatus().toStdString();
    expectSavedEverywhere(1);
}

// A nuzlocke character's automatic save: the run's gates run in the save's order, the first under the
// save's own hold of the game's input before the game saves, so that the run's dead leave the party first.
class PlayerNuzlockeOnlineAutosave : public PlayerOnlineAutosave {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        playNuzlockeRun(owner);
        owner->onPrepareSave = [this](const prylruntime::Reservation& reservation) {
            heldWhilePreparing = reservation && reservation->isActive();
            savedBeforePreparing = player->session().pendingBatterySave().has_value() || headRevision();
        };
        startPlaying();
        ASSERT_TRUE(goOnFromIntroduction());
    }

    std::shared_ptr<ScriptedNuzlockeOwner> owner = std::make_shared<ScriptedNuzlockeOwner>();
    bool heldWhilePreparing = false;
    bool savedBeforePreparing = true;
};

TEST_F(
    PlayerNuzlockeOnlineAutosave, TheRunPreparesTheSaveUnderItsHoldBeforeTheGameSavesAndLearnsItWasAccepted)
{
    ASSERT_TRUE(autosaveUntilHead(1)) << "status: " << player->saveStatus().toStdString()
                                      << "; message: " << player->message().toStdString();
    ASSERT_TRUE(tickUntil(*player, [&] { return std::ranges::count(owner->calls, "acceptedSave") == 1; }));
    std::vector<std::string> gates;
    std::ranges::copy_if(owner->calls, std::back_inserter(gates), [](const std::string& call) {
        return call == "prepareSave" || call.starts_with("before") || call == "acceptedSave";
    });
    EXPECT_EQ(gates,
        (std::vector<std::string> {
            "prepareSave", "beforeLocalSaveCommit", "beforeSaveCommit", "acceptedSave" }));
    EXPECT_TRUE(heldWhilePreparing) << "the run prepared the save without the save's hold of the game";
    EXPECT_FALSE(savedBeforePreparing) << "the game saved before the run prepared the save";
}

} // namespace
} // namespace quorhost::testing
