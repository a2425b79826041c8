// The meeting menu the save hub's trade side opens by itself for trades and exchanges other players send,
// closing it from each page, what a finished trade shows, the move question on the trade page, the trade
// monitor's round, the trade preparation gate and its presentation, and trades with other regions' players.

#include "QuorHost/screens/PrylMenuSlot.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/PlayerWindow.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/TradeModelFixture.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylServices/social/QuorSocialExchangeModel.hpp"

#include <QCoro/QCoroFuture>
#include <QQuickItem>
#include <QTimer>

#include <atomic>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using Calls = std::vector<std::string>;

// Has `window` draw `frames` frames, each asked for once the one before reached the screen, so that the last
// was taken after this call; then hands the main thread what the window said of them.
void drawFrames(QQuickWindow& window, int frames)
{
    // The render thread may still swap a frame as the count goes.
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    const auto counting = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [swapped] { ++*swapped; }, Qt::DirectConnection);
    for (int frame = 0; frame < frames; ++frame) {
        const int seen = *swapped;
        window.update();
        ASSERT_TRUE(waitUntil([&] { return *swapped > seen; })) << "the window drew no frame";
    }
    QObject::disconnect(counting);
    QCoreApplication::sendPostedEvents();
}

class PlayerMeetingTest : public PlayerFixture {
protected:
    // A model playing the test cartridge online for "player-1", its presence connected, and the hub's trade
    // side admitting that session.
    std::unique_ptr<PlayerModel> makeOnlinePlayer()
    {
        auto scripted = std::make_unique<ScriptedMeeting>();
        trades = scripted.get();
        meeting = std::move(scripted);
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        storeServiceCredential();
        presenceROMs = { testCartridgeROMID() };
        auto player = makePlayer(std::nullopt, std::move(hub));
        network(platform::NetworkPathStatus::satisfied);
        openTestCartridge(*player);
        const auto& services = *player->services();
        EXPECT_TRUE(waitUntil(
            [&] { return services.savePolicy() == prylservices::QuorServices::SavePolicy::online; }));
        services.presence()->setGame(testCartridgeROMID(), 7);
        player->services()->setWorldPlaybackActive(true);
        EXPECT_TRUE(waitUntil([&] { return presenceSession && presenceSession->context; }));
        if (presenceSession)
            presenceSession->report(prylservices::PresenceStatus::connected, presenceSession->context);
        const auto presence = services.presence()->context();
        if (!presence)
            return player;
        trades->admission = prylsavecoordinator::ReconciledSaveSession {
            { player->ownedCartridge()->token, testCartridgeROMID(), presence->emulationGeneration },
            { services.account()->credentialRevision(), "player-1", "https://play.example.org", "" }, {},
            "session-1", *presence
        };
        return player;
    }

    // An online player whose chat connected: the service's first snapshot, with no lines yet.
    std::unique_ptr<PlayerModel> makeChattingPlayer()
    {
        auto player = makeOnlinePlayer();
        if (trades->admission)
            player->chat().receive(
                prylservices::PresenceChatSnapshot { player->services()->presence()->context()->session,
                    prylservices::PresenceChatCapabilities { true, true, 280, 2 }, {}, std::nullopt, false });
        return player;
    }

    // The request reaches the model through the port it installed on the hub's trade side.
    static void sendExchange(PlayerModel& player, ScriptedMeeting& meeting)
    {
        runTask(meeting.presentation.incomingExchange("misty", "Misty"));
        EXPECT_TRUE(player.prylInteractionReady());
    }
    static void sendTrade(PlayerModel& player, ScriptedMeeting& meeting)
    {
        meeting.request = MeetingTradeRequest::incoming;
        runTask(meeting.presentation.incomingTrade("misty", "Misty"));
        EXPECT_TRUE(player.prylInteractionReady());
    }

    // The hub's exchange model, whose exchange the service commits and then, delivered, completes; its id.
    std::string completingExchange()
    {
        using prylservices::social::SocialJSON;
        const std::string exchange(32, 'e');
        trades->exchange = prylservices::social::QuorSocialExchangeModel::create();
        trades->exchange->perform
            = [exchange](prylservices::social::ServiceSocialExchangeRequest) -> QCoro::Task<SocialJSON> {
            co_return SocialJSON::object({ { "exchanges",
                SocialJSON::array(
                    { SocialJSON::object({ { "exchange", exchange }, { "stage", "committed" } }) }) } });
        };
        trades->exchange->deliver = [exchange](SocialJSON) -> QCoro::Task<SocialJSON> {
            co_return SocialJSON::object({ { "exchange", exchange }, { "stage", "complete" } });
        };
        return exchange;
    }

    void twoMonitorRounds()
    {
        const int round = trades->rounds;
        ASSERT_TRUE(waitUntil([&] { return trades->rounds >= round + 2; }));
    }

    // The player's screen, drawn in a bare window, shows a frame of what it holds now: what was in sight
    // then is drawn, and the model has learnt so.
    void drawScreen(PlayerModel& player)
    {
        if (!screen) {
            screen = std::make_unique<QQuickWindow>();
            screen->resize(64, 64);
            screen->show();
        }
        player.screenFrames()->watch(screen.get());
        // The first swap seen may be of a frame taken before this call; the second's was taken after it.
        ASSERT_NO_FATAL_FAILURE(drawFrames(*screen, 2));
    }

    // The word over the game comes to be `told` and is drawn; dismissed, it is not told again in two more
    // rounds of the trade monitor.
    void expectToldOnce(PlayerModel& player, const QString& told)
    {
        EXPECT_TRUE(waitUntil([&] { return player.tradeWordLine() == told; }))
            << player.tradeWordLine().toStdString();
        ASSERT_NO_FATAL_FAILURE(drawScreen(player));
        player.dismissTradeWord();
        ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
        EXPECT_TRUE(player.tradeWordLine().isEmpty()) << player.tradeWordLine().toStdString();
    }

    std::vector<std::string> spokenSince(std::size_t mark) const
    {
        std::vector<std::string> spoken;
        for (const auto& call : callsSince(mark))
            if (call.starts_with("readAloud.announceInteraction:"))
                spoken.push_back(call.substr(call.find(':') + 1));
        return spoken;
    }

    ScriptedMeeting* trades = nullptr;
    ScriptedSaveHub* saveHub = nullptr;
    std::unique_ptr<QQuickWindow> screen;
};

TEST_F(PlayerMeetingTest, AnExchangeSentByAnotherPlayerOpensTheMenuOnItsExchangePageOnlyWhenTheGameCanShowIt)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    EXPECT_FALSE(trades->presentation.presentationID()) << "no menu is open";

    runTask(player->setMenuPresented(true));
    runTask(trades->presentation.incomingExchange("misty", "Misty"));
    EXPECT_FALSE(player->prylInteractionOpen()) << "the game menu is shown";
    runTask(player->setMenuPresented(false));

    const auto admission = std::exchange(trades->admission, std::nullopt);
    runTask(trades->presentation.incomingExchange("misty", "Misty"));
    EXPECT_FALSE(player->prylInteractionOpen()) << "no online session is admitted";
    trades->admission = admission;

    const std::size_t mark = log->size();
    sendExchange(*player, *trades);
    const auto& met = player->prylInteraction();
    ASSERT_TRUE(met);
    EXPECT_EQ(met->peerID, "misty");
    EXPECT_EQ(met->name, "Misty");
    EXPECT_FALSE(met->nuzlocke);
    EXPECT_EQ(met->money, std::nullopt);
    EXPECT_EQ(met->presence, admission->presence);
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::social);
    EXPECT_TRUE(player->paused()) << "the game runs on under the exchange";
    EXPECT_TRUE(spokenSince(mark).empty());
    EXPECT_EQ(trades->presentation.presentationID(), met->id);
}

