/*
 * Drives a player model through the menu, window focus, pausing, quitting, clearing and an in-game
 * save, and checks its state together with the calls it makes to its companions. The fixture's
 * call log is the shared evidence: a test notes the log's size, acts, and compares only the calls
 * added since. runTask completes an asynchronous step before the next check, except where two
 * reconciliations must overlap. Every test but the first opens the test cartridge before it acts.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using Calls = std::vector<std::string>;

// A reconciliation stops the companions before it starts them again, so this list is expected when
// the menu opens and once more at the head of the calls when it closes.
const Calls stopOrder { "audio.stop", "readAloud.stop", "worldOverlay.stop", "worldPresence.stop" };

Calls joined(Calls first, const Calls& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class PlayerPlayback : public PlayerFixture { };

// A save hub whose preparation for playback waits, once armed, until the test lets it go on.
class HeldSaveHub final : public ScriptedSaveHub {
public:
    HeldSaveHub(CallLog log, std::shared_ptr<QPromise<void>> gate)
        : ScriptedSaveHub(std::move(log))
        , m_gate(std::move(gate))
    {
    }
    QCoro::Task<bool> prepareForPlayback() override
    {
        // Disarming before the wait lets the gate catch a single call: the older reconciliation is
        // suspended here, while the newer one asks the same hub and passes straight to the return.
        if (armed) {
            armed = false;
            ++held;
            QFuture<void> released = m_gate->future();
            co_await released;
        }
        co_return true;
    }

    bool armed = false;
    int held = 0;

private:
    std::shared_ptr<QPromise<void>> m_gate;
};

TEST_F(PlayerPlayback, StartsWithTheLibraryShownAndNothingPlaying)
{
    auto player = makePlayer();
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->loaded());
    EXPECT_FALSE(player->wantsPlayback());
    EXPECT_FALSE(player->hasFrame());
    EXPECT_FALSE(player->enteringAdventure());
    EXPECT_FALSE(player->readAloudEnabled());
    EXPECT_TRUE(player->followPokemonEnabled());
    EXPECT_TRUE(player->extendedViewEnabled());
    EXPECT_EQ(player->shellTone(), HandheldShellTone::fallback());
    EXPECT_FALSE(player->fallbackClockRunning());
}

TEST_F(PlayerPlayback, CompanionsStopAndStartTogetherInTheirOrder)
{
    auto player = makePlayer();
    openTestCartridge(*player);

    std::size_t mark = log->size();
    runTask(player->setMenuPresented(true));
    EXPECT_EQ(callsSince(mark), stopOrder);
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->saveAdmissionAllowed());

    mark = log->size();
    runTask(player->setMenuPresented(false));
    // The whole list is compared, so a repeated stop or a start out of turn fails. Presence
    // resumes before the overlay, the reverse of the order in which they stopped.
    EXPECT_EQ(callsSince(mark),
        joined(
            stopOrder, { "audio.start", "readAloud.resume", "worldPresence.resume", "worldOverlay.resume" }));
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(player->saveAdmissionAllowed());
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys());
}

TEST_F(PlayerPlayback, TheNewestReconciliationWinsOverAnOlderOneStillOnItsWay)
{
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    auto hub = std::make_unique<HeldSaveHub>(log, gate);
    // Taken before the hub is moved away; moving the unique_ptr passes on ownership and leaves the
    // object at its address.
    HeldSaveHub& saveHub = *hub;
    auto player = makePlayer(std::nullopt, std::move(hub));
    openTestCartridge(*player);
    const std::size_t mark = log->size();
    // Armed only after the opening, so no call made during the opening can be caught at the gate.
    saveHub.armed = true;
    auto older = player->reconcilePlayback();
    // The older reconciliation has to be waiting at the gate before the newer one is started;
    // otherwise the newer call could be the one held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return saveHub.held == 1; }));
    auto newer = player->reconcilePlayback();
    // The newer one finishes first and starts the audio; the older one then resumes with an
    // outdated view and must add no second audio.start.
    runTask(std::move(newer));
    gate->finish();
    runTask(std::move(older));
    const Calls calls = callsSince(mark);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio.start"), 1) << ::testing::PrintToString(calls);
    EXPECT_FALSE(player->paused());
}

TEST_F(PlayerPlayback, PlayingWhenAlreadyWantedChangesNothing)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    const std::size_t mark = log->size();
    const auto generation = player->lifecycleGeneration();
    runTask(player->setPlaying(true));
    EXPECT_EQ(player->lifecycleGeneration(), generation);
    EXPECT_TRUE(callsSince(mark).empty());

    runTask(player->setPlaying(false));
    EXPECT_TRUE(player->paused());
    const std::size_t second = log->size();
    runTask(player->setPlaying(false));
    EXPECT_EQ(log->size(), second);
}

TEST_F(PlayerPlayback, KeysReachTheGameOnlyWhileNothingElseHoldsIt)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    runTask(player->setMenuPresented(true));
    player->setTouchKeys(prylcore::GBAKeys::a);
    EXPECT_FALSE(player->acceptsInput());
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys());

    runTask(player->setMenuPresented(false));
    EXPECT_TRUE(player->acceptsInput());
    EXPECT_TRUE(player->keyboardKey(Qt::Key_X, true));
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys::a);
    EXPECT_FALSE(player->keyboardKey(Qt::Key_Q, true));
}

TEST_F(PlayerPlayback, AnInactiveWindowPausesTheGameAndTheClock)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    EXPECT_TRUE(player->fallbackClockRunning());
    runTask(player->setSceneActive(false));
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->fallbackClockRunning());
    EXPECT_FALSE(player->acceptsInput());
    runTask(player->setSceneActive(true));
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(player->fallbackClockRunning());
}

TEST_F(PlayerPlayback, QuittingSavesStopsTheSessionAndSaysSo)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    runTask(player->prepareToQuit());
    EXPECT_TRUE(player->readyToQuit());
    EXPECT_TRUE(player->paused());
}

TEST_F(PlayerPlayback, ClearingTheCartridgeLeavesNoGame)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // A frame has to exist first, or the later check that none is left would prove nothing.
    ASSERT_TRUE(tickUntilFrame(*player));
    player->clearCartridgePresentation();
    EXPECT_EQ(player->title(), "No game loaded");
    EXPECT_EQ(player->saveStatus(), "");
    EXPECT_FALSE(player->hasFrame());
    EXPECT_FALSE(player->loaded());
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->enteringAdventure());
    EXPECT_FALSE(player->displayFrames().presentationPacket());
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

TEST_F(PlayerPlayback, AnInGameSaveIsStoredWhileTheGamePlaysAndInputResumes)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    const auto battery = supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves"
        / player->ownedCartridge()->romID / "current.battery";
    ASSERT_TRUE(tickUntilFrame(*player));
    player->setTouchKeys(prylcore::GBAKeys::start);
    // The predicate ticks the model itself and needs both conditions: the file may exist while a
    // battery save is still pending.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return std::filesystem::exists(battery) && !player->session().pendingBatterySave();
        },
        std::chrono::minutes(2)));
    // Start is released first, since a key still held would be submitted and the empty key set
    // below would not be reached.
    player->setTouchKeys({});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        player->tick();
        return player->acceptsInput() && player->submittedKeys() == prylcore::GBAKeys();
    }));
}

} // namespace
} // namespace quorhost::testing
