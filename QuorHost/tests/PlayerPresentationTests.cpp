/*
 * Checks what the player model shows and announces: extended view requests, the chat, read-aloud
 * and its notices, a reloaded cartridge and the proof of saved games. A case is set up through the
 * model or the fixture's record of its companions, and the outcome is read from the model, the
 * session, that record or the call log. Requests that settle later are polled with waitUntil,
 * while runTask finishes a step before the next line looks at it.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using prylcore::ExtendedViewSides;
using testsupport::runTask;
using Calls = std::vector<std::string>;

class PlayerPresentationTest : public PlayerFixture { };

TEST_F(PlayerPresentationTest, OnlyTheLastOfAQuickRunOfExtendedViewRequestsIsAppliedAndOffIsImmediate)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    const ExtendedViewSides first(16, 16, 0, 0);
    const ExtendedViewSides second(32, 32, 8, 8);
    const ExtendedViewSides third(48, 48, 16, 16);
    // Collects each differing view that polling sees. A list that starts with off and ends with
    // third, with nothing between, shows that the first two requests were replaced before they
    // took effect.
    std::vector<ExtendedViewSides> applied;
    const auto appliedAfterSettling = [&](ExtendedViewSides wanted) {
        return testsupport::waitUntil([&] {
            const ExtendedViewSides now = player->session().extendedView();
            if (applied.empty() || applied.back() != now)
                applied.push_back(now);
            return now == wanted;
        });
    };

    player->requestExtendedView(first);
    player->requestExtendedView(second);
    player->requestExtendedView(third);
    EXPECT_EQ(player->session().extendedView(), ExtendedViewSides::off)
        << "growing waits for the requests to settle";
    ASSERT_TRUE(appliedAfterSettling(third));
    EXPECT_EQ(applied, (std::vector<ExtendedViewSides> { ExtendedViewSides::off, third }));

    player->requestExtendedView(second);
    // Off skips the settling time and also cancels the pending second request, which would
    // otherwise surface in the list collected next.
    player->requestExtendedView(ExtendedViewSides::off);
    EXPECT_EQ(player->session().extendedView(), ExtendedViewSides::off) << "off applies at once";
    applied.clear();
    player->requestExtendedView(first);
    ASSERT_TRUE(appliedAfterSettling(first));
    EXPECT_EQ(applied, (std::vector<ExtendedViewSides> { ExtendedViewSides::off, first }))
        << "the request cancelled by off never reaches the game";
}

TEST_F(PlayerPresentationTest, OpeningTheMenuClosesTheChatAndTheSameStateTwiceChangesNothing)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    player->chat().receive({ prylservices::PresenceContext { 1, std::string(40, 'c'), "me", 1 },
        prylservices::PresenceChatCapabilities { true, true, 280, 2 }, {}, std::nullopt, false });
    player->setChatExpanded(true);
    ASSERT_TRUE(player->chatExpanded());

    runTask(player->setMenuPresented(true));
    EXPECT_FALSE(player->chatExpanded());
    const auto lifecycle = player->lifecycleGeneration();
    runTask(player->setMenuPresented(true));
    // The importer was never presented, so closing it is an unchanged state like the repeated menu
    // opening.
    runTask(player->setImporterPresented(false));
    EXPECT_EQ(player->lifecycleGeneration(), lifecycle) << "no reconciliation for an unchanged state";
}

TEST_F(PlayerPresentationTest, ReadAloudSwitchedOnWhileTheGameIsHeldStaysStopped)
{
    struct Case {
        const char* name;
        bool menu;
        bool stops;
    };
    for (const Case& test : { Case { "menu open", true, true }, Case { "playing", false, false } }) {
        auto player = makePlayer();
        openTestCartridge(*player);
        runTask(player->setMenuPresented(test.menu));
        const std::size_t mark = log->size();
        player->setReadAloudEnabled(true);
        // With the menu open the log gains one readAloud.stop, so switching on does not make a
        // held game speak; while the game plays nothing is logged. The setting itself is kept in
        // both cases.
        EXPECT_EQ(callsSince(mark), test.stops ? Calls { "readAloud.stop" } : Calls {}) << test.name;
        EXPECT_TRUE(player->readAloudEnabled()) << test.name;
    }
}

TEST_F(PlayerPresentationTest, ReadingTheScreenNowClosesTheMenuAndReadsOnceTheGamePlays)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    runTask(player->setMenuPresented(true));
    const std::size_t mark = log->size();
    runTask(player->readScreenNow());
    EXPECT_FALSE(player->menuPresented());
    // The read has to be the last call, after the companions have resumed, and not merely
    // somewhere in the log.
    EXPECT_EQ(callsSince(mark).back(), "readAloud.readCurrentScreen");

    runTask(player->returnToLibrary());
    const std::size_t held = log->size();
    runTask(player->readScreenNow());
    for (const auto& call : callsSince(held))
        EXPECT_NE(call, "readAloud.readCurrentScreen") << "nothing is read while the game is held";
}

// "Read Screen Now" tells when there is nothing to hear: nothing on the screen, no audio device, or a
// game that does not play; a screen that was spoken needs no notice.
TEST_F(PlayerPresentationTest, ReadingTheScreenNowSaysWhenNothingCanBeHeard)
{
    struct Case {
        const char* name;
        ScreenReadingOutcome outcome;
        const char* notice;
    };
    auto player = makePlayer();
    openTestCartridge(*player);
    for (const Case& read : {
             Case { "nothing on the screen", ScreenReadingOutcome::nothingToRead,
                 "Nothing to read on this screen." },
             Case { "no audio device", ScreenReadingOutcome::noAudioDevice,
                 "No audio device is available, so nothing can be read aloud." },
             Case { "spoken", ScreenReadingOutcome::spoken, "" },
         }) {
        recorded->screenReadingOutcome = read.outcome;
        // The menu is opened in every round, so each read starts from a held game. The spoken case
        // comes last and expects an empty notice, which shows that the notice of the round before
        // is taken away.
        runTask(player->setMenuPresented(true));
        runTask(player->readScreenNow());
        EXPECT_EQ(player->readingNotice().toStdString(), read.notice) << read.name;
    }
    player->dismissReadingNotice();
    runTask(player->returnToLibrary());
    // The recorded outcome is still spoken here, so the notice comes from the held game and not
    // from the reading.
    runTask(player->readScreenNow());
    EXPECT_EQ(player->readingNotice().toStdString(), "Nothing was read: the game is not playing right now.");
    player->dismissReadingNotice();
    EXPECT_EQ(player->readingNotice(), "");
}

TEST_F(PlayerPresentationTest, ACartridgeTheSessionLostIsLoadedAgainAndPresentedAfresh)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(tickUntilFrame(*player));
    // Unloaded behind the model's back, so the reconciliation below has to notice the loss. The
    // mark is taken afterwards to count only its calls.
    runTask(player->session().unload());
    const std::size_t mark = log->size();

    runTask(player->reconcilePlayback());

    const Calls calls = callsSince(mark);
    const Calls binding { "readAloud.unload", "worldOverlay.unload", "worldPresence.unload", "readAloud.load",
        "worldPresence.load", "worldOverlay.load" };
    // The search wants the six calls as one unbroken run and allows others around it. Unloading
    // takes the overlay before presence, loading the reverse.
    EXPECT_NE(std::search(calls.begin(), calls.end(), binding.begin(), binding.end()), calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_FALSE(player->busy());
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(tickUntilFrame(*player)) << "the reloaded game shows its picture again";
}

TEST_F(PlayerPresentationTest, TheSavedGameIsProvedAtOpeningAndAfterEveryStoredSave)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // The first proof is awaited before Start is pressed, so that the second one can be laid to
    // the stored save.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return recorded->provenLineages.size() == 1; }, std::chrono::minutes(2)));
    ASSERT_TRUE(pressStartUntilBatterySave(*player));
    player->tick();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return recorded->provenLineages.size() == 2; }, std::chrono::minutes(2)));
    // The test cartridge has no save profile: its saves prove no saved game.
    EXPECT_EQ(recorded->provenLineages, (std::vector<std::string> { "none", "none" }));
}

} // namespace
} // namespace quorhost::testing