TEST_F(PlayerMeetingTest, ATradeSentByAnotherPlayerOpensTheMenuOnItsTradePageOnlyForAnIncomingRequest)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    struct Case {
        const char* what;
        MeetingTradeRequest request;
        bool nuzlockeRequester;
        bool presented;
    };
    for (const Case& test : {
             Case { "no request", MeetingTradeRequest::none, false, false },
             Case { "the player's own request", MeetingTradeRequest::outgoing, false, false },
             Case { "a requester the roster lists as a nuzlocke player", MeetingTradeRequest::incoming, true,
                 false },
             Case { "an incoming request", MeetingTradeRequest::incoming, false, true },
         }) {
        SCOPED_TRACE(test.what);
        prylservices::PresencePeer requester { "misty", "Misty", testCartridgeROMID(), {},
            test.nuzlockeRequester, std::nullopt };
        presenceSession->peers = { requester };
        trades->request = test.request;
        const std::size_t mark = log->size();
        runTask(trades->presentation.incomingTrade("misty", "Misty"));
        ASSERT_EQ(player->prylInteractionOpen(), test.presented);
        if (!test.presented)
            continue;
        EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
        EXPECT_TRUE(player->prylInteractionReady());
        EXPECT_EQ(spokenSince(mark), Calls { "Misty wants to trade." });
    }
}

TEST_F(PlayerMeetingTest, EachChoiceOfTheMenuShowsItsTextOrStartsItsFlowForTheMetPlayer)
{
    const QString unsupported = QStringLiteral("Trading is not available for this game yet.");
    const QString card = QStringLiteral("Misty · Balance unavailable until the next synchronized save.");
    struct Case {
        const char* option;
        bool canChallenge;
        std::optional<QString> notice;
        Calls spoken;
        Calls meetingCalls;
        Calls challenged;
        bool staysOpen;
    };
    const std::vector<Case> cases {
        // The test cartridge is no game the live trade session trades in.
        { "TRADE", false, unsupported, { unsupported.toStdString() }, {}, {}, true },
        { "GIVE / EXCHANGE", false, std::nullopt, {}, { "openExchange:misty" }, {}, true },
        { "BATTLE", false, QStringLiteral("Battle connection is not available yet."), {}, {}, {}, true },
        { "BATTLE", true, std::nullopt, {}, {}, { "misty" }, true },
        { "CARD", false, card, { card.toStdString() }, {}, {}, true },
        { "EXIT", false, std::nullopt, {}, { "closeExchange", "cancelUnsentTradePreparation" }, {}, false },
        { "NOT AN OPTION", false, std::nullopt, {}, {}, {}, true },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.option) + (test.canChallenge ? " with a challenge" : ""));
        Calls challenged;
        player->setBattleChallengeHandler(test.canChallenge
                ? [&](std::string peerID) { challenged.push_back(peerID); }
                : std::function<void(std::string)>());
        sendExchange(*player, *trades);
        trades->calls.clear();
        const std::size_t mark = log->size();
        player->choosePrylOption(QString::fromUtf8(test.option));
        EXPECT_EQ(player->prylInteractionNotice(), test.notice);
        EXPECT_EQ(spokenSince(mark), test.spoken);
        EXPECT_EQ(trades->calls, test.meetingCalls);
        EXPECT_EQ(challenged, test.challenged);
        EXPECT_EQ(player->prylInteractionOpen(), test.staysOpen);
        if (player->prylInteractionOpen())
            runTask(player->closePrylInteraction());
        ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    }
}

TEST_F(PlayerMeetingTest, ClosingTheExchangePageWaitsForAnExchangeThatCannotBeLeft)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    sendExchange(*player, *trades);
    const auto met = player->prylInteraction();

    trades->failing = { "closeExchange" };
    runTask(player->closePrylInteraction());
    EXPECT_EQ(player->prylInteraction(), met);
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::social);
    EXPECT_EQ(player->prylInteractionNotice(),
        QStringLiteral("Wait for this exchange to finish saving, or retry its saved progress."));
    EXPECT_EQ(trades->calls, Calls { "closeExchange" });

    trades->failing.clear();
    const std::size_t mark = log->size();
    runTask(player->closePrylInteraction());
    EXPECT_FALSE(player->prylInteractionOpen());
    EXPECT_FALSE(player->prylInteractionNotice());
    EXPECT_EQ(trades->calls, (Calls { "closeExchange", "closeExchange", "cancelUnsentTradePreparation" }));
    const auto calls = callsSince(mark);
    EXPECT_EQ(std::ranges::count(calls, "saveHub.retire"), 0) << "nothing of a trade was under way";
    EXPECT_TRUE(waitUntil([&] { return !player->paused(); })) << "the game plays on";
}

TEST_F(
    PlayerMeetingTest, ClosingTheTradePageWithdrawsThePreparationAndEndsTheOnlineSessionWhileATradeIsUnderWay)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedMeeting&, ScriptedSaveHub&)> state;
        Calls meetingCalls;
        bool retired;
    };
    const std::vector<Case> cases {
        { "nothing under way", [](ScriptedMeeting&, ScriptedSaveHub&) {}, { "cancelUnsentTradePreparation" },
            false },
        { "a pending preparation",
            [](ScriptedMeeting&, ScriptedSaveHub& hub) { hub.tradePreparation = true; },
            { "cancelUnsentTradePreparation", "cancelTradePreparation" }, false },
        { "a preparation that cannot be cancelled",
            [](ScriptedMeeting& meeting, ScriptedSaveHub& hub) {
                hub.tradePreparation = true;
                meeting.failing = { "cancelTradePreparation" };
            },
            { "cancelUnsentTradePreparation", "cancelTradePreparation" }, true },
        { "an unsent preparation that cannot be withdrawn",
            [](ScriptedMeeting& meeting, ScriptedSaveHub&) {
                meeting.failing = { "cancelUnsentTradePreparation" };
            },
            { "cancelUnsentTradePreparation" }, true },
        { "a busy trade screen, whose preparation is left to it",
            [](ScriptedMeeting& meeting, ScriptedSaveHub& hub) {
                hub.tradePreparation = true;
                meeting.acting = true;
            },
            { "cancelUnsentTradePreparation" }, true },
        { "a pending preparation while the trade monitor polls",
            [](ScriptedMeeting& meeting, ScriptedSaveHub& hub) {
                hub.tradePreparation = true;
                meeting.busy = true;
            },
            { "cancelUnsentTradePreparation", "cancelTradePreparation" }, false },
        { "the player's own request held",
            [](ScriptedMeeting& meeting, ScriptedSaveHub&) {
                meeting.request = MeetingTradeRequest::outgoing;
            },
            { "cancelUnsentTradePreparation" }, true },
        { "an incoming request, left to answer later",
            [](ScriptedMeeting& meeting, ScriptedSaveHub&) {
                meeting.request = MeetingTradeRequest::incoming;
            },
            { "cancelUnsentTradePreparation" }, false },
        { "an incoming request being answered",
            [](ScriptedMeeting& meeting, ScriptedSaveHub&) {
                meeting.request = MeetingTradeRequest::incoming;
                meeting.acting = true;
            },
            { "cancelUnsentTradePreparation" }, true },
        { "an incoming request, left while the trade monitor polls",
            [](ScriptedMeeting& meeting, ScriptedSaveHub&) {
                meeting.request = MeetingTradeRequest::incoming;
                meeting.busy = true;
            },
            { "cancelUnsentTradePreparation" }, false },
        { "a controlled delivery",
            [](ScriptedMeeting&, ScriptedSaveHub& hub) { hub.controllingGameplay = true; },
            { "cancelUnsentTradePreparation" }, true },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case's request is another.
        trades->requestID = test.what;
        sendTrade(*player, *trades);
        trades->request = MeetingTradeRequest::none;
        trades->calls.clear();
        test.state(*trades, *saveHub);
        const std::size_t mark = log->size();
        runTask(player->closePrylInteraction());
        EXPECT_FALSE(player->prylInteractionOpen());
        EXPECT_EQ(trades->calls, test.meetingCalls);
        const auto calls = callsSince(mark);
        EXPECT_EQ(std::ranges::count(calls, "saveHub.retire") > 0, test.retired);
        trades->failing.clear();
        trades->busy = trades->acting = false;
        saveHub->tradePreparation = saveHub->controllingGameplay = false;
        ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    }
}

