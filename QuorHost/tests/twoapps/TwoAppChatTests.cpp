// The chat beside what the game shows: a line written in the open chat panel while the service is gone (with
// the app going on, or killed before the service came back), and the toolbar's Chat clicked while a menu is
// over the game.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <csignal>

namespace quorhost::twoapps {
namespace {

using ChatOverMenuTest = TwoPlayersTest;

class OfflineChatTest : public TwoPlayersTest {
protected:
    // Both players joined, Ash writes `line` in his open chat panel once the service is gone.
    void writeWithTheServiceGone(const QString& line)
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
        auto& ash = *players[0].machine;
        ASSERT_TRUE(ash.click(QStringLiteral("game-chat")));
        ASSERT_TRUE(draws(ash, QStringLiteral("game-chat-panel"),
            [](const QString& drawn) { return drawn == QStringLiteral("This map"); }));
        service.kill();
        ASSERT_TRUE(waitFor([&] { return ash.locate(QStringLiteral("game-connection-status")).has_value(); }))
            << "Ash's game never said it was offline; " << ash.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(writeOffline(ash, line));
    }
};

// How many of the rows the player's open chat panel draws are `line`.
qsizetype rowsOf(PlayerMachine& player, const QString& line)
{
    return player.drawnTexts(QStringLiteral("chat-lines")).value_or(QStringList {}).count(line);
}

// How many lines of `playerID` the fake relayed after the first `before`.
std::size_t relayedOf(ServiceFakeProcess& service, const std::string& playerID, std::size_t before)
{
    const auto& lines = service.chatLines();
    return static_cast<std::size_t>(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before),
        lines.end(), [&](const auto& line) { return line.player == QString::fromStdString(playerID); }));
}

