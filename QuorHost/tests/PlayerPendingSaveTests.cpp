// Storing the saves the running game completes: committed on the device, admitted by the save hub and
// acknowledged to the session, with the status texts, and the synchronisation retry that resumes a game
// held for the service.

#include "QuorHost/tests/FakeDisplayView.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Put up by a test itself to see whether a commit clears it; of the outcomes tried, only an
// accepted save does.
const QString reminder = QStringLiteral("Save your new game using the game’s SAVE menu before leaving.");
// Comes before the reason of a failed commit, and its trailing space separates the two.
const QString retryPrefix
    = QStringLiteral("Keep this game open. Choose Menu → Return to Game to retry saving. ");

// Gives each test a player whose session holds one completed save that nothing has begun to
// commit. The test then scripts the hub through `saveHub` and starts the commit itself with a
// tick, by leaving or from the menu.
class PlayerPendingSaveTest : public PlayerFixture {
protected:
    // Online, the credential is stored before the model is built, and the account's profile is
    // awaited so that the cartridge opens under the online policy. The hub's address is taken
    // before the move, which empties `hub`.
    std::unique_ptr<PlayerModel> makeSavingPlayer(bool online)
    {
        if (online)
            storeServiceCredential();
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        auto player = makePlayer(std::nullopt, std::move(hub));
        if (online) {
            network(platform::NetworkPathStatus::satisfied);
            EXPECT_TRUE(waitUntil([&] { return player->services()->account()->profile().has_value(); }));
        }
        return player;
    }

    // Opens the test cartridge and presses Start, whose game then writes its battery save.
    std::unique_ptr<PlayerModel> playerWithPendingSave(bool online)
    {
        auto player = makeSavingPlayer(online);
        openTestCartridge(*player);
        // Has to come before Start is pressed: with the fallback clock still running, the model
        // could commit the save before the test has set up the hub.
        takeTheDisplayClock(*player);
        pending = pressStartUntilBatterySave(*player);
        // A function that returns a value cannot use ASSERT, so each test asserts `pending` again
        // before it reads it.
        EXPECT_TRUE(pending);
        EXPECT_EQ(player->services()->savePolicy() == prylservices::QuorServices::SavePolicy::online, online);
        return player;
    }

    // A view's frame link owns the clock from here, so the model's own fallback clock stands still and only
    // the test's ticks hand a waiting save on: each case sets the hub up before its commit starts.
    void takeTheDisplayClock(PlayerModel& player)
    {
        // A failed ASSERT leaves only this helper, not the test. The callback is run once by hand
        // as a display frame would, after which the fallback clock must stand still.
        ASSERT_TRUE(tickUntilFrame(player));
        player.displayFrames().attach(&view);
        ASSERT_TRUE(view.callback);
        view.callback(0);
        ASSERT_FALSE(player.fallbackClockRunning());
    }

    // The display tick hands the waiting save on; waits until its commit ended.
    static void storeThroughTick(PlayerModel& player)
    {
        // The commit has to show as running as soon as tick() returns; otherwise the wait below
        // would end at once without having waited for anything.
        player.tick();
        EXPECT_TRUE(player.saving()) << "the tick started a commit";
        EXPECT_TRUE(waitUntil([&] { return !player.saving(); }));
    }

    // Every player of a test without a character uses this folder, so tests that loop over cases
    // empty it between them.
    std::filesystem::path savesFolder() const
    {
        return supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves";
    }

    std::optional<prylruntime::LoadedBatterySave> storedBatterySave() const
    {
        return prylruntime::BatterySaveStore(savesFolder()).load(testCartridgeROMID());
    }

    // Attached by address. As a member of the fixture it outlives the players, which are local to
    // the test bodies.
    FakeDisplayView view;
    // Not owned: the player holds the hub, and the pointer is valid only while the player made
    // last is alive.
    ScriptedSaveHub* saveHub = nullptr;
    // The save as the session completed it, kept to compare with what the hub and the disk
    // receive. Each playerWithPendingSave() replaces it.
    std::optional<prylruntime::CompletedBatterySave> pending;
};