// The Game Menu opened and closed over a trade page whose steps drive the game (a controlled delivery)
// leaves the game to them: the hub is not retired, the game stays paused and the page open under the menu.
TEST_F(PlayerMeetingTest, TheGameMenuOverATradePageLeavesTheGameToTheTrade)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    sendTrade(*player, *trades);
    saveHub->controllingGameplay = true;
    const std::size_t mark = log->size();
    runTask(player->setMenuPresented(true));
    EXPECT_TRUE(player->menuPresented());
    runTask(player->setMenuPresented(false));
    EXPECT_FALSE(player->menuPresented());
    EXPECT_TRUE(player->prylInteractionOpen());
    EXPECT_TRUE(player->paused());
    EXPECT_EQ(std::ranges::count(callsSince(mark), "saveHub.retire"), 0)
        << "the trade's steps were abandoned";
    saveHub->controllingGameplay = false;
}

// A receiver who leaves an incoming request plays on in the same session: the request is not offered again
// by itself, a line over the game says how to answer it, and answering opens it again until it ends.
TEST_F(PlayerMeetingTest, AnIncomingRequestLeftWithExitIsOfferedOnlyByTheLineUntilItEnds)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    sendTrade(*player, *trades);
    EXPECT_TRUE(player->leftTradeRequestLine().isEmpty()) << "no line under the open menu";
    const std::size_t mark = log->size();
    runTask(player->closePrylInteraction());
    EXPECT_EQ(std::ranges::count(callsSince(mark), "saveHub.retire"), 0);
    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); })) << "the game plays on";
    EXPECT_EQ(player->leftTradeRequestLine(), QStringLiteral("Misty wants to trade. Click here to answer."));

    // The hub's polls keep finding the request: it is not pushed on the player again.
    runTask(trades->presentation.incomingTrade("misty", "Misty"));
    EXPECT_FALSE(player->prylInteractionOpen());

    // Asked while the game menu is shown, the answer waits for a round of the trade monitor that can show it.
    runTask(player->setMenuPresented(true));
    player->answerLeftTradeRequest();
    EXPECT_FALSE(player->prylInteractionOpen());
    runTask(player->setMenuPresented(false));
    ASSERT_TRUE(waitUntil([&] { return player->prylInteractionReady(); }));
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
    EXPECT_TRUE(player->leftTradeRequestLine().isEmpty());

    // Left again, and then another request of the same player: the new one is offered as any.
    runTask(player->closePrylInteraction());
    EXPECT_FALSE(player->leftTradeRequestLine().isEmpty());
    trades->requestID = "request-2";
    EXPECT_TRUE(player->leftTradeRequestLine().isEmpty()) << "the left request ended";
    runTask(trades->presentation.incomingTrade("misty", "Misty"));
    EXPECT_TRUE(player->prylInteractionOpen());
}

// How the other player ended a trade is told over the game once no meeting menu is open, and not over a
// request left to answer, until the player puts it away.
TEST_F(PlayerMeetingTest, HowTheOtherPlayerEndedATradeIsToldOverTheGameUntilPutAway)
{
    const QString word = QStringLiteral("Misty withdrew the trade request.");
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    sendTrade(*player, *trades);
    trades->presentation.tradeWord(word.toStdString());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "not under the open menu";
    runTask(player->closePrylInteraction());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "the line of the left request comes first";
    // The request ends.
    trades->request = MeetingTradeRequest::none;
    EXPECT_EQ(player->tradeWordLine(), word);
    player->dismissTradeWord();
    EXPECT_TRUE(player->tradeWordLine().isEmpty());
}

// Under a meeting menu over the game the toolbar's Chat takes no click, and looks so; once the menu closed it
// looks as it is again, and its click opens the chat.
TEST_F(PlayerMeetingTest, UnderAMeetingMenuTheToolbarsChatLooksAsItTakesNoClick)
{
    auto player = makeChattingPlayer();
    ASSERT_TRUE(trades->admission);
    QQmlApplicationEngine engine;
    QQuickWindow* window = showPlayerWindow(engine, *player);
    ASSERT_TRUE(window);
    auto* chatButton = window->findChild<QQuickItem*>("game-chat");
    ASSERT_TRUE(chatButton);
    ASSERT_TRUE(waitUntil([&] { return chatButton->isVisible() && chatButton->isEnabled(); }));
    const double shown = chatButton->opacity();

    sendExchange(*player, *trades);
    ASSERT_TRUE(player->prylInteractionOpen());
    EXPECT_TRUE(waitUntil([&] { return !chatButton->isEnabled(); })) << "Chat looks as if it opened";
    EXPECT_LT(chatButton->opacity(), 0.5) << "it looks as the others do";
    keepPicture(window->grabWindow(), "chat-under-the-meeting-menu.png");
    QMetaObject::invokeMethod(chatButton, "clicked");
    EXPECT_FALSE(player->chatExpanded());

    runTask(player->closePrylInteraction());
    ASSERT_TRUE(waitUntil([&] { return chatButton->isEnabled(); }));
    EXPECT_EQ(chatButton->opacity(), shown);
    QMetaObject::invokeMethod(chatButton, "clicked");
    EXPECT_TRUE(player->chatExpanded());
}

// Words told while the chat panel covers the game wait under it, their time held, however long it stays
// open; once it closes each shows in turn, the first for its whole time, then the next until put away.
TEST_F(PlayerMeetingTest, WordsToldUnderTheOpenChatWaitThereAndShowInTurnOnceItCloses)
{
    tradeWordShown = std::chrono::milliseconds(400);
    auto player = makeChattingPlayer();
    ASSERT_TRUE(trades->admission);
    QQmlApplicationEngine engine;
    QQuickWindow* window = showPlayerWindow(engine, *player);
    ASSERT_TRUE(window);
    auto* line = window->findChild<QQuickItem*>("trade-word");
    auto* chat = window->findChild<QQuickItem*>("game-chat-panel");
    ASSERT_TRUE(line && chat);
    player->setChatExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return chat->isVisible(); }));

    const QString declined = QStringLiteral("Misty declined the trade.");
    const QString completed
        = QStringLiteral("Your trade with Misty was completed: you gave PIKACHU and received CHARMANDER.");
    trades->presentation.tradeWord(declined.toStdString());
    trades->presentation.tradeWord(completed.toStdString());
    trades->presentation.tradeWord(declined.toStdString());
    // Three times a word's time under the panel: a timer of this thread started after both words fires after
    // any of theirs would have.
    bool waited = false;
    QTimer::singleShot(3 * tradeWordShown, [&] { waited = true; });
    ASSERT_TRUE(waitUntil([&] { return waited; }));
    EXPECT_FALSE(line->isVisible()) << "the word shows over the open chat";
    EXPECT_EQ(player->tradeWordLine(), declined) << "the first word ran out unseen";

    const auto shows
        = [&](const QString& word) { return line->isVisible() && line->property("text").toString() == word; };
    player->setChatExpanded(false);
    ASSERT_TRUE(waitUntil([&] { return shows(declined); })) << player->tradeWordLine().toStdString();
    keepPicture(window->grabWindow(), "trade-word-after-chat.png");
    // The first keeps its place for its time; the second follows, and the word told again is not told twice.
    ASSERT_TRUE(waitUntil([&] { return shows(completed); })) << player->tradeWordLine().toStdString();
    QMetaObject::invokeMethod(line, "clicked");
    EXPECT_TRUE(waitUntil([&] { return !line->isVisible(); })) << player->tradeWordLine().toStdString();
    EXPECT_TRUE(player->tradeWordLine().isEmpty());
}

