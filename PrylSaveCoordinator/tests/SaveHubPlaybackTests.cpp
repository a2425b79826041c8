/*
 * Follows prepareForPlayback from the call to its answer, through joined runs, retirement, a
 * paused game, an interrupted upload, an overtaken upload and a start without the service. Each
 * run asks the identity port for the loaded cartridge, reconciles its save with the service and
 * then publishes an admission, a connection state and status lines. The fixture counts the
 * identity calls and can hold them, which lets a test act in the middle of a run. The last test
 * skips the run and hands reconciliation states straight to the hub.
 */
#include "SaveHubPlaybackFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace savehubtests {
namespace {

using prylsavecoordinator::SaveReconciliation;
using Sync = prylservices::GameConnectionDisplayState;

TEST_F(SaveHubPlaybackTest, CallersArrivingDuringARunJoinIt)
{
    reach(Path::unsatisfied, Policy::offline);
    // Keeps the run waiting inside the identity port, so that the second caller arrives while the
    // first run is still open.
    holdingIdentity = true;
    std::optional<bool> first;
    std::optional<bool> second;
    // A QCoro task starts running when it is called, so the first run has reached the held port
    // before the next line. The tasks stay in named variables and write their answers into the
    // optionals above.
    QCoro::Task<> one = prepare(hub, first);
    QCoro::Task<> two = prepare(hub, second);
    holdingIdentity = false;
    ASSERT_TRUE(testsupport::waitUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(identities, 1) << "one run for both callers";
    // Comparing the whole list shows that the joined caller added no status line of its own.
    EXPECT_EQ(statuses, std::vector<std::string> { "Offline · saves stay on this computer" });

    // The run is over: the next caller starts a new one.
    EXPECT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_EQ(identities, 2);
}

TEST_F(SaveHubPlaybackTest, ARetirementDuringARunAnswersFalseToEveryCallerOfIt)
{
    reach(Path::unsatisfied, Policy::offline);
    holdingIdentity = true;
    std::optional<bool> first;
    std::optional<bool> joined;
    QCoro::Task<> one = prepare(hub, first);
    QCoro::Task<> two = prepare(hub, joined);
    // Retires the hub while both callers wait on the held port. Their run belongs to the old
    // revision from here on, so its result may not be reported as a success.
    hub->retire();
    // Arrives after the retirement: waits for the stale run, then runs again for the new revision.
    std::optional<bool> later;
    QCoro::Task<> three = prepare(hub, later);
    holdingIdentity = false;
    ASSERT_TRUE(testsupport::waitUntil([&] { return first && joined && later; }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*joined);
    EXPECT_TRUE(*later);
    // One identity call for the stale run and one for the late caller's run; the two callers
    // before the retirement shared the first.
    EXPECT_EQ(identities, 2);
    EXPECT_EQ(statuses,
        (std::vector<std::string> {
            "Reconnect to synchronize your save.", "Offline · saves stay on this computer" }))
        << "the retirement's line, and nothing of the stale run";
}

TEST_F(SaveHubPlaybackTest, APausedGameResumesWithNothingWrittenIntoTheGame)
{
    hub->setAdmission(admitted(head));
    // Suspending an admitted game is what leaves the paused game that the preparation below picks
    // up again.
    testsupport::runTask(hub->suspendForBackground());
    ASSERT_TRUE(hub->pausedGame());
    // A reload would raise the generation, so an equal number after the preparation shows that the
    // running game was kept.
    const std::uint64_t generation = testsupport::runTask(session->cartridgeIdentity()).generation;

    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    ASSERT_TRUE(hub->admission());
    EXPECT_EQ(hub->admission()->head, head);
    EXPECT_EQ(hub->admission()->selection, game);
    EXPECT_EQ(testsupport::runTask(session->cartridgeIdentity()).generation, generation) << "not reloaded";
    // The stored save keeps its digest too, so neither the game nor the device's copy was
    // rewritten.
    EXPECT_EQ(store->load(rom())->image.digest(), stored->digest());
    EXPECT_FALSE(hub->pausedGame());
    EXPECT_EQ(hub->managedReadySelection(), game);
    EXPECT_EQ(statuses.back(), "Server save synchronized");
    EXPECT_EQ(services->gameConnectionState(), Sync::online);

    // Admitted and connected: a repeated preparation answers at once without reconciling again.
    const std::size_t shown = statuses.size();
    // The status count stays the same, since a second reconciliation would have shown its progress
    // lines again.
    EXPECT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_EQ(statuses.size(), shown);
}

TEST_F(SaveHubPlaybackTest, AResumedSessionOfAnotherAccountThanTheJoinedOneFailsAndIsRetriedLater)
{
    prylsavecoordinator::SaveTradeCoordinatorPorts joined = playbackPorts();
    // The head set as admission belongs to the fixture's account, so resuming finds a session that
    // does not match the joined one.
    joined.joinedAuthorityAccount = "another-account";
    hub = makeHub(joined);
    // A hub made anew has no status callback, so it is set again before the hub is used.
    hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
    hub->setAdmission(admitted(head));
    testsupport::runTask(hub->suspendForBackground());
    ASSERT_TRUE(hub->pausedGame());

    EXPECT_FALSE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_FALSE(hub->admission());
    EXPECT_EQ(hub->syncRetryFailures(), 1);
    // The first failure puts the next attempt at 5 past the fixture's present time. With the time
    // standing still, the retry is planned but not yet due.
    EXPECT_EQ(hub->syncRetryAt(), now + 5);
    EXPECT_FALSE(hub->automaticRetryDue());
    EXPECT_EQ(statuses.back(), "Server synchronization pending · reconnecting…");
    // The campaign's status names the account before the paused game reconnects presence.
    EXPECT_EQ(services->gameConnectionState(), Sync::connecting);
}

TEST_F(SaveHubPlaybackTest, AnUploadTheServiceNeverReceivedIsSentAgainBeforePlay)
{
    // The journal holds an upload based on the service's current head, so it can still be sent as
    // it stands.
    journalUpload(head, image(6));
    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    EXPECT_NE(
        std::ranges::find(statuses, "Recovering the completed save from this computer…"), statuses.end());
    ASSERT_TRUE(hub->admission());
    // The resent upload moves the head by exactly one revision and brings the counter 6 that goes
    // with image 6. The retained save is then gone, because the service has it.
    EXPECT_EQ(hub->admission()->head.revision, head.revision + 1);
    EXPECT_EQ(hub->admission()->head.counter, 6u);
    EXPECT_FALSE(hub->retainedOrdinarySave());
    EXPECT_EQ(store->load(rom())->image.bytes(), image(6)) << "the game plays on the service's new head";
    EXPECT_EQ(statuses.back(), "Server save synchronized");
}

// An upload the service never received whose base another device's save moved past: the game starts online
// on the service's save, the upload set aside as a file of its own and handed over once; a later start hands
// it over again until the player saw its word, and then finds nothing left of it.
TEST_F(SaveHubPlaybackTest, AnUploadAnotherDeviceOvertookIsSetAsideAndTheGamePlaysOnTheServicesSave)
{
    using pryltrade::ServiceSaveReply;
    // Journals image 6 on the present head before the other device's save moves that head.
    journalUpload(head, image(6));
    // Opens a service session on the same head for the other device. A reply of another kind makes
    // std::get throw, which ends the test here instead of going on with a wrong set-up.
    const auto begun = std::get<ServiceSaveReply::Session>(
        testsupport::runTask(hub->requestSave({ pryltrade::ServiceSaveAction::Begin { head } })).state);
    // This save has the same base as the journaled one but comes from a device and session
    // identifier of its own, with image 7 and counter 7. Once it is accepted, image 6 rests on a
    // head that is no longer current.
    const pryltrade::ServiceSaveIntent elsewhere(head, std::string(32, 'a'), image(7),
        pryltrade::ServiceSaveProvenance::make(
            QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'c'), 7));
    const auto moved = std::get<ServiceSaveReply::Accepted>(
        testsupport::runTask(hub->requestSave(elsewhere.uploadAction(begun.sessionID))).state)
                           .receipt;

    ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
    ASSERT_TRUE(hub->admission());
    EXPECT_EQ(hub->admission()->head, moved);
    EXPECT_EQ(store->load(rom())->image.bytes(), image(7)) << "the game plays on the service's save";
    EXPECT_FALSE(hub->retainedOrdinarySave());
    EXPECT_EQ(statuses.back(), "Server save synchronized");
    // Taking the list empties it for this hub, but the file and its untold state stay on the
    // device for the next hub.
    const std::vector<prylsavecoordinator::SetAsideSave> told = hub->takeSetAsideSaves();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, prylsavecoordinator::SetAsideReason::overtaken);
    EXPECT_EQ(told[0].file.parent_path(), support.path() / "Tellurim" / "SetAsideSaves");
    // Reads the file in binary, since the player's bytes must be kept exactly as they were
    // journaled.
    std::ifstream kept(told[0].file, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), image(6));
    EXPECT_TRUE(hub->takeSetAsideSaves().empty()) << "handed over once";