// The panel says the lines written offline are kept, two of them, and once the service is back and the world
// with it, they go out by themselves, once each in the order written, reach both players' chats, and the log
// says what became of them; the chat closed, the keys play the game.
TEST_F(OfflineChatTest, LinesWrittenWhileTheServiceIsGoneGoOutOnceEachInOrderOnceItIsBack)
{
    const auto line = QStringLiteral("Anyone still here?");
    const auto next = QStringLiteral("Wait for me!");
    ASSERT_NO_FATAL_FAILURE(writeWithTheServiceGone(line));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_NO_FATAL_FAILURE(writeOffline(ash, next));

    // Misty is back in the world before Ash's app goes on: a line reaches only those connected as it goes.
    const auto relayedBefore = service.chatLines().size();
    ASSERT_EQ(::kill(static_cast<pid_t>(ash.processId()), SIGSTOP), 0);
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const bool mistyBack
        = waitFor([&] { return !misty.locate(QStringLiteral("game-connection-status")).has_value(); });
    ASSERT_EQ(::kill(static_cast<pid_t>(ash.processId()), SIGCONT), 0);
    ASSERT_TRUE(mistyBack) << "Misty's game stayed offline; " << misty.errors().toStdString();

    EXPECT_TRUE(waitFor([&] { return rowsOf(ash, next) == 1; }))
        << "Ash's chat never showed his second line; " << ash.errors().toStdString();
    // As long again as the second took, for a line sent twice to show.
    waitFor([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(relayedOf(service, players[0].id, relayedBefore), 2u) << "not once each";
    const QStringList rows = ash.drawnTexts(QStringLiteral("chat-lines")).value_or(QStringList {});
    EXPECT_EQ(rows.count(line), 1);
    EXPECT_LT(rows.indexOf(line), rows.indexOf(next)) << "not in the order written";
    EXPECT_FALSE(ash.locate(QStringLiteral("chat-line-held"))) << "the panel still says lines wait";
    ash.keepScreenshot(QStringLiteral("chat-back"));
    EXPECT_TRUE(draws(misty, QStringLiteral("game-passive-chat"),
        [&](const QString& drawn) { return drawn.endsWith(next); }));
    const QString written = ash.errors();
    for (const auto* logged :
        { "tellurim.chat: A chat line written offline is kept, to be sent once the chat is connected again.",
            "tellurim.chat: A chat line written offline was sent now that the chat is connected again." })
        EXPECT_TRUE(written.contains(QString::fromLatin1(logged))) << logged;

    // Closed again, the chat gives the keys back to the game, though its field held them: X (A) reaches the
    // game, not the hidden field, and Ash turns east.
    ASSERT_NO_FATAL_FAILURE(closeChat(ash));
    ASSERT_TRUE(ash.hold(QStringLiteral("x"))) << ash.errors().toStdString();
    ASSERT_TRUE(ash.hold(QStringLiteral("Right"))) << ash.errors().toStdString();
    EXPECT_TRUE(toldStanding(players[0].id, 11, 11, east)) << ash.errors().toStdString();
}

// Ash's app is killed while the line he wrote offline waits, before the service is back: started again, it
// sends the line once the chat is connected, Misty's open chat shows it once and Ash's shows it sent; one
// more start sends it no more, which a line written then, relayed alone, shows.
TEST_F(OfflineChatTest, ALineWrittenOfflineGoesOutOnceAfterTheAppWasKilledBeforeTheServiceCameBack)
{
    const auto line = QStringLiteral("Anyone still here?");
    ASSERT_NO_FATAL_FAILURE(writeWithTheServiceGone(line));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ash.kill();
    ASSERT_TRUE(ash.killedBySignal(SIGKILL));

    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return !misty.locate(QStringLiteral("game-connection-status")).has_value(); }))
        << "Misty's game stayed offline; " << misty.errors().toStdString();
    ASSERT_TRUE(misty.click(QStringLiteral("game-chat")));
    ASSERT_TRUE(draws(misty, QStringLiteral("game-chat-panel"),
        [](const QString& drawn) { return drawn == QStringLiteral("This map"); }));
    EXPECT_EQ(rowsOf(misty, line), 0) << "the line reached Misty before Ash's app was back";

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[0]));
    EXPECT_TRUE(waitFor([&] { return rowsOf(misty, line) == 1; }))
        << "Misty's chat never showed the line; " << ash.errors().toStdString();
    ASSERT_TRUE(ash.click(QStringLiteral("game-chat")));
    EXPECT_TRUE(
        draws(ash, QStringLiteral("chat-lines"), [&](const QString& drawn) { return drawn == line; }));
    EXPECT_TRUE(waitFor([&] {
        const auto field = ash.drawnTexts(QStringLiteral("chat-message-input"));
        return field && !field->contains(line) && !ash.locate(QStringLiteral("chat-line-held"));
    })) << "Ash's panel still says the line was not sent";
    ash.keepScreenshot(QStringLiteral("chat-sent-after-kill"));
    const QString written = ash.errors();
    for (const auto* logged :
        { "tellurim.chat: A chat line written offline before the app stopped is kept, to "
          "be sent once the chat is connected.",
            "tellurim.chat: A chat line written offline reached the service and is no longer kept." })
        EXPECT_TRUE(written.contains(QString::fromLatin1(logged))) << logged;
    EXPECT_EQ(relayedOf(service, players[0].id, 0), 1u) << "the line went out more than once";

    const std::size_t relayedBefore = service.chatLines().size();
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[0]));
    const auto after = QStringLiteral("Back again.");
    ASSERT_NO_FATAL_FAILURE(chat(ash, after));
    EXPECT_TRUE(waitFor([&] { return rowsOf(misty, after) == 1; }))
        << "Misty's chat never showed the line written after one more start";
    EXPECT_EQ(relayedOf(service, players[0].id, relayedBefore), 1u) << "one more start sent the line again";
    EXPECT_EQ(rowsOf(misty, line), 1);
    misty.keepScreenshot(QStringLiteral("chat-told-once"));
}