// In the app's window, a word's record goes once the window drew the word: not while the open chat covers
// it, however many frames the window draws meanwhile, and once it shows, through the window's own frames.
TEST_F(PlayerMeetingTest, InTheAppsWindowAWordsRecordGoesOnceTheWindowDrewTheWord)
{
    auto player = makeChattingPlayer();
    ASSERT_TRUE(trades->admission);
    QQmlApplicationEngine engine;
    QQuickWindow* window = showPlayerWindow(engine, *player);
    ASSERT_TRUE(window);
    auto* line = window->findChild<QQuickItem*>("trade-word");
    auto* chat = window->findChild<QQuickItem*>("game-chat-panel");
    ASSERT_TRUE(line && chat);
    player->setChatExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return chat->isVisible(); }));

    const std::filesystem::path save = "/saves/Set aside 2026-05-01.sav";
    saveHub->setAsideSaves = { { save } };
    ASSERT_TRUE(waitUntil([&] { return !player->tradeWordLine().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(drawFrames(*window, 3));
    EXPECT_FALSE(line->isVisible()) << "the word shows over the open chat";
    EXPECT_TRUE(saveHub->toldSetAsideSaves.empty()) << "forgotten while the chat covered its word";

    player->setChatExpanded(false);
    EXPECT_TRUE(waitUntil([&] { return saveHub->toldSetAsideSaves == std::vector { save }; }))
        << "not forgotten once the window drew its word";
    EXPECT_TRUE(line->isVisible());
}

// The menu stays on how an exchange ended, what the received Pokémon became or that the trade is complete,
// until the player closes it; a trade that ended without one closes the menu silently.
TEST_F(PlayerMeetingTest, AFinishedTradeShowsItsEvolutionOrThatItIsCompleteUntilClosed)
{
    struct Case {
        const char* what;
        bool exchanged;
        std::optional<std::string> evolution;
        Calls spoken;
        std::optional<QString> shown;
    };
    const std::string evolved = "Kadabra evolved into Alakazam!";
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    for (const Case& test : {
             Case {
                 "exchanged", true, std::nullopt, { "Trade complete." }, QStringLiteral("Trade complete.") },
             Case { "exchanged and evolved", true, evolved, { evolved }, QString::fromStdString(evolved) },
             Case { "not exchanged", false, evolved, {}, std::nullopt },
         }) {
        SCOPED_TRACE(test.what);
        sendTrade(*player, *trades);
        trades->request = MeetingTradeRequest::none;
        trades->evolutionMessage = test.evolution;
        const std::size_t mark = log->size();
        runTask(trades->presentation.tradeFinished(test.exchanged));
        EXPECT_EQ(spokenSince(mark), test.spoken);
        EXPECT_EQ(player->prylInteractionOpen(), test.shown.has_value());
        if (test.shown) {
            EXPECT_EQ(player->evolutionResultMessage(), test.shown);
            runTask(player->closePrylInteraction());
            EXPECT_FALSE(player->evolutionResultMessage()) << "closing clears the message";
        }
        ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    }
}

TEST_F(PlayerMeetingTest, TheMoveQuestionOfATradeEvolutionIsAskedOnTheTradePageAndEndsWithTheMenu)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    sendTrade(*player, *trades);
    const QuorEvolutionMovePrompt prompt { QUuid::createUuid(), QStringLiteral("PSYCHIC"),
        { QStringLiteral("CONFUSION"), QStringLiteral("TELEPORT"), QStringLiteral("KINESIS"),
            QStringLiteral("RECOVER") },
        {} };

    auto answered = player->requestEvolutionMove(prompt);
    ASSERT_TRUE(player->evolutionMovePrompt());
    try {
        runTask(player->requestEvolutionMove(prompt));
        ADD_FAILURE() << "a second question was asked";
    } catch (const prylsavecoordinator::TradeRequestError& error) {
        EXPECT_EQ(error.errorCase(), prylsavecoordinator::TradeRequestError::Case::retired);
    }
    EXPECT_EQ(player->evolutionMovePrompt()->id, prompt.id) << "the first question stays";
    player->chooseEvolutionMove(prompt.id, 2);
    EXPECT_EQ(runTask(std::move(answered)), 2);
    EXPECT_FALSE(player->evolutionMovePrompt());

    auto abandoned = player->requestEvolutionMove(prompt);
    runTask(player->closePrylInteraction());
    EXPECT_FALSE(player->evolutionMovePrompt());
    EXPECT_THROW(runTask(std::move(abandoned)), platform::CancellationError);
}

TEST_F(PlayerMeetingTest, ARoundOfTheTradeMonitorPollsOnlyWhatTheScreenAllows)
{
    struct Case {
        const char* what;
        std::function<void(PlayerModel&, ScriptedMeeting&)> state;
        int tradePolls;
        int exchangePolls;
    };
    const std::vector<Case> cases {
        { "the game plays", [](PlayerModel&, ScriptedMeeting&) {}, 1, 1 },
        { "the hub cannot monitor trades",
            [](PlayerModel&, ScriptedMeeting& meeting) { meeting.monitorsTrades = false; }, 0, 0 },
        { "the game menu is shown",
            [](PlayerModel& player, ScriptedMeeting&) { runTask(player.setMenuPresented(true)); }, 0, 0 },
        { "an exchange is open, which the hub's own gate does not stop",
            [](PlayerModel&, ScriptedMeeting& meeting) {
                meeting.exchangeOpen = true;
                meeting.monitorsTrades = false;
            },
            0, 1 },
        { "an exchange is held by the hub",
            [](PlayerModel&, ScriptedMeeting& meeting) { meeting.socialExchange = true; }, 0, 1 },
        { "an exchange is open under the game menu",
            [](PlayerModel& player, ScriptedMeeting& meeting) {
                meeting.exchangeOpen = true;
                runTask(player.setMenuPresented(true));
            },
            0, 0 },
        { "a trade page holds the game",
            [](PlayerModel& player, ScriptedMeeting& meeting) { sendTrade(player, meeting); }, 1, 1 },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test.state(*player, *trades);
        const int tradePolls = trades->tradePolls;
        const int exchangePolls = trades->exchangePolls;
        runTask(player->pollTradingIfEligible());
        EXPECT_EQ(trades->tradePolls - tradePolls, test.tradePolls);
        EXPECT_EQ(trades->exchangePolls - exchangePolls, test.exchangePolls);
        runTask(player->setMenuPresented(false));
        if (player->prylInteractionOpen())
            runTask(player->closePrylInteraction());
        trades->monitorsTrades = true;
        trades->exchangeOpen = trades->socialExchange = false;
        trades->request = MeetingTradeRequest::none;
        ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    }
}

TEST_F(PlayerMeetingTest, TheTradePreparationGateAnswersOnlyForTheMenuThatShowsThatPeerUnderTheAdmittedSave)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    const auto admitted = *trades->admission;
    auto otherGeneration = admitted;
    ++otherGeneration.selection.generation;
    const auto gate
        = [&](const prylsavecoordinator::ReconciledSaveSession& session, const char* peer, bool incoming,
              bool presented) { return player->canPrepareTrade(session, peer, incoming, presented); };

    // Another player's preparation may be claimed while the game plays with no menu open.
    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    EXPECT_TRUE(gate(admitted, "misty", true, false));
    EXPECT_FALSE(gate(admitted, "misty", false, false)) << "no trade page is open";
    runTask(player->setMenuPresented(true));
    EXPECT_FALSE(gate(admitted, "misty", true, false)) << "the game menu is shown";
    runTask(player->setMenuPresented(false));

    sendTrade(*player, *trades);
    ASSERT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
    EXPECT_TRUE(gate(admitted, "misty", false, false));
    EXPECT_TRUE(gate(admitted, "misty", false, true));
    EXPECT_FALSE(gate(admitted, "brock", false, false)) << "another player than the menu's";
    EXPECT_FALSE(gate(otherGeneration, "misty", false, false)) << "another load of the game";
    EXPECT_FALSE(gate(admitted, "misty", true, false)) << "a menu is already open";
    EXPECT_FALSE(gate(admitted, "misty", true, true)) << "the menu is not on its preparing page";
}