    const auto startAgain = [&] {
        // A new hub over the same directory stands for a new game start: it knows only what was
        // left on the device.
        hub = makeHub(playbackPorts());
        hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
        ASSERT_TRUE(testsupport::runTask(hub->prepareForPlayback()));
        EXPECT_EQ(hub->admission()->head, moved);
    };
    // An ASSERT inside the lambda leaves only the lambda, so this wrapper is needed to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_EQ(hub->takeSetAsideSaves(), told) << "its word was never seen";
    // Only this call marks the save as told. Taking the list does not, so a process that ends
    // before the message is seen shows it again.
    hub->setAsideSaveTold(told[0].file);
    ASSERT_NO_FATAL_FAILURE(startAgain());
    EXPECT_TRUE(hub->takeSetAsideSaves().empty()) << "told again at a later start";
    // None of the three starts tried to send the overtaken upload, which is where this case parts
    // from an upload whose base is still the head.
    EXPECT_EQ(std::ranges::count(statuses, "Recovering the completed save from this computer…"), 0);
}

// What a game start answers and shows without the service.
struct OfflineStart {
    const char* name;
    platform::NetworkPathStatus path;
    bool sceneActive;
    prylservices::QuorServices::SavePolicy policy;
    // The account of a joined character, or empty when none is joined. With one set, an offline
    // start is refused, since its save has to come from the service first.
    std::optional<std::string> joined;
    bool plays;
    std::vector<std::string> shown;
};