TEST_F(PlayerPendingSaveTest, AWaitingBatterySaveIsCommittedAdmittedAndAcknowledgedWithTheHubsOutcome)
{
    struct Case {
        const char* name;
        SaveAdmission admission;
        QString status;
        bool reminderCleared;
    };
    for (const Case& test : {
             Case { "kept on the device", SaveAdmission::offline, "Saved on this computer", false },
             // The hub reports its own texts for the others.
             Case { "a new campaign's first save", SaveAdmission::newCampaign, "Saving on this computer…",
                 false },
             Case { "admitted online", SaveAdmission::accepted, "Saving on this computer…", true },
             Case { "held by the hub", SaveAdmission::held, "Saving on this computer…", false },
         }) {
        SCOPED_TRACE(test.name);
        auto player = playerWithPendingSave(false);
        ASSERT_TRUE(pending);
        saveHub->admission = test.admission;
        player->setMessage(reminder);
        // Opening the game and playing up to the save may call the hub too, so the log is read
        // only from here on.
        const std::size_t mark = log->size();

        storeThroughTick(*player);

        const auto stored = storedBatterySave();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->image.digest(), pending->image.digest());
        EXPECT_FALSE(player->session().pendingBatterySave()) << "the session was told the save is stored";
        ASSERT_EQ(saveHub->admitted.size(), 1u);
        EXPECT_EQ(saveHub->admitted.front().image.digest(), pending->image.digest());
        // Each entry pairs the digest of the new save with that of the save already on the device.
        EXPECT_EQ(saveHub->prepared,
            (std::vector<std::pair<std::string, std::optional<std::string>>> {
                { pending->image.digest(), std::nullopt } }))
            << "prepared before the commit, with no earlier save on the device";
        // The whole list is compared, so a repeated admission or any further hub call would fail
        // as well.
        EXPECT_EQ(callsSince(mark),
            (std::vector<std::string> { "saveHub.prepareBatteryCommit", "saveHub.admitBattery" }))
            << "stored in the display tick's own pace, never while playing";
        EXPECT_EQ(player->saveStatus(), test.status);
        EXPECT_EQ(player->message(), test.reminderCleared ? QString() : reminder);
        EXPECT_TRUE(player->wantsPlayback());
        // The end of the commit does not yet mean that the game runs again, so the resumption is
        // waited for.
        EXPECT_TRUE(waitUntil([&] { return !player->paused(); })) << "offline the game plays on";
        // A save left here would be found by the next case's player, and the missing earlier
        // digest expected above would no longer be missing.
        std::filesystem::remove_all(savesFolder());
    }
}