TEST_F(PlayerMeetingTest, AClaimedPreparationOpensTheMenuForAnotherPlayersAndConfirmsTheMenuForTheOwn)
{
    using prylsavecoordinator::TradePreparationError;
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    const auto claim = [&](pryltrade::ServiceLedgerTradeDirection direction) {
        prylsavecoordinator::TradePreparationClaim made;
        made.direction = direction;
        made.peerPlayerID = "misty";
        made.session = *trades->admission;
        return made;
    };
    const auto failure = [&](prylsavecoordinator::TradePreparationClaim made) {
        try {
            runTask(player->presentTradePreparation(std::move(made)));
        } catch (const TradePreparationError& error) {
            return std::optional(error.errorCase());
        }
        return std::optional<TradePreparationError::Case>();
    };
    using Direction = pryltrade::ServiceLedgerTradeDirection;

    EXPECT_EQ(failure(claim(Direction::outgoing)), TradePreparationError::Case::ineligible)
        << "the player's own preparation needs the menu that started it";
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, true, std::nullopt } };
    EXPECT_EQ(failure(claim(Direction::incoming)), TradePreparationError::Case::ineligible)
        << "the roster lists the requester as a nuzlocke player";
    // A requester the roster does not list is "the other player": an identifier means nothing to the player.
    presenceSession->peers.clear();
    EXPECT_EQ(failure(claim(Direction::incoming)), std::nullopt);
    ASSERT_TRUE(player->prylInteraction());
    EXPECT_EQ(player->prylInteraction()->peerID, "misty");
    EXPECT_EQ(player->prylInteraction()->name, "the other player");
    EXPECT_EQ(player->prylInteraction()->presence, trades->admission->presence);
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::preparingTrade);
    EXPECT_TRUE(player->prylInteractionReady());
    EXPECT_TRUE(player->paused());
    EXPECT_EQ(failure(claim(Direction::incoming)), TradePreparationError::Case::ineligible)
        << "a second claim over the open menu";

    // The trade screen asks to retry its recovery of a request it shows: the preparing menu turns to its
    // trade page, and then the player's own preparation is confirmed there.
    trades->request = MeetingTradeRequest::incoming;
    trades->presentation.preparationRecoveryRequired(QUuid::createUuid());
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::preparingTrade) << "another menu's report";
    trades->presentation.preparationRecoveryRequired(player->prylInteraction()->id);
    EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
    const auto shown = player->prylInteraction()->id;
    EXPECT_EQ(failure(claim(Direction::outgoing)), std::nullopt);
    EXPECT_EQ(player->prylInteraction()->id, shown);
    EXPECT_TRUE(player->prylInteractionReady());
}

// A menu opened by itself for another player's preparation whose trade screen asks to retry before any
// request reached the player closes, says why over the game, and the game plays on.
TEST_F(PlayerMeetingTest, APreparingMenuWhoseTradeFailedBeforeAnyRequestShowedClosesAndTheGamePlaysOn)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    prylsavecoordinator::TradePreparationClaim claim;
    claim.direction = pryltrade::ServiceLedgerTradeDirection::incoming;
    claim.peerPlayerID = "misty";
    claim.session = *trades->admission;
    runTask(player->presentTradePreparation(claim));
    ASSERT_EQ(player->prylInteractionPage(), PrylInteractionPage::preparingTrade);

    trades->presentation.preparationRecoveryRequired(player->prylInteraction()->id);
    EXPECT_TRUE(waitUntil([&] { return !player->prylInteractionOpen() && player->acceptsInput(); }))
        << "the menu stays over the game";
    EXPECT_EQ(player->tradeWordLine(), QStringLiteral("Misty\u2019s trade could not start."));
}

// What trade recovery did is told over the game once, as what happened: a request of the player's it
// withdrew as the game started, or one the player left in this game, and a trade it finished while no menu
// was open, as one finished while the player was away only when the game started again since. A player is
// named as the roster showed them last, else as the player saw them when pressing ACCEPT TRADE; a trade
// finished, by the name kept with it; one never seen is "the other player".
TEST_F(PlayerMeetingTest, WhatTradeRecoveryDidIsToldOverTheGameOnceAsWhatHappened)
{
    using prylsavecoordinator::EndedTradeRequest;
    using prylsavecoordinator::RecoveredTradeDelivery;
    using Ending = EndedTradeRequest::Ending;
    struct Case {
        const char* what;
        // The game showed a trade page before.
        bool tradedInThisGame;
        std::vector<EndedTradeRequest> ended;
        std::vector<RecoveredTradeDelivery> delivered;
        QString told;
        // Misty is still in the roster.
        bool mistyListed = true;
    };
    // The trade page shown stays this game's for the cases after it.
    const std::vector<Case> cases {
        { "withdrawn as the game started", false, { { "misty" } }, {},
            QStringLiteral("Your trade request to Misty was withdrawn as your game started again.") },
        { "ended while the game was away", false, { { "misty", Ending::endedElsewhere } }, {},
            QStringLiteral(
                "Your trade request to Misty ended while your game was away, so nothing was traded.") },
        { "an accept that never went through as the game stopped", false,
            { { "misty", Ending::acceptNotMade } }, {},
            QStringLiteral(
                "Your acceptance of Misty\u2019s trade request did not go through before your game "
                "stopped, so nothing was traded.") },
        { "withdrawn, its player not listed", false, { { "brock" } }, {},
            QStringLiteral(
                "Your trade request to the other player was withdrawn as your game started again.") },
        { "an accept that never went through, its requester not listed but seen as it was pressed", false,
            { { "erika", Ending::acceptNotMade, "Erika" } }, {},
            QStringLiteral(
                "Your acceptance of Erika\u2019s trade request did not go through before your game "
                "stopped, so nothing was traded.") },
        { "finished while away", false, {}, { { "misty", "PIKACHU", "CHARMANDER", false, "R1", {} } },
            QStringLiteral("While you were away, your trade with Misty was completed: you gave PIKACHU and "
                           "received CHARMANDER.") },
        { "finished, a name unread", false, {}, { { "brock", std::nullopt, "ONIX", false, "R2", {} } },
            QStringLiteral("While you were away, your trade with the other player was completed: you gave a "
                           "Pok\u00E9mon and received ONIX.") },
        { "finished while away, its player not listed but named as the trade was kept", false, {},
            { { "erika", "PIKACHU", "CHARMANDER", false, "R5", "Erika" } },
            QStringLiteral("While you were away, your trade with Erika was completed: you gave PIKACHU and "
                           "received CHARMANDER.") },
        { "finished on the trade's save put back", false, {},
            { { "misty", "PIKACHU", "CHARMANDER", true, "R3", {} } },
            QStringLiteral("While you were away, your trade with Misty was completed: you gave PIKACHU and "
                           "received CHARMANDER. Your game went back to its save from before the trade to "
                           "receive it: what you played after that save was not kept.") },
        { "left in this game", true, { { "misty" } }, {},
            QStringLiteral("Your trade request to Misty was withdrawn as you left the trade.") },
        { "finished in this game, Misty gone from the roster", false, {},
            { { "misty", "PIKACHU", "CHARMANDER", false, "R4", {} } },
            QStringLiteral("Your trade with Misty was completed: you gave PIKACHU and received CHARMANDER."),
            false },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.tradedInThisGame) {
            sendTrade(*player, *trades);
            runTask(player->closePrylInteraction());
            trades->request = MeetingTradeRequest::none;
        }
        if (!test.mistyListed)
            presenceSession->peers.clear();
        trades->endedRequests = test.ended;
        trades->recoveredDeliveries = test.delivered;
        ASSERT_NO_FATAL_FAILURE(expectToldOnce(*player, test.told));
    }
}