TEST_F(SaveHubPlaybackTest, WithoutTheServiceAGameStartsOnlyWhenItsSavesMayStayOnThePhone)
{
    // The first two rows differ only in the joined account, which turns the answer from true to
    // false. The third has a network path but no active scene, and it shows no line at all.
    const std::vector<OfflineStart> table {
        { "offline", Path::unsatisfied, true, Policy::offline, std::nullopt, true,
            { "Offline · saves stay on this computer" } },
        { "offline with a joined character not started here", Path::unsatisfied, true, Policy::offline,
            "an-account", false, { "Reconnect to join this profile’s saved adventure." } },
        { "in the background", Path::satisfied, false, Policy::suspended, std::nullopt, false, {} },
    };
    for (const OfflineStart& row : table) {
        SCOPED_TRACE(row.name);
        prylsavecoordinator::SaveTradeCoordinatorPorts made = playbackPorts();
        made.joinedAuthorityAccount = row.joined;
        hub = makeHub(made);
        statuses.clear();
        hub->onStatus = [this](const std::string& status) { statuses.push_back(status); };
        services->setSceneActive(row.sceneActive);
        reach(row.path, row.policy);
        EXPECT_EQ(testsupport::runTask(hub->prepareForPlayback()), row.plays);
        EXPECT_EQ(statuses, row.shown);
        // Being offline or in the background does not count as a failed synchronization, so no
        // retry delay builds up.
        EXPECT_EQ(hub->syncRetryFailures(), 0);
    }
}

// The connection state and status line each reconciliation state shows, with presence connected.
struct PublishedState {
    const char* name;
    SaveReconciliation::State state;
    Sync::Case shown;
    // Empty means that no line is shown, as for idle, which still changes the connection state.
    std::optional<std::string> status;
};

TEST_F(SaveHubPlaybackTest, EachReconciliationStateReachesThePlayerAsItsStatus)
{
    using State = SaveReconciliation::State;
    const std::vector<PublishedState> table {
        { "ready", { State::Ready { admitted(head) } }, Sync::online, "Server save synchronized" },
        { "trade recovery", { State::TradeRecovery {} }, Sync::saveSyncRequired,
            "Finishing saved trade recovery…" },
        { "held", { State::Held { "The server save could not be checked." } }, Sync::saveSyncRequired,
            "The server save could not be checked." },
        { "idle", { State::Idle {} }, Sync::saveSyncRequired, std::nullopt },
        { "inspecting", { State::Inspecting {} }, Sync::syncing, "Synchronizing server save…" },
        { "downloading", { State::Downloading {} }, Sync::syncing, "Synchronizing server save…" },
        { "restoring", { State::Restoring {} }, Sync::syncing, "Synchronizing server save…" },
        { "connecting", { State::Connecting {} }, Sync::syncing, "Synchronizing server save…" },
        { "beginning", { State::Beginning {} }, Sync::syncing, "Synchronizing server save…" },
    };
    services->setSaveSessionActive(true);
    services->presence()->setGame(rom(), game.generation);
    // Presence must be connected first, so that the differences between the rows come from the
    // reconciliation state alone.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return services->presence()->snapshot().status == prylservices::PresenceStatus::connected; }));
    for (const PublishedState& row : table) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the comparison below covers exactly the lines that one state
        // produced.
        statuses.clear();
        // Feeds the state in directly, without a service or a game run behind it, so states that
        // pass quickly in a real run can be checked one at a time.
        hub->changed(row.state);
        EXPECT_EQ(services->gameConnectionState(), row.shown);
        EXPECT_EQ(statuses, row.status ? std::vector { *row.status } : std::vector<std::string> {});
    }
    // Without a status sink the connection state still follows.
    hub->onStatus = nullptr;
    // The hub has to accept a missing callback, since the connection state is published apart from
    // the status line.
    hub->changed({ State::Inspecting {} });
    EXPECT_EQ(services->gameConnectionState(), Sync::syncing);
}

} // namespace
} // namespace savehubtests