TEST_F(PlayerPendingSaveTest, AFailedCommitStopsTheGameKeepsTheSaveWaitingAndSaysHowToRetry)
{
    // `breakIt` makes one step fail, and `storedOnDevice` tells whether that step comes after the
    // save is written: a refusal by the hub stops the commit before the write, a failed admission
    // leaves the file in place.
    struct Case {
        const char* name;
        std::function<void(ScriptedSaveHub&)> breakIt;
        std::string reason;
        bool storedOnDevice;
    };
    for (const Case& test : {
             Case { "the hub refuses the commit",
                 [](ScriptedSaveHub& hub) { hub.commitRefusal = "Campaign changed."; }, "Campaign changed.",
                 false },
             Case { "the admission fails after the commit",
                 [](ScriptedSaveHub& hub) {
                     hub.admissionFailure = std::make_exception_ptr(std::runtime_error("Upload refused."));
                 },
                 "Upload refused.", true },
             // The cause, in the hub's words, goes to the log.
             Case { "the online session ended before the upload was journaled",
                 [](ScriptedSaveHub& hub) {
                     // For this error the player shows a fixed text, unlike the runtime_error
                     // above, whose own words appear in the message.
                     hub.admissionFailure
                         = std::make_exception_ptr(prylsavecoordinator::SaveReconciliationError(
                             prylsavecoordinator::SaveReconciliationError::Case::retired));
                 },
                 "The connection to the server ended before this save reached it; the save is kept on this "
                 "computer.",
                 true },
         }) {
        SCOPED_TRACE(test.name);
        auto player = playerWithPendingSave(false);
        ASSERT_TRUE(pending);
        test.breakIt(*saveHub);

        storeThroughTick(*player);

        EXPECT_EQ(player->saveStatus(), "Save not stored yet");
        EXPECT_EQ(player->message(), retryPrefix + QString::fromStdString(test.reason));
        EXPECT_FALSE(player->wantsPlayback());
        EXPECT_TRUE(player->paused());
        EXPECT_FALSE(player->acceptsInput());
        // The session lets go of the save only after the admission, so it still waits even where
        // the file is already on the disk.
        ASSERT_TRUE(player->session().pendingBatterySave()) << "the save waits for the next attempt";
        EXPECT_EQ(player->session().pendingBatterySave()->image.digest(), pending->image.digest());
        EXPECT_EQ(storedBatterySave().has_value(), test.storedOnDevice);
        // The same tick started a commit in storeThroughTick(); after a failure it must not, or
        // the game would retry on every frame.
        player->tick();
        EXPECT_FALSE(player->saving()) << "no new attempt until the player returns to the game";

        // Menu → Return to Game stores it, and the game plays on.
        saveHub->commitRefusal.reset();
        saveHub->admissionFailure = nullptr;
        // Both scripted failures are cleared first, so this attempt can succeed whichever step
        // failed. In the last two cases it meets a save already stored by the failed attempt.
        runTask(player->resumeFromMenu());
        EXPECT_TRUE(waitUntil([&] { return !player->paused() && player->acceptsInput(); }))
            << "the game does not play on";
        EXPECT_FALSE(player->session().pendingBatterySave()) << "the save still waits";
        EXPECT_EQ(player->saveStatus(), "Saved on this computer");
        std::filesystem::remove_all(savesFolder());
    }
}

TEST_F(PlayerPendingSaveTest, LeavingStoresTheWaitingSaveFirst)
{
    for (const bool quitting : { false, true }) {
        SCOPED_TRACE(quitting ? "quitting" : "returning to the library");
        auto player = playerWithPendingSave(false);
        ASSERT_TRUE(pending);
        // Only the chosen call is made; both store the waiting save without a tick having started
        // a commit.
        runTask(quitting ? player->prepareToQuit() : player->returnToLibrary());

        EXPECT_TRUE(quitting ? player->readyToQuit() : player->showingLibrary());
        ASSERT_FALSE(saveHub->admitted.empty());
        // Compares the whole image here, not just its digest.
        EXPECT_EQ(saveHub->admitted.back().image, pending->image);
        const auto stored = storedBatterySave();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->image, pending->image);
        EXPECT_FALSE(player->session().pendingBatterySave());
        // The player goes before its files, so nothing it still does can touch the folder while it
        // is removed.
        player.reset();
        std::filesystem::remove_all(savesFolder());
    }
}

TEST_F(PlayerPendingSaveTest, ASecondCallerWaitsForTheRunningCommitAndSharesItsResult)
{
    auto player = playerWithPendingSave(false);
    ASSERT_TRUE(pending);
    // The admission hangs on this promise until finish(), which keeps the commit open for as long
    // as the test needs.
    saveHub->admissionGate = std::make_shared<QPromise<void>>();
    saveHub->admissionGate->start();
    saveHub->admission = SaveAdmission::held;
    player->tick();
    // Once the hub has recorded the save, the commit is known to stand at the gate, so the leave
    // below meets a running commit.
    ASSERT_TRUE(waitUntil([&] { return !saveHub->admitted.empty(); }));

    // Leaving joins the commit the tick started; the hub held the save, so the game is kept open.
    bool left = false;
    // The coroutine reaches `player` and `left` through the lambda object, so the lambda is a
    // named local that lives until the task has ended.
    const auto leave = [&]() -> QCoro::Task<> {
        co_await player->returnToLibrary();
        left = true;
    };
    auto leaving = leave();
    // Gives the leave a chance to finish too early, which the next line would show.
    QCoreApplication::processEvents();
    EXPECT_FALSE(left);
    saveHub->admissionGate->finish();
    ASSERT_TRUE(waitUntil([&] { return left; }));

    // A second commit of its own would have brought the hub the same save again and made this 2.
    EXPECT_EQ(saveHub->admitted.size(), 1u) << "one commit for both callers";
    EXPECT_FALSE(player->showingLibrary()) << "the held save refused the leave";
    EXPECT_TRUE(player->saveExitNotice());
}