// Cut off from the world as a trade completed, no roster come since, the game holds the trade: a trade with
// a player this run saw is told at once, by the name he was seen by; one with a player never seen waits for
// a roster to name him.
TEST_F(PlayerMeetingTest, ATradeFinishedWhileNoRosterCameIsToldByTheNameItsPlayerWasSeenBy)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    presenceSession->peers.clear();
    presenceSession->rosterReceived = false;
    trades->recoveredDeliveries = { { "misty", "PIKACHU", "CHARMANDER", false, "R1", {} },
        { "brock", std::nullopt, "ONIX", false, "R2", {} } };
    ASSERT_NO_FATAL_FAILURE(expectToldOnce(*player,
        QStringLiteral("While you were away, your trade with Misty was completed: you gave PIKACHU and "
                       "received CHARMANDER.")));

    presenceSession->peers = { { "brock", "Brock", testCartridgeROMID(), {}, false, std::nullopt } };
    presenceSession->rosterReceived = true;
    ASSERT_NO_FATAL_FAILURE(expectToldOnce(*player,
        QStringLiteral("While you were away, your trade with Brock was completed: you gave a Pok\u00E9mon "
                       "and received ONIX.")));
}

// A trade that recovery finished as a trade screen finished it is that screen's: its menu says the trade is
// complete, and nothing over the game says it was finished while the player was away; with no menu open,
// the word over the game tells it as it is.
TEST_F(PlayerMeetingTest, ATradeRecoveryFinishedForTheShownTradeIsToldByItsMenuNotAsOneWhileAway)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    const prylsavecoordinator::RecoveredTradeDelivery delivered { "misty", "PIKACHU", "CHARMANDER", false,
        "R1", {} };

    sendTrade(*player, *trades);
    trades->request = MeetingTradeRequest::none;
    trades->recoveredDeliveries = { delivered };
    runTask(trades->presentation.tradeFinished(true));
    EXPECT_EQ(player->evolutionResultMessage(), QStringLiteral("Trade complete."));
    EXPECT_TRUE(trades->toldTrades.empty()) << "told before a frame drew the menu";
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldTrades, std::vector<std::string> { "R1" }) << "the menu that showed it told it";
    runTask(player->closePrylInteraction());
    const int round = trades->rounds;
    ASSERT_TRUE(waitUntil([&] { return trades->rounds >= round + 2; }));
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << player->tradeWordLine().toStdString();

    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    prylsavecoordinator::RecoveredTradeDelivery next = delivered;
    next.reservationID = "R2";
    trades->recoveredDeliveries = { next };
    runTask(trades->presentation.tradeFinished(true));
    EXPECT_EQ(player->tradeWordLine(),
        QStringLiteral("Your trade with Misty was completed: you gave PIKACHU and received CHARMANDER."));
    EXPECT_EQ(trades->toldTrades.size(), 1u) << "told before its word was in sight";
    player->setTradeWordInSight(true);
    EXPECT_EQ(trades->toldTrades.size(), 1u) << "told before a frame drew its word";
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldTrades, (std::vector<std::string> { "R1", "R2" }));
}

// The menu that sees a trade finish says what each player received; with no menu open, the word over the
// game says it.
TEST_F(PlayerMeetingTest, AFinishedTradeSaysWhatEachPlayerReceived)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    const std::string exchange = "You received PIKACHU and Misty received BULBASAUR.";
    sendTrade(*player, *trades);
    trades->request = MeetingTradeRequest::none;
    trades->presentation.tradeExchange(exchange);
    runTask(trades->presentation.tradeFinished(true));
    EXPECT_EQ(player->evolutionResultMessage(),
        QStringLiteral("Trade complete.\nYou received PIKACHU and Misty received BULBASAUR."));
    runTask(player->closePrylInteraction());

    ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
    trades->presentation.tradeExchange(exchange);
    runTask(trades->presentation.tradeFinished(true));
    EXPECT_EQ(player->tradeWordLine(),
        QStringLiteral("Trade complete. You received PIKACHU and Misty received BULBASAUR."));
    player->dismissTradeWord();
    runTask(trades->presentation.tradeFinished(true));
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "told once";
}

