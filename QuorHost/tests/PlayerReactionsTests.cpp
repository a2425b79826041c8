/*
 * Checks how the player model reacts to reports from outside: service session and policy changes,
 * presence snapshots, save status lines, a lost audio device and the trade monitor. Several tests
 * call the service hub's callbacks directly and read the reaction from the shared call log or the
 * model's state. makeWiredPlayer builds the player around a scripted save hub and a scripted
 * ferry, and keeps raw pointers to both so that a test can steer them afterwards. Every test
 * builds its player that way, one of them through makeSignedInPlayer, which also waits for an
 * account.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using prylservices::PresenceStatus;
using prylservices::QuorServices;
using prylservices::ServicePresenceSnapshot;
using Calls = std::vector<std::string>;

class PlayerReactionsTest : public PlayerFixture {
protected:
    // These do not own what they point to. Each makeWiredPlayer call replaces them, so they belong
    // with the player built last.
    ScriptedSaveHub* saveHub = nullptr;
    ScriptedFerry* harbour = nullptr;

    std::unique_ptr<PlayerModel> makeWiredPlayer(std::optional<JoinedCharacter> character = std::nullopt)
    {
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        auto scripted = std::make_unique<ScriptedFerry>(log);
        harbour = scripted.get();
        ferry = std::move(scripted);
        return makePlayer(std::move(character), std::move(hub));
    }

    // A model whose hub holds the account "player-1" at https://play.example.org without a path prefix.
    std::unique_ptr<PlayerModel> makeSignedInPlayer()
    {
        // The credential is stored before the player exists and the network is reported
        // afterwards. The wait ends once the account has a profile, so a test starts with a known
        // player, origin and prefix.
        storeServiceCredential();
        auto player = makeWiredPlayer();
        network(platform::NetworkPathStatus::satisfied);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return player->services()->account()->profile().has_value(); }));
        return player;
    }
};

TEST_F(PlayerReactionsTest, AServiceSessionChangeRetiresTheGameAndTellsTheCompanionsInOrder)
{
    auto player = makeWiredPlayer();
    openTestCartridge(*player);
    const std::size_t mark = log->size();

    player->services()->onSessionWillChange();

    // The game is silenced before the save hub retires, and only then are the companions told of
    // the change. Presence gets no stop of its own here, unlike when the menu opens.
    EXPECT_EQ(callsSince(mark),
        (Calls { "ferry.resetRegionalConnection", "audio.stop", "readAloud.stop", "worldOverlay.stop",
            "saveHub.retire", "worldOverlay.serviceWillChange", "readAloud.serviceWillChange",
            "worldPresence.serviceWillChange" }));
    EXPECT_FALSE(player->saveAdmissionAllowed());
    EXPECT_TRUE(player->paused());
}

TEST_F(PlayerReactionsTest, ASavePolicyChangeDropsARegionalAdmissionOfAnotherAccount)
{
    struct Case {
        const char* name;
        std::optional<RegionalAdmissionAccount> admission;
        QuorServices::SavePolicy policy;
        Calls ferryCalls;
    };
    const RegionalAdmissionAccount same { "player-1", "https://play.example.org", "" };
    // An admission is dropped when the player, the origin or the path prefix differs from the
    // signed-in account; having none drops nothing. Offline also switches the regional client off:
    // player-1 offline gives one call, player-2 offline gives two, the invalidation first.
    const std::vector<Case> cases {
        { "no admission", std::nullopt, QuorServices::SavePolicy::checking, {} },
        { "the same account, an absent prefix matching the empty one", same, QuorServices::SavePolicy::online,
            {} },
        { "another player", RegionalAdmissionAccount { "player-2", same.origin, "" },
            QuorServices::SavePolicy::online, { "ferry.invalidateRegionalAuthority:false" } },
        { "another origin", RegionalAdmissionAccount { same.playerID, "https://other.example.org", "" },
            QuorServices::SavePolicy::checking, { "ferry.invalidateRegionalAuthority:false" } },
        { "another path prefix", RegionalAdmissionAccount { same.playerID, same.origin, "/quor" },
            QuorServices::SavePolicy::online, { "ferry.invalidateRegionalAuthority:false" } },
        { "offline deactivates the regional manifest client", same, QuorServices::SavePolicy::offline,
            { "ferry.setRegionalClientActive:false" } },
        { "offline with another player's admission", RegionalAdmissionAccount { "player-2", same.origin, "" },
            QuorServices::SavePolicy::offline,
            { "ferry.invalidateRegionalAuthority:false", "ferry.setRegionalClientActive:false" } },
    };
    auto player = makeSignedInPlayer();
    for (const Case& test : cases) {
        harbour->admission = test.admission;
        const std::size_t mark = log->size();
        player->services()->onSavePolicyChanged(test.policy);
        // Only the ferry's calls are compared exactly. The last call of all must still be
        // saveHub.retire, also in the cases where the ferry hears nothing.
        Calls ferryCalls;
        for (const auto& call : callsSince(mark))
            if (call.starts_with("ferry."))
                ferryCalls.push_back(call);
        EXPECT_EQ(ferryCalls, test.ferryCalls) << test.name;
        EXPECT_EQ(callsSince(mark).back(), "saveHub.retire") << test.name << ": the admission closes";
    }
}

TEST_F(PlayerReactionsTest, EveryPresenceSnapshotRefreshesTheRosterAndAHubThatDropsItsSessionStopsTheGame)
{
    auto player = makeWiredPlayer();
    openTestCartridge(*player);
    ServicePresenceSnapshot snapshot;
    snapshot.status = PresenceStatus::connected;
    const std::size_t mark = log->size();
    player->services()->presence()->onChange(snapshot);
    // The same snapshot is sent twice: the roster and the hub hear of both, yet the revision
    // checked below stands at 1, so an unchanged status does not advance it.
    player->services()->presence()->onChange(snapshot);
    EXPECT_EQ(callsSince(mark),
        (Calls { "worldOverlay.refreshRoster", "saveHub.presenceChanged", "worldOverlay.refreshRoster",
            "saveHub.presenceChanged" }));
    EXPECT_EQ(player->ferryPresenceRevision(), 1u);
    EXPECT_TRUE(player->saveAdmissionAllowed()) << "a hub that keeps its session leaves the game running";

    // From here the hub gives up its session on the next snapshot. A raised lifecycle generation
    // and a closed save admission show that the running game was withdrawn at once, before any
    // waiting.
    saveHub->retiresOnPresence = true;
    const auto lifecycle = player->lifecycleGeneration();
    player->services()->presence()->onChange(snapshot);
    EXPECT_GT(player->lifecycleGeneration(), lifecycle);
    EXPECT_FALSE(player->saveAdmissionAllowed());
    // The reconciliation that follows asks the hub again, which plays the game once it is prepared.
    saveHub->retiresOnPresence = false;
    EXPECT_TRUE(testsupport::waitUntil([&] { return player->saveAdmissionAllowed() && !player->paused(); }));
}

TEST_F(PlayerReactionsTest, TheHubsReportsReachReadAloudAndThePresencePublisher)
{
    struct Case {
        const char* name;
        std::function<void(QuorServices&)> report;
        std::string call;
    };
    const std::vector<Case> cases {
        { "network up", [](QuorServices& hub) { hub.onNetworkChanged(true); },
            "readAloud.setNetworkAvailable:true" },
        { "network down", [](QuorServices& hub) { hub.onNetworkChanged(false); },
            "readAloud.setNetworkAvailable:false" },
        { "presence allowed", [](QuorServices& hub) { hub.onPresenceEligibilityChanged(true); },
            "worldPresence.setServiceAvailable:true" },
        { "presence withdrawn", [](QuorServices& hub) { hub.onPresenceEligibilityChanged(false); },
            "worldPresence.setServiceAvailable:false" },
        { "voice settings", [](QuorServices& hub) { hub.onSettingsChanged(prylservices::SpeechSettings {}); },
            "readAloud.updateSpeechSettings" },
    };
    auto player = makeWiredPlayer();
    // No cartridge is opened: the reports pass through without a game. Each must cause exactly one
    // call, as the whole list is compared.
    for (const Case& test : cases) {
        const std::size_t mark = log->size();
        test.report(*player->services());
        EXPECT_EQ(callsSince(mark), Calls { test.call }) << test.name;
    }
    ASSERT_TRUE(recorded->speechUnavailable) << "read-aloud can tell the hub that speech is unavailable";
}

TEST_F(PlayerReactionsTest, TheSaveHubsStatusLineIsTheModelsSaveStatus)
{
    auto player = makeWiredPlayer();
    ASSERT_TRUE(saveHub->reportStatus);
    int announced = 0;
    QObject::connect(player.get(), &PlayerModel::saveStatusChanged, [&] { ++announced; });
    saveHub->reportStatus("Online save ready");
    // Repeating the line must not signal again, which the count of 1 after two reports shows.
    saveHub->reportStatus("Online save ready");
    EXPECT_EQ(player->saveStatus(), "Online save ready");
    EXPECT_EQ(announced, 1);
}

// A retired hub's call to reconnect shows only where the app does not reconnect by itself: while the service
// hub still checks its connection, or is online and synchronizes again, the line says what the game waits
// for.
TEST_F(PlayerReactionsTest, ARetiredHubsCallToReconnectShowsOnlyWhereTheAppDoesNotReconnectByItself)
{
    struct Case {
        const char* name;
        std::optional<platform::NetworkPathStatus> path;
        QuorServices::SavePolicy policy;
        const char* shown;
    };
    const char* retired = "Reconnect to synchronize your save.";
    // Shown in place of the retired line while the policy is checking or online; with the policy
    // offline the retired line itself stays.
    const char* waiting = "Server synchronization pending · reconnecting…";
    const std::vector<Case> cases {
        { "a network path not known yet", std::nullopt, QuorServices::SavePolicy::checking, waiting },
        { "signed in on a network", platform::NetworkPathStatus::satisfied, QuorServices::SavePolicy::online,
            waiting },
        { "without a network", platform::NetworkPathStatus::unsatisfied, QuorServices::SavePolicy::offline,
            retired },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        storeServiceCredential();
        auto player = makeWiredPlayer(joinedCharacter(std::string(40, 'a'), folder() / test.name));
        testsupport::runTask(player->setSceneActive(true));
        // With no path the network is left unreported, and the policy expected for that case is
        // checking.
        if (test.path)
            network(*test.path);
        // The wording depends on the policy, so the report waits until the policy has arrived.
        ASSERT_TRUE(testsupport::waitUntil([&] { return player->services()->savePolicy() == test.policy; }));
        saveHub->reportStatus(retired);
        EXPECT_EQ(player->saveStatus().toStdString(), test.shown);
        saveHub->reportStatus("Synchronizing server save…");
        EXPECT_EQ(player->saveStatus().toStdString(), "Synchronizing server save…")
            << "other lines as published";
    }
}

TEST_F(PlayerReactionsTest, TheOverlayAsksTheModelAboutTheOwnCharacter)
{
    auto character = joinedCharacter(std::string(40, 'a'), folder() / "character");
    character.profile.nuzlockeFlag = true;
    auto joined = makeWiredPlayer(character);
    EXPECT_TRUE(recorded->overlayLocalPlayer.nuzlocke());
    EXPECT_EQ(recorded->overlayLocalPlayer.characterName(), "Ash");
    EXPECT_EQ(recorded->overlayLocalPlayer.money(), std::nullopt) << "no presence has reported money yet";

    // The second player replaces the callbacks in the record, so they now answer for a player
    // without a character although the first one still lives.
    auto alone = makeWiredPlayer();
    EXPECT_FALSE(recorded->overlayLocalPlayer.nuzlocke());
    EXPECT_EQ(recorded->overlayLocalPlayer.characterName(), std::nullopt);
}

TEST_F(PlayerReactionsTest, LosingTheOutputDeviceWithdrawsPlaybackOnlyWhileItIsWanted)
{
    auto player = makeWiredPlayer();
    openTestCartridge(*player);
    player->audioOutputBecameUnavailable();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->wantsPlayback() && player->paused(); }));

    const auto lifecycle = player->lifecycleGeneration();
    player->audioOutputBecameUnavailable();
    // Gives a reaction queued by the second report its chance to run; without it the unchanged
    // generation could merely mean that nothing had happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(player->lifecycleGeneration(), lifecycle);
}

// Its synchronisation retry is covered with the pending saves it resumes.
TEST_F(PlayerReactionsTest, TheTradeMonitorRunsARoundEverySecond)
{
    auto detector = std::make_unique<ScriptedMeeting>();
    // The reference is taken before the detector moves into the fixture and lets the test count
    // rounds afterwards.
    ScriptedMeeting& meetings = *detector;
    meeting = std::move(detector);
    auto player = makeWiredPlayer();
    EXPECT_TRUE(player->tradeMonitorRunning());
    // Two rounds are needed, since one could come from a single run at the start.
    ASSERT_TRUE(testsupport::waitUntil([&] { return meetings.rounds >= 2; }));
}

} // namespace
} // namespace quorhost::testing
