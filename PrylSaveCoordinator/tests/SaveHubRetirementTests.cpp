/*
 * Ends the online session in different ways and checks what survives: the revision, the admission,
 * the paused game and the base for a credential renewal. A hub starts at revision 0 and a
 * retirement adds one, so the expected revisions count retirements. Going to the background
 * records a paused game when the session matches the stored save, and a renewal guards that record
 * until it is finished. Later tests hold a controlled gameplay task in flight, and feed in
 * presence snapshots to see which of them retire the session.
 */
#include "SaveHubGameFixture.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

using prylsavecoordinator::PausedGame;
using prylsavecoordinator::SaveReconciliationError;
using prylservices::PresenceStatus;
using prylservices::ServicePresenceSnapshot;

class SaveHubPauseTest : public SaveHubGameTest {
protected:
    // Returns once the whole suspension has run, including its waits.
    void suspend() { testsupport::runTask(hub->suspendForBackground()); }

    // Goes to the background with the session in step with the stored save: it becomes the paused game.
    void pauseInStep()
    {
        hub->setAdmission(admitted(head));
        suspend();
        // A failed assertion here leaves just this helper, and the calling test carries on.
        ASSERT_EQ(hub->pausedGame(), (PausedGame { admitted(head), stored->digest() }));
    }

    // Builds a new hub, so the revision starts again at 0 and an admission has to be set
    // afterwards. Without an authority the hub has no joined character.
    void renewWith(std::optional<std::string> authority)
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts joined = gamePorts();
        joined.joinedAuthorityAccount = std::move(authority);
        hub = makeHub(joined);
    }
};

TEST_F(SaveHubPauseTest, RetirementEndsTheSessionAndKeepsItsRenewalBase)
{
    hub->setAdmission(admitted(head));
    services->setNewCampaignActive(true);
    hub->retire();
    EXPECT_EQ(hub->revision(), 1u);
    EXPECT_FALSE(hub->admission());
    // The retired session is no longer admitted but is still kept as the base for a renewal.
    EXPECT_EQ(hub->profileRenewalBase(), admitted(head));
    EXPECT_FALSE(services->newCampaignActive());
    EXPECT_FALSE(hub->pausedGame());
}

TEST_F(SaveHubPauseTest, TheBackgroundKeepsASessionInStepAsThePausedGame)
{
    pauseInStep();
    EXPECT_EQ(hub->revision(), 1u);
    EXPECT_FALSE(hub->admission());

    suspend();
    EXPECT_TRUE(hub->pausedGame()) << "without a session the paused game recorded earlier stays";
    // The second suspension raises the revision from 1 to 2 although there was no session left to
    // retire.
    EXPECT_EQ(hub->revision(), 2u);
}

// What keeps the admitted session from being paused.
enum class PauseBlocker { tradeScreen, offline, laterStoredSave, saveAfterTheHead };

class SaveHubPauseBlockerTest : public SaveHubPauseTest, public testing::WithParamInterface<PauseBlocker> {
protected:
    // Must run after the session is admitted, since each case spoils an otherwise pausable state.
    void block()
    {
        switch (GetParam()) {
        case PauseBlocker::tradeScreen:
            tradeScreen = QUuid::createUuid();
            break;
        case PauseBlocker::offline:
            reach(Path::unsatisfied, Policy::offline);
            break;
        case PauseBlocker::laterStoredSave:
            // Another image in the store changes its digest, so the session admitted for the
            // earlier save is out of step.
            store->commit(
                { prylruntime::BatterySaveImage(rom(), image(6), std::nullopt), 1, 0, stored->digest() });
            break;
        case PauseBlocker::saveAfterTheHead:
            // Swaps the plain session for a watched one and then saves in its game, which puts the
            // game ahead of the session's head.
            hub->setAdmission(std::nullopt);
            saveInGame(*admitWatched());
            break;
        }
    }
};

TEST_P(SaveHubPauseBlockerTest, ClearsThePausedGameAndRetiresAllTheSame)
{
    // A paused game is recorded first, so that finding none at the end shows it was cleared and
    // not merely never set. Pausing retires the session, hence the second admission.
    pauseInStep();
    hub->setAdmission(admitted(head));
    block();
    // Read after the blocker has acted, so that the difference counts the suspension alone.
    const std::uint64_t before = hub->revision();
    suspend();
    EXPECT_FALSE(hub->pausedGame());
    EXPECT_EQ(hub->revision(), before + 1);
    EXPECT_FALSE(hub->admission());
}