// An exchange or gift the hub settled without its menu showing it complete is told over the game once, with
// what went each way, once no menu is open: as finished while the player was away unless this game showed an
// exchange page, a gift as the gift it was, the other player as the roster shows them, else as the exchange
// named them, and the exchange's save put back said; an acceptance the service never took as not gone
// through, before the game stopped unless this game showed an exchange page. The hub forgets each once its
// word was in sight.
TEST_F(PlayerMeetingTest, AnExchangeSettledAwayFromItsMenuIsToldOverTheGameOnce)
{
    using prylsavecoordinator::FinishedExchange;
    struct Case {
        const char* what;
        // The game showed an exchange page before.
        bool exchangedInThisGame;
        FinishedExchange finished;
        QString told;
    };
    const std::vector<std::string> bulbasaur { "BULBASAUR · Lv. 8" };
    const std::vector<std::string> squirtle { "SQUIRTLE · Lv. 9" };
    // The exchange page shown stays this game's for the cases after it.
    const std::vector<Case> cases {
        { "exchanged while away", false, { "misty", "misty_trainer", bulbasaur, squirtle, false, "e1" },
            QStringLiteral("While you were away, your exchange with Misty was completed: you gave BULBASAUR "
                           "· Lv. 8 and received SQUIRTLE · Lv. 9.") },
        { "a gift given to a player the roster does not list", false,
            { "brock", "brock_trainer", bulbasaur, {}, false, "e2" },
            QStringLiteral(
                "While you were away, your gift to brock_trainer was completed: you gave BULBASAUR "
                "· Lv. 8.") },
        { "a gift received from a player nobody named", false,
            { "gary", std::nullopt, {}, { "EEVEE · Lv. 5", "Potion × 3" }, false, "e3" },
            QStringLiteral("While you were away, the other player’s gift to you was completed: you "
                           "received EEVEE · Lv. 5, Potion × 3.") },
        { "on the exchange's save put back", false,
            { "misty", "misty_trainer", bulbasaur, squirtle, true, "e4" },
            QStringLiteral("While you were away, your exchange with Misty was completed: you gave BULBASAUR "
                           "· Lv. 8 and received SQUIRTLE · Lv. 9. Your game went back to its save "
                           "from before the exchange to receive it: what you played after that save was not "
                           "kept.") },
        { "a gift given, on the exchange's save put back", false,
            { "misty", "misty_trainer", bulbasaur, {}, true, "e7" },
            QStringLiteral(
                "While you were away, your gift to Misty was completed: you gave BULBASAUR · Lv. 8. "
                "Your game went back to its save from before the gift to give it: what you played "
                "after that save was not kept.") },
        { "an acceptance that did not go through while away", false,
            { "misty", "misty_trainer", squirtle, bulbasaur, false, "e8", true },
            QStringLiteral("Your acceptance of Misty’s exchange request did not go through before your game "
                           "stopped, so nothing was exchanged.") },
        { "a gift received in this game", true, { "misty", "misty_trainer", {}, squirtle, false, "e5" },
            QStringLiteral("Misty’s gift to you was completed: you received SQUIRTLE · Lv. 9.") },
        { "a gift of the other player's received in this game", false,
            { "gary", std::nullopt, {}, squirtle, false, "e6" },
            QStringLiteral("The other player’s gift to you was completed: you received SQUIRTLE · "
                           "Lv. 9.") },
        { "the acceptance of a gift left in this game", true,
            { "misty", "misty_trainer", {}, squirtle, false, "e9", true },
            QStringLiteral("Your acceptance of Misty’s gift did not go through, so nothing was exchanged.") },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    player->setTradeWordInSight(true);
    std::vector<std::string> told;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.exchangedInThisGame)
            sendExchange(*player, *trades);
        trades->finishedExchanges = { test.finished };
        if (test.exchangedInThisGame) {
            ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
            EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "told over the menu";
            EXPECT_EQ(trades->toldExchanges, told) << "told while its word was covered";
            runTask(player->closePrylInteraction());
        }
        ASSERT_NO_FATAL_FAILURE(expectToldOnce(*player, test.told));
        told.push_back(test.finished.exchangeID);
        EXPECT_EQ(trades->toldExchanges, told) << "not told once as its word was in sight";
    }
}

// A word of a fact the hub keeps on disk, queued while nothing shows it (behind the open chat), leaves the
// hub's record alone; once in sight, the hub forgets it, once, and the same fact handed over again by a
// later admission of this run is not told again.
TEST_F(PlayerMeetingTest, AWordsRecordIsForgottenOnlyOnceItsWordWasInSight)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    const std::filesystem::path save = "/saves/Set aside 2026-05-01.sav";
    saveHub->setAsideSaves = { { save } };
    const prylsavecoordinator::FinishedExchange gift { "misty", "misty_trainer", {}, { "SQUIRTLE · Lv. 9" },
        false, "e1" };
    trades->finishedExchanges = { gift };
    player->setTradeWordInSight(false);
    ASSERT_TRUE(waitUntil([&] { return !player->tradeWordLine().isEmpty(); }));
    const QString first = player->tradeWordLine();
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_TRUE(saveHub->toldSetAsideSaves.empty()) << "forgotten while no word was seen";
    EXPECT_TRUE(trades->toldExchanges.empty()) << "forgotten while no word was seen";

    // A later admission hands both over again while their words still wait.
    saveHub->setAsideSaves = { { save } };
    trades->finishedExchanges = { gift };
    player->setTradeWordInSight(true);
    EXPECT_TRUE(saveHub->toldSetAsideSaves.empty()) << "forgotten before a frame drew its word";
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(saveHub->toldSetAsideSaves, std::vector { save }) << "the word shown first was drawn";
    EXPECT_TRUE(trades->toldExchanges.empty()) << "the second word has not shown yet";
    player->dismissTradeWord();
    EXPECT_NE(player->tradeWordLine(), first);
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldExchanges, std::vector<std::string> { "e1" });
    player->dismissTradeWord();
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "a word waited twice";

    saveHub->setAsideSaves = { { save } };
    trades->finishedExchanges = { gift };
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "told again in this run";
    EXPECT_EQ(saveHub->toldSetAsideSaves.size(), 1u);
    EXPECT_EQ(trades->toldExchanges.size(), 1u);
}

// The record of an accept that did not go through goes only once its word was in sight: handed over again
// while the word waits, it is not told twice, and once seen the hub forgets it.
TEST_F(PlayerMeetingTest, AnEndedRequestsRecordIsForgottenOnlyOnceItsWordWasInSight)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "erika", "Erika", testCartridgeROMID(), {}, false, std::nullopt } };
    const prylsavecoordinator::EndedTradeRequest ended { "erika",
        prylsavecoordinator::EndedTradeRequest::Ending::acceptNotMade, "Erika", "r1" };
    trades->endedRequests = { ended };
    player->setTradeWordInSight(false);
    ASSERT_TRUE(waitUntil([&] { return !player->tradeWordLine().isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    EXPECT_TRUE(trades->toldEndings.empty()) << "forgotten while no word was seen";

    trades->endedRequests = { ended };
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_TRUE(trades->toldEndings.empty()) << "forgotten while no word was seen";
    player->setTradeWordInSight(true);
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldEndings, std::vector<std::string> { "r1" });
    player->dismissTradeWord();
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "a word waited twice";
}

// The exchange menu that shows its exchange complete tells it: the hub learns so the moment the menu shows
// it, once, and nothing over the game tells it again.
TEST_F(PlayerMeetingTest, AnExchangeItsMenuShowsCompleteIsToldByTheMenu)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    const std::string exchange = completingExchange();
    // As the hub's meeting side reports the exchange model's changes.
    trades->exchange->onChange = [this] { trades->presentation.exchangeChanged(); };
    sendExchange(*player, *trades);
    runTask(trades->exchange->retry());
    ASSERT_TRUE(trades->exchange->finished());
    EXPECT_TRUE(trades->toldExchanges.empty()) << "told before a frame drew the menu";
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldExchanges, std::vector { exchange }) << "not told as the menu showed it";
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    runTask(player->closePrylInteraction());
    player->setTradeWordInSight(true);
    trades->finishedExchanges = { { "misty", "misty_trainer", {}, { "SQUIRTLE · Lv. 9" }, false, exchange } };
    ASSERT_NO_FATAL_FAILURE(twoMonitorRounds());
    EXPECT_TRUE(player->tradeWordLine().isEmpty()) << "told again over the game";
    EXPECT_EQ(trades->toldExchanges, std::vector { exchange }) << "told more than once";
}

// The exchange menu that shows its exchange complete under the game menu's page tells nothing, and tells it
// once the page is gone.
TEST_F(PlayerMeetingTest, AnExchangeItsMenuShowsCompleteUnderTheGameMenusPageIsToldOnceThePageIsGone)
{
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    const std::string exchange = completingExchange();
    trades->exchange->onChange = [this] { trades->presentation.exchangeChanged(); };
    sendExchange(*player, *trades);
    player->presentMenu(true);
    ASSERT_TRUE(player->menuPresented());
    runTask(trades->exchange->retry());
    ASSERT_TRUE(trades->exchange->finished());
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_TRUE(trades->toldExchanges.empty()) << "told under the game menu's page";
    player->presentMenu(false);
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_EQ(trades->toldExchanges, std::vector { exchange }) << "not told once the page was gone";
}

