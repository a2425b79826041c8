/*
 * Sends a player model to the background and back and checks what becomes of the game's save, the
 * pause and the fallback clock. A scripted save hub stands in for the online one; as it is
 * suspended, it records whether the model's background save was running. That one optional
 * separates three outcomes: suspended during a save, suspended without one, and not suspended at
 * all. Tests that need the save to last put a gate in the hub, look at the model while the gate is
 * shut, then open it and let the scene tasks finish.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;

class PlayerSceneTest : public PlayerFixture {
protected:
    ScriptedSaveHub* saveHub = nullptr;
    // Whether the save hub was suspended while a background save ran.
    std::optional<bool> suspendedDuringBackgroundSave;

    std::unique_ptr<PlayerModel> makeScenePlayer()
    {
        // The raw pointer is taken before the hub is moved into the model, so a test can go on
        // scripting it; it is good only while that player lives. The suspension callback likewise
        // holds the bare model pointer, which stays right when the unique_ptr is returned, as the
        // model itself does not move.
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        if (!supportsBackgroundSave)
            supportsBackgroundSave = [](const std::string&) { return true; };
        auto player = makePlayer(std::nullopt, std::move(hub));
        saveHub->onSuspend = [this, model = player.get()] {
            suspendedDuringBackgroundSave = model->backgroundSaveRunning();
        };
        return player;
    }

    std::filesystem::path batteryFile(const PlayerModel& player) const
    {
        return supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves"
            / player.ownedCartridge()->romID / "current.battery";
    }
};

TEST_F(PlayerSceneTest, TheSameSceneStateTwiceDoesNothing)
{
    auto player = makeScenePlayer();
    openTestCartridge(*player);
    const auto lifecycle = player->lifecycleGeneration();
    const std::size_t mark = log->size();
    // The scene already counts as active once the game is open, so this single call is the repeat.
    runTask(player->setSceneActive(true));
    EXPECT_EQ(player->lifecycleGeneration(), lifecycle);
    EXPECT_TRUE(callsSince(mark).empty());
}

TEST_F(PlayerSceneTest, MinimisingPausesAndSavesTheGameAndRestoringResumesIt)
{
    auto player = makeScenePlayer();
    openTestCartridge(*player);
    const auto pending = pressStartUntilBatterySave(*player);
    ASSERT_TRUE(pending);
    ASSERT_FALSE(std::filesystem::exists(batteryFile(*player)));

    runTask(player->setSceneActive(false));
    // An optional that was never set would differ from true as well, so this also proves that the
    // hub was suspended. The file was absent before the scene left, which makes the image loaded
    // below the background save's own work.
    EXPECT_EQ(suspendedDuringBackgroundSave, true);
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->acceptsInput());
    EXPECT_FALSE(player->fallbackClockRunning());
    EXPECT_FALSE(player->backgroundSaveRunning());
    EXPECT_FALSE(player->backgroundExecutionHeld());
    EXPECT_FALSE(player->session().pendingBatterySave());
    prylruntime::BatterySaveStore store(
        supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves");
    const auto stored = store.load(player->ownedCartridge()->romID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image.digest(), pending->image.digest()) << "the save the game made is the one stored";

    runTask(player->setSceneActive(true));
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(player->fallbackClockRunning());
    player->setTouchKeys({});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        player->tick();
        return player->acceptsInput();
    }));
}

TEST_F(PlayerSceneTest, WithoutAGameThatMaySaveNoBackgroundSaveRunsAndTheHubIsSuspended)
{
    // Each row takes away one condition for a background save. Only the last leaves the hub and
    // the model alone and changes the cartridge's support instead.
    struct Case {
        const char* name;
        std::function<void(PlayerModel&, ScriptedSaveHub&)> arrange;
        bool cartridgeSupported = true;
    };
    const std::vector<Case> cases {
        { "the library is shown",
            [](PlayerModel& player, ScriptedSaveHub&) { runTask(player.returnToLibrary()); } },
        { "the file importer is open",
            [](PlayerModel& player, ScriptedSaveHub&) { runTask(player.setImporterPresented(true)); } },
        { "playback is not wanted",
            [](PlayerModel& player, ScriptedSaveHub&) { runTask(player.setPlaying(false)); } },
        { "a trade is being prepared",
            [](PlayerModel&, ScriptedSaveHub& hub) { hub.tradePreparation = true; } },
        { "a trade drives the game",
            [](PlayerModel&, ScriptedSaveHub& hub) { hub.controllingGameplay = true; } },
        { "the hub refuses an ordinary save",
            [](PlayerModel&, ScriptedSaveHub& hub) { hub.autosaveAllowed = false; } },
        { "the game cannot be made to save", [](PlayerModel&, ScriptedSaveHub&) {}, false },
    };
    for (const Case& test : cases) {
        const bool supported = test.cartridgeSupported;
        // Set before the player is made, since makeScenePlayer fills in its own answer only where
        // none is set. The record is cleared too, or a false left by the previous row would pass
        // for this one.
        supportsBackgroundSave = [supported](const std::string&) { return supported; };
        suspendedDuringBackgroundSave.reset();
        auto player = makeScenePlayer();
        openTestCartridge(*player);
        test.arrange(*player, *saveHub);
        runTask(player->setSceneActive(false));
        EXPECT_EQ(suspendedDuringBackgroundSave, false) << test.name;
        EXPECT_TRUE(player->paused()) << test.name;
        EXPECT_FALSE(player->fallbackClockRunning()) << test.name;
    }
}

TEST_F(PlayerSceneTest, ASaveThatOutlastsItsTimeIsGivenUpAndTheGameStaysPaused)
{
    backgroundSaveLimit = std::chrono::milliseconds(100);
    auto player = makeScenePlayer();
    openTestCartridge(*player);
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    saveHub->suspensionGate = gate;
    const auto lifecycle = player->lifecycleGeneration();

    auto leaving = player->setSceneActive(false);
    // Waits for the state between giving up and ending: the time in the background is handed back
    // while the save's task still hangs at the gate.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return player->backgroundSaveRunning() && !player->backgroundExecutionHeld(); }));
    // Closing the window closed the admission once; giving the save up closes it again.
    EXPECT_GE(player->lifecycleGeneration(), lifecycle + 2);
    EXPECT_TRUE(player->paused());

    gate->finish();
    runTask(std::move(leaving));
    EXPECT_FALSE(player->backgroundSaveRunning());
    EXPECT_TRUE(player->paused());
}

TEST_F(PlayerSceneTest, RestoringWhileTheBackgroundSaveRunsWaitsForItBeforePlaying)
{
    auto player = makeScenePlayer();
    openTestCartridge(*player);
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    saveHub->suspensionGate = gate;

    auto leaving = player->setSceneActive(false);
    // A recorded value means the suspension has begun and now waits at the gate, so the return
    // below really overlaps the save. The rounds of events after it give a resume that does not
    // wait the chance to show itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return suspendedDuringBackgroundSave.has_value(); }));
    auto returning = player->setSceneActive(true);
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    EXPECT_TRUE(player->paused()) << "the display and playback wait for the save";
    EXPECT_TRUE(player->backgroundExecutionHeld());

    gate->finish();
    runTask(std::move(leaving));
    runTask(std::move(returning));
    EXPECT_FALSE(player->backgroundSaveRunning());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !player->paused(); }));
    EXPECT_TRUE(player->fallbackClockRunning());
}

} // namespace
} // namespace quorhost::testing