// Closes the gate to look at the player in the middle of an online commit: the game is paused and
// takes no input until the hub has admitted the save.
TEST_F(PlayerPendingSaveTest, OnlineTheGameStandsStillDuringTheCommitAndPlaysOnOnceAdmitted)
{
    auto player = playerWithPendingSave(true);
    ASSERT_TRUE(pending);
    saveHub->admission = SaveAdmission::accepted;
    saveHub->admissionGate = std::make_shared<QPromise<void>>();
    saveHub->admissionGate->start();
    player->tick();
    ASSERT_TRUE(waitUntil([&] { return !saveHub->admitted.empty(); }));
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->saveAdmissionAllowed());
    EXPECT_FALSE(player->acceptsInput());

    saveHub->admissionGate->finish();
    EXPECT_TRUE(waitUntil([&] { return !player->saving() && !player->paused(); }));
    EXPECT_TRUE(player->acceptsInput());
}

TEST_F(PlayerPendingSaveTest, AGameHeldForTheServiceResumesOnlyOnceTheHubsRetryIsDue)
{
    struct Case {
        const char* name;
        bool menuOpen;
    };
    for (const Case& test : { Case { "nothing over the game", false }, Case { "the menu is open", true } }) {
        SCOPED_TRACE(test.name);
        auto rounds = std::make_unique<ScriptedMeeting>();
        ScriptedMeeting& monitor = *rounds;
        // Handed over before the player is built. The move passes on ownership but leaves the
        // object where it is, so `monitor` stays valid.
        meeting = std::move(rounds);
        auto player = playerWithPendingSave(true);
        ASSERT_TRUE(pending);
        saveHub->admission = SaveAdmission::held;
        storeThroughTick(*player);
        if (test.menuOpen)
            runTask(player->setMenuPresented(true));
        // Paused while playback is still wanted is what sets a held game apart from a failed
        // commit, which clears the wish to play.
        ASSERT_TRUE(player->paused());
        ASSERT_TRUE(player->wantsPlayback());

        // The trade monitor asks every second; the game stays held while the retry is not due.
        const int asked = saveHub->retryQueries;
        if (!test.menuOpen) {
            // Two further queries, because the second shows that the answer to the first was dealt
            // with and did not resume the game.
            ASSERT_TRUE(waitUntil([&] { return saveHub->retryQueries >= asked + 2; }));
            EXPECT_TRUE(player->paused());
        }
        // Set in both cases, so that with the menu open it is the menu alone that holds the game
        // back.
        saveHub->retryDue = true;
        if (!test.menuOpen) {
            EXPECT_TRUE(waitUntil([&] { return !player->paused(); }));
            EXPECT_TRUE(player->acceptsInput());
        } else {
            // Two monitor rounds pass with the menu open and nothing is asked or resumed.
            const int rounds = monitor.rounds;
            // The monitor's rounds are counted because the hub's query count must not move here
            // and could not show that time has passed.
            ASSERT_TRUE(waitUntil([&] { return monitor.rounds >= rounds + 2; }));
            EXPECT_TRUE(player->paused());
            // `asked` was read after the menu opened, so equality means that not a single query
            // was made since.
            EXPECT_EQ(saveHub->retryQueries, asked);
        }
        std::filesystem::remove_all(savesFolder());
    }
}

} // namespace
} // namespace quorhost::testing