// The trade menu that closed before its frames showed for the reading time, with no key pressed on it,
// leaves the trade to the word over the game, which tells it once read.
TEST_F(PlayerMeetingTest, ATradeMenuClosedBeforeItWasReadLeavesTheTradeToTheWordOverTheGame)
{
    wordReadingTime = std::chrono::milliseconds(300);
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    presenceSession->peers = { { "misty", "Misty", testCartridgeROMID(), {}, false, std::nullopt } };
    sendTrade(*player, *trades);
    trades->request = MeetingTradeRequest::none;
    trades->recoveredDeliveries = { { "misty", "PIKACHU", "CHARMANDER", false, "R1", {} } };
    runTask(trades->presentation.tradeFinished(true));
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    runTask(player->closePrylInteraction());
    // A frame past the menu's last tells it went unread.
    ASSERT_NO_FATAL_FAILURE(drawScreen(*player));
    EXPECT_TRUE(trades->toldTrades.empty()) << "read in a frame or two";
    player->setTradeWordInSight(true);
    EXPECT_TRUE(waitUntil([&] {
        return player->tradeWordLine()
            == QStringLiteral(
                "Your trade with Misty was completed: you gave PIKACHU and received CHARMANDER.");
    })) << player->tradeWordLine().toStdString();
    EXPECT_TRUE(trades->toldTrades.empty()) << "told before its word was read";
    EXPECT_TRUE(waitUntil([&] {
        drawScreen(*player);
        return !trades->toldTrades.empty();
    }));
    EXPECT_EQ(trades->toldTrades, std::vector<std::string> { "R1" });
}

TEST_F(
    PlayerMeetingTest, AnotherRegionsPlayerFromTheGameMenuOpensTheTradePageOnlyWhileNothingElseHoldsTheGame)
{
    const CrossRegionTradePeer misty { "peer-1", "Misty", "Classic Johto" };
    struct Case {
        const char* what;
        std::function<void(PlayerModel&, ScriptedMeeting&, ScriptedSaveHub&)> state;
        bool starts;
    };
    const std::vector<Case> cases {
        { "an offered player", [](PlayerModel&, ScriptedMeeting&, ScriptedSaveHub&) {}, true },
        { "the window is inactive",
            [](PlayerModel& player, ScriptedMeeting&, ScriptedSaveHub&) {
                runTask(player.setSceneActive(false));
            },
            false },
        { "a trade preparation is pending",
            [](PlayerModel&, ScriptedMeeting&, ScriptedSaveHub& hub) { hub.tradePreparation = true; },
            false },
        { "a trade delivery drives the game",
            [](PlayerModel&, ScriptedMeeting&, ScriptedSaveHub& hub) { hub.controllingGameplay = true; },
            false },
        { "the player went offline",
            [](PlayerModel&, ScriptedMeeting& meeting, ScriptedSaveHub&) { meeting.peers.clear(); }, false },
    };
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(waitUntil([&] { return player->acceptsInput(); }));
        trades->peers = { misty };
        runTask(player->setMenuPresented(true));
        test.state(*player, *trades, *saveHub);
        const std::size_t mark = log->size();
        const auto opened = std::ranges::count(trades->calls, "openTrade:peer-1");
        runTask(player->startCrossRegionTrade(misty));
        EXPECT_EQ(player->menuPresented(), !test.starts);
        EXPECT_EQ(std::ranges::count(trades->calls, "openTrade:peer-1") - opened, test.starts ? 1 : 0);
        EXPECT_EQ(player->prylInteractionOpen(), test.starts);
        if (test.starts) {
            EXPECT_EQ(player->prylInteraction()->peerID, "peer-1");
            EXPECT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
            EXPECT_TRUE(player->prylInteractionReady());
            EXPECT_TRUE(player->paused());
            EXPECT_EQ(spokenSince(mark), Calls { "Trade with Misty, Classic Johto." });
            runTask(player->closePrylInteraction());
        } else {
            EXPECT_EQ(player->crossRegionTradePeers(), trades->peers)
                << "the offered players are taken again";
        }
        runTask(player->setMenuPresented(false));
        runTask(player->setSceneActive(true));
        saveHub->tradePreparation = saveHub->controllingGameplay = false;
    }
}

TEST_F(PlayerMeetingTest, TheTradePageShowsTheTradeScreenInTheWindowPanelAndItsChoicesReachTheTradeModel)
{
    ScriptedTradeActions actions;
    auto snapshot = readySnapshot();
    snapshot.request = pendingRequest();
    QuorTradeModel model(snapshot, actions.actions());
    auto player = makeOnlinePlayer();
    ASSERT_TRUE(trades->admission);
    PrylMenuSlot slot;
    slot.setPlayer(player.get());
    EXPECT_EQ(slot.menu(), QString());

    sendTrade(*player, *trades);
    EXPECT_EQ(slot.menu(), QString()) << "a trade screen needs the hub's trade model";
    trades->trade = &model;
    runTask(player->closePrylInteraction());
    // The request left is not offered again by itself: this is the next one.
    trades->requestID = "request-2";
    sendTrade(*player, *trades);
    ASSERT_EQ(slot.menu(), QStringLiteral("trade"));
    EXPECT_EQ(slot.title(), QStringLiteral("TRADE REQUEST"));
    EXPECT_EQ(slot.info().value(0), QStringLiteral("Misty wants to trade."));
    EXPECT_TRUE(slot.takesChoices());
    QStringList ids;
    for (const QVariant& option : slot.options())
        ids.append(option.toMap().value("id").toString());
    EXPECT_TRUE(ids.contains("accept") && ids.contains("decline")) << ids.join(", ").toStdString();

    slot.choose(QStringLiteral("decline"));
    ASSERT_TRUE(waitUntil([&] { return !actions.calls.empty(); }));
    EXPECT_TRUE(actions.calls.front().starts_with("decline")) << actions.calls.front();

    runTask(player->closePrylInteraction());
    EXPECT_EQ(slot.menu(), QString()) << "the screen goes with its meeting";
}

// A trade page held while the game's save is checked closes by itself, as its EXIT does, once the hub's
// synchronisation retry is due, and not before: the game then tries as one under no menu does. A request
// under review stays for the player to answer.
TEST_F(PlayerMeetingTest, ATradePageHeldForTheSaveCheckClosesOnceTheHubsRetryIsDue)
{
    const QuorTradeSnapshot held { .id = QUuid::createUuid(),
        .status = { .title = "Trading needs attention",
            .detail = "Your game is paused while its save is checked.",
            .tone = QuorTradeStatus::Tone::recovery,
            .canRefresh = true,
            .canRetry = true } };
    auto underReview = readySnapshot();
    underReview.request = pendingRequest();
    const struct {
        const char* what;
        QuorTradeSnapshot shown;
        bool closes;
    } cases[] = { { "the hold", held, true }, { "a request under review", underReview, false } };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ScriptedTradeActions actions;
        QuorTradeModel model(each.shown, actions.actions());
        auto player = makeOnlinePlayer();
        trades->trade = &model;
        sendTrade(*player, *trades);
        ASSERT_EQ(player->prylInteractionPage(), PrylInteractionPage::trade);
        const auto twoRounds = [&] {
            const int rounds = trades->rounds;
            return waitUntil([&] { return trades->rounds >= rounds + 2; });
        };
        // Every round of the trade monitor asks the hub; the menu stays while its retry is not due.
        ASSERT_TRUE(twoRounds());
        EXPECT_TRUE(player->prylInteractionOpen());

        saveHub->retryDue = true;
        if (each.closes) {
            EXPECT_TRUE(waitUntil([&] { return !player->prylInteractionOpen(); }));
        } else {
            ASSERT_TRUE(twoRounds());
            EXPECT_TRUE(player->prylInteractionOpen());
            runTask(player->closePrylInteraction());
        }
        EXPECT_TRUE(actions.calls.empty()) << "nothing is asked of the trade screen";
    }
}

} // namespace
} // namespace quorhost::testing