INSTANTIATE_TEST_SUITE_P(Blockers, SaveHubPauseBlockerTest,
    testing::Values(PauseBlocker::tradeScreen, PauseBlocker::offline, PauseBlocker::laterStoredSave,
        PauseBlocker::saveAfterTheHead));

TEST_F(SaveHubPauseTest, ARetirementDuringTheWaitLeavesTheBackgroundToIt)
{
    renewWith(head.scope.accountID);
    hub->setAdmission(admitted(head));
    testsupport::runTask(hub->prepareProfileCredentialRenewal());
    const std::optional<PausedGame> renewed = hub->pausedGame();
    ASSERT_TRUE(renewed);
    hub->setAdmission(admitted(head));
    // Runs inside the suspension's wait for the identity and retires the session before the
    // suspension can. The renewal made revision 1 and this makes 2; a suspension that still
    // retired would make 3.
    duringIdentity = [this] { hub->presenceChanged(ServicePresenceSnapshot::stopped()); };
    suspend();
    EXPECT_EQ(hub->revision(), 2u) << "only the presence change retired the session";
    EXPECT_EQ(hub->pausedGame(), renewed);
}

TEST_F(SaveHubPauseTest, ARenewalKeepsThePausedGameThroughPresenceChangesUntilItEnds)
{
    renewWith(head.scope.accountID);
    hub->setAdmission(admitted(head));
    testsupport::runTask(hub->prepareProfileCredentialRenewal());
    const PausedGame paused { admitted(head), stored->digest() };
    EXPECT_EQ(hub->pausedGame(), paused);
    EXPECT_EQ(hub->revision(), 1u);

    // The renewal retired the session, so another is admitted to give the presence change
    // something to retire.
    hub->setAdmission(admitted(head));
    EXPECT_TRUE(hub->presenceChanged(ServicePresenceSnapshot::stopped()));
    EXPECT_EQ(hub->pausedGame(), paused) << "retirements during the renewal keep it";

    // From here a presence change clears the paused game again, as the same steps repeated below
    // show.
    hub->finishProfileCredentialRenewal();
    hub->setAdmission(admitted(head));
    EXPECT_TRUE(hub->presenceChanged(ServicePresenceSnapshot::stopped()));
    EXPECT_FALSE(hub->pausedGame());
}

TEST_F(SaveHubPauseTest, ARenewalOutOfStepWithTheStoredSaveKeepsTheEarlierPausedGame)
{
    renewWith(head.scope.accountID);
    pauseInStep();
    const PausedGame earlier = *hub->pausedGame();
    store->commit({ prylruntime::BatterySaveImage(rom(), image(6), std::nullopt), 1, 0, stored->digest() });
    // No session is admitted at this point, because pausing retired it. The renewal still moves
    // the revision from 1 to 2, but records no paused game for the newer save.
    testsupport::runTask(hub->prepareProfileCredentialRenewal());
    EXPECT_EQ(hub->pausedGame(), earlier);
    EXPECT_EQ(hub->revision(), 2u);
}

TEST_F(SaveHubPauseTest, ARenewalWithoutAJoinedCharacterChangesNothing)
{
    hub->setAdmission(admitted(head));
    // The refusal comes before any change: the revision is still 0 and the session still admitted.
    EXPECT_THROW(testsupport::runTask(hub->prepareProfileCredentialRenewal()), SaveReconciliationError);
    EXPECT_EQ(hub->revision(), 0u);
    EXPECT_TRUE(hub->admission());
}

// Every road that ends the online session, and whether it needs a joined character.
struct RetirementRoad {
    const char* name;
    bool joined;
    std::function<void(prylsavecoordinator::SaveTradeCoordinator&)> retire;
};

TEST_F(SaveHubPauseTest, EveryRetirementResetsTheTradingScreenOnce)
{
    const std::vector<RetirementRoad> roads {
        { "leaving the game", false, [](auto& retiring) { retiring.retire(); } },
        { "a presence change", false,
            [](auto& retiring) { retiring.presenceChanged(ServicePresenceSnapshot::stopped()); } },
        { "the background", false,
            [](auto& retiring) { testsupport::runTask(retiring.suspendForBackground()); } },
        { "a credential renewal", true,
            [](auto& retiring) { testsupport::runTask(retiring.prepareProfileCredentialRenewal()); } },
    };
    for (const RetirementRoad& road : roads) {
        SCOPED_TRACE(road.name);
        // Each road gets its own hub, so the revision and the reset count both start at zero. The
        // callback below has to be set on this new hub.
        renewWith(road.joined ? std::optional(head.scope.accountID) : std::nullopt);
        int resets = 0;
        hub->invalidateTrading = [&] { ++resets; };
        hub->setAdmission(admitted(head));
        road.retire(*hub);
        EXPECT_EQ(hub->revision(), 1u);
        EXPECT_EQ(resets, 1);
    }
}