// The line Ash wrote offline goes out once the service is back, which relays it to Misty but never back to
// Ash, and his app is killed before it heard of it: started again, with the service's answers whole again,
// his app sends the line again under the nonce it went out with, and Misty's chat still shows it once.
TEST_F(OfflineChatTest, ALineSentAgainAfterItsWriterWasKilledBeforeHearingItBackShowsOnce)
{
    const auto line = QStringLiteral("Anyone still here?");
    ASSERT_NO_FATAL_FAILURE(writeWithTheServiceGone(line));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;

    // Misty is back in the world, her chat open, before Ash's app goes on and sends the line.
    ASSERT_EQ(::kill(static_cast<pid_t>(ash.processId()), SIGSTOP), 0);
    service.restart({ QStringLiteral("--withhold-chat-echo"), QString::fromStdString(players[0].id) });
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const bool mistyBack = waitFor([&] {
        return !misty.locate(QStringLiteral("game-connection-status")).has_value();
    }) && misty.click(QStringLiteral("game-chat"));
    ASSERT_EQ(::kill(static_cast<pid_t>(ash.processId()), SIGCONT), 0);
    ASSERT_TRUE(mistyBack) << "Misty's game stayed offline; " << misty.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return rowsOf(misty, line) == 1; }))
        << "Misty's chat never showed the line; " << ash.errors().toStdString();
    ash.kill();
    ASSERT_TRUE(ash.killedBySignal(SIGKILL));
    EXPECT_EQ(relayedOf(service, players[0].id, 0), 1u);

    // Misty is back before Ash's app, so that the line sent again reaches her.
    service.restart({});
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return !misty.locate(QStringLiteral("game-connection-status")).has_value(); }))
        << "Misty's game stayed offline; " << misty.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[0]));
    EXPECT_TRUE(waitFor([&] { return relayedOf(service, players[0].id, 0) == 2; }))
        << "Ash's app never sent the line again; " << ash.errors().toStdString();
    ASSERT_TRUE(ash.click(QStringLiteral("game-chat")));
    EXPECT_TRUE(waitFor([&] {
        return rowsOf(ash, line) == 1 && !ash.locate(QStringLiteral("chat-line-held"));
    })) << "Ash's panel does not show the line sent";
    EXPECT_TRUE(ash.errors().contains(QStringLiteral(
        "tellurim.chat: A chat line written offline reached the service and is no longer kept.")));
    // A line written after it reaches Misty after it: she has both by then. Within a second of the line
    // before, the chat asks to let it finish; Ash sends again until the field empties.
    const auto after = QStringLiteral("Back again.");
    ASSERT_TRUE(ash.click(QStringLiteral("chat-message-input")));
    ASSERT_TRUE(ash.type(after));
    EXPECT_TRUE(waitFor([&] {
        ash.click(QStringLiteral("chat-send"));
        const auto field = ash.drawnTexts(QStringLiteral("chat-message-input"));
        return field && !field->contains(after);
    })) << "Ash's line written after never went";
    EXPECT_TRUE(waitFor([&] { return rowsOf(misty, after) == 1; }))
        << "Misty's chat never showed the line written after: it shows "
        << misty.drawnTexts(QStringLiteral("chat-lines")).value_or(QStringList {}).join(" | ").toStdString()
        << "; the fake relayed " << relayedOf(service, players[0].id, 0) << " of Ash's lines; "
        << ash.errors().toStdString();
    EXPECT_EQ(rowsOf(misty, line), 1) << "Misty's chat shows the line sent again twice";
    misty.keepScreenshot(QStringLiteral("chat-sent-again-shown-once"));
}

// While Ash's exchange request shows in Misty's menu, the toolbar's Chat shows that it takes no click and the
// chat stays shut: the keys stay with the menu, whose cursor Down moves, and she accepts the exchange with
// them, which both menus then say is complete.
TEST_F(ChatOverMenuTest, TheKeysStayWithTheExchangeMenuUnderWhichChatTakesNoClick)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerExchange(QStringLiteral("BULBASAUR"), QStringLiteral("SQUIRTLE")));
    auto& misty = *players[1].machine;
    ASSERT_TRUE(waitFor([&] { return meetingMenuReady(misty); })) << misty.errors().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto chat = misty.locate(QStringLiteral("game-chat"));
        return chat && !chat->enabled;
    })) << "the toolbar's Chat looks as if it took a click over the menu";
    ASSERT_TRUE(waitFor([&] { return !misty.locate(QStringLiteral("game-chat-panel")).has_value(); }))
        << "the chat panel stayed open";
    const int lit = misty.menu().value_or(PlayerMachine::Menu {}).highlighted;
    ASSERT_TRUE(misty.press(QStringLiteral("Down")));
    EXPECT_TRUE(waitFor([&] {
        const auto menu = misty.menu();
        return menu && menu->highlighted != lit;
    })) << "Down did not move the menu's cursor from row "
        << lit;
    misty.keepScreenshot(QStringLiteral("menu-keys-after-chat"));
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(seeAndReturn(
        { &players[0], &players[1] }, QStringLiteral("Exchange complete. Saved and synchronized.")));
}

} // namespace
} // namespace quorhost::twoapps