// The controlled host's release held until the test lets it go, so that the hub's release or recovery of
// controlled gameplay stays in flight.
enum class ControlledTask { release, recovery };

class SaveHubControlledTaskTest : public SaveHubPauseTest,
                                  public testing::WithParamInterface<ControlledTask> {
protected:
    void SetUp() override
    {
        // The base goes first because it prepares the state that gamePorts and makeHub draw on;
        // its hub is then replaced by one whose host release waits on the promise.
        SaveHubPauseTest::SetUp();
        prylsavecoordinator::SaveTradeCoordinatorPorts held = gamePorts();
        held.releaseControlledHost = [this]() -> QCoro::Task<> { co_await hostRelease.future(); };
        hub = makeHub(held);
        hostRelease.start();
    }

    // Starts the task; it waits for the host until `finish`.
    void start()
    {
        // A QCoro task runs at once up to its first wait, so the work is already in flight when
        // this returns. The recovery takes the hub as a parameter, which keeps it alive in the
        // coroutine's frame; a capture would be gone with the temporary lambda.
        running = GetParam() == ControlledTask::release
            ? hub->releaseControlledGameplay()
            : [](std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> on) -> QCoro::Task<> {
            co_await on->finishControlledRecovery();
        }(hub);
    }

    void finish()
    {
        // The promise has to be finished before the task is awaited, or the wait would never end.
        hostRelease.finish();
        testsupport::runTask(std::move(*running));
        running.reset();
    }

    QPromise<void> hostRelease;
    std::optional<QCoro::Task<>> running;
};

TEST_P(SaveHubControlledTaskTest, HoldsOffAutosaveTradePollingAndThePauseUntilItEnds)
{
    hub->setAdmission(admitted(head));
    ASSERT_TRUE(hub->canMonitorTrades());
    start();
    EXPECT_FALSE(hub->canMonitorTrades());
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_FALSE(hub->canStartOrdinaryAutosave(game.token, rom())) << "offline, only the task is in the way";
    // Being offline would prevent the pause by itself, so the connection returns first and leaves
    // the running task as the obstacle.
    reach(Path::satisfied, Policy::online);
    suspend();
    EXPECT_FALSE(hub->pausedGame());

    finish();
    // The suspension above retired the session even though it could not pause it, so it is
    // admitted again.
    hub->setAdmission(admitted(head));
    EXPECT_TRUE(hub->canMonitorTrades());
    suspend();
    EXPECT_TRUE(hub->pausedGame()) << "with the task ended the session in step pauses";
    reach(Path::unsatisfied, Policy::offline);
    EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom()));
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, SaveHubControlledTaskTest, testing::Values(ControlledTask::release, ControlledTask::recovery));

// A presence snapshot and whether it retires the admitted session.
struct PresenceCase {
    const char* name;
    PresenceStatus status;
    bool withContext;
    bool retires;
};

TEST_F(SaveHubPauseTest, OnlyTheConnectedPresenceOfTheSessionKeepsIt)
{
    // A matching context is not enough: reconnecting with it still retires the session, and so
    // does being connected without one.
    const std::vector<PresenceCase> table {
        { "connected for the session", PresenceStatus::connected, true, false },
        { "connected without a context", PresenceStatus::connected, false, true },
        { "reconnecting for the session", PresenceStatus::reconnecting, true, true },
        { "stopped", PresenceStatus::stopped, false, true },
    };
    for (const PresenceCase& row : table) {
        SCOPED_TRACE(row.name);
        // Admitted anew for each row, since the row before may have retired the session.
        hub->setAdmission(admitted(head));
        ServicePresenceSnapshot snapshot;
        snapshot.status = row.status;
        if (row.withContext)
            snapshot.context = admitted(head).presence;
        const std::uint64_t before = hub->revision();
        EXPECT_EQ(hub->presenceChanged(snapshot), row.retires);
        EXPECT_EQ(hub->revision(), before + (row.retires ? 1 : 0));
        EXPECT_EQ(hub->admission().has_value(), !row.retires);
    }
    hub->setAdmission(std::nullopt);
    EXPECT_FALSE(hub->presenceChanged(ServicePresenceSnapshot::stopped())) << "nothing to retire";
}

} // namespace
} // namespace savehubtests
