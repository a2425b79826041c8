// Two players who come back into the world: after their world sessions end while they play, as a service with
// short-lived join credentials ends them (each is told so where they look and comes back with the one action
// offered), after leaving offline, and after an app died during a trade; each time they are in the world
// again, seen by the other, chatting and trading.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <QPoint>

#include <signal.h>

namespace quorhost::twoapps {
namespace {

const QString sessionEnded = QStringLiteral("Your world session ended. Choose Reconnect Server to rejoin.");

// Two players who come back into the world after their game or their app started again: what they are
// seen and heard by.
class WorldReturnTest : public TwoPlayersTest {
protected:
    using TwoPlayersTest::TwoPlayersTest;

    // The player's badge, chat line and game menu say that the world session ended and how to rejoin.
    void expectToldTheSessionEnded(PlayerMachine& machine)
    {
        const auto isNotice = [](const QString& drawn) { return drawn == sessionEnded; };
        EXPECT_TRUE(draws(machine, QStringLiteral("game-connection-status"),
            [](const QString& drawn) { return drawn == QStringLiteral("OFFLINE"); }));
        EXPECT_TRUE(draws(machine, QStringLiteral("game-connection-status"), isNotice));
        EXPECT_TRUE(draws(machine, QStringLiteral("game-passive-chat"), isNotice));
        machine.keepScreenshot(QStringLiteral("session-ended"));
        ASSERT_TRUE(machine.click(QStringLiteral("game-menu")));
        EXPECT_TRUE(draws(machine, QStringLiteral("menu-exit-section"), isNotice));
        machine.keepScreenshot(QStringLiteral("session-ended-menu"));
        ASSERT_TRUE(machine.click(QStringLiteral("menu-return-to-game")));
    }

    // Whether the fake's presence rooms are told that the player stands on tile (`x`, `y`), facing any way:
    // a game its renewal restored from the saved game faces as that game loads, in time.
    ::testing::AssertionResult toldStandingAt(const std::string& playerID, int x, int y)
    {
        const auto expected = QStringLiteral("stands at %1, %2 on map 1.1 facing ").arg(x).arg(y);
        const auto id = QString::fromStdString(playerID);
        if (waitFor([&] { return service.presenceOf(id).startsWith(expected); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the fake was last told that " << playerID << " " << service.presenceOf(id).toStdString();
    }

    // Whether each player sees the other on the next tile, Ash east of Misty, in time.
    void expectBothSeeEachOther()
    {
        struct Sight {
            PlayerMachine& viewer;
            QPoint other;
        };
        for (const auto& sight :
            { Sight { *players[0].machine, { -1, 0 } }, Sight { *players[1].machine, { 1, 0 } } }) {
            std::optional<GamePicture> seen;
            const bool sees = waitFor([&] {
                seen = gamePicture(sight.viewer);
                return seen && seen->drawnAt(sight.other.x(), sight.other.y());
            });
            if (seen)
                sight.viewer.keepPicture(seen->window, QStringLiteral("sees-the-other"));
            EXPECT_TRUE(sees) << "no figure " << sight.other.x() << ", " << sight.other.y()
                              << " tiles from the player";
        }
    }

    // The player's chat panel still holds each of `lines`, written before the player's world session was
    // renewed.
    static void expectChatKept(PlayerMachine& machine, const QStringList& lines)
    {
        ASSERT_TRUE(machine.click(QStringLiteral("game-chat")));
        for (const auto& line : lines)
            EXPECT_TRUE(draws(
                machine, QStringLiteral("chat-lines"), [&](const QString& drawn) { return drawn == line; }))
                << line.toStdString() << " is gone from the chat panel";
        machine.keepScreenshot(QStringLiteral("chat-kept"));
        closeChat(machine);
    }

    // What expectChatBothWays(`line`) has the players write.
    QStringList bothWays(const QString& line) const
    {
        QStringList written;
        for (const auto& player : players)
            written.append(QString::fromStdString(player.login) + QStringLiteral(": ") + line);
        return written;
    }

    // Each player writes `line` and the other's chat line shows it.
    void expectChatBothWays(const QString& line)
    {
        for (int sender = 0; sender < 2; ++sender) {
            auto& from = players[sender];
            auto& to = *players[1 - sender].machine;
            const auto text = QString::fromStdString(from.login) + QStringLiteral(": ") + line;
            const auto relayedBefore = service.chatLines().size();
            ASSERT_NO_FATAL_FAILURE(chat(*from.machine, text));
            EXPECT_TRUE(relayedChat(from.id, relayedBefore)) << from.machine->errors().toStdString();
            EXPECT_TRUE(draws(to, QStringLiteral("game-passive-chat"),
                [&](const QString& drawn) { return drawn.endsWith(text); }));
        }
    }
};

// Each join's credential lasts a minute: under the sanitizers on a loaded machine, time for both players to
// come back and trade (a fifth of it); the first lapse is waited for, so it lasts no longer.
class WorldSessionTest : public WorldReturnTest {
protected:
    WorldSessionTest()
        : WorldReturnTest({ QStringLiteral("--join-seconds"), QStringLiteral("60") })
    {
    }
};

// Three times the credentials lapse while both play: first as their lifetime runs out, then as the service
// ends them early; once Ash saves while offline. Ash comes back by clicking the badge, Misty through the game
// menu's Reconnect Server: both are in the world again each time, seen where they stand, and chat both ways,
// what they wrote before still in their panels; the first time, they trade at once, before the renewed
// credentials lapse in turn.
TEST_F(WorldSessionTest, ALapsedWorldSessionIsToldAndOneActionBringsThePlayerBackIntoTheWorld)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    // Ash faces Misty from the next tile east.
    for (const auto* key : { "Right", "Right", "Down", "Down", "Down", "Left" })
        ASSERT_TRUE(ash.hold(QString::fromLatin1(key)));
    for (const auto* key : { "Down", "Down", "Left" })
        ASSERT_TRUE(misty.hold(QString::fromLatin1(key)));

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 1)
            ASSERT_TRUE(service.endJoinCredentials()) << service.errors().toStdString();
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_NO_FATAL_FAILURE(expectToldTheSessionEnded(*player.machine));
        }
        if (round == 2)
            ASSERT_TRUE(saveInTheGame(ash)) << ash.errors().toStdString();
        // Reconnecting restores the service's save: each game tells the rooms afresh where it stands.
        for (const auto& player : players)
            service.forgetPresenceOf(QString::fromStdString(player.id));
        ASSERT_TRUE(ash.click(QStringLiteral("game-connection-badge"))) << ash.errors().toStdString();
        ASSERT_TRUE(misty.click(QStringLiteral("game-menu")));
        ASSERT_TRUE(misty.click(QStringLiteral("menu-reconnect"))) << misty.errors().toStdString();
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            EXPECT_TRUE(waitFor([&] {
                return !player.machine->locate(QStringLiteral("game-connection-status"));
            })) << "still offline; "
                << player.machine->errors().toStdString();
        }
        ASSERT_TRUE(toldStandingAt(players[0].id, 12, 13)) << ash.errors().toStdString();
        ASSERT_TRUE(toldStandingAt(players[1].id, 11, 13)) << misty.errors().toStdString();
        if (round == 1) {
            // At once, before the renewed credentials lapse in turn; Ash turns to Misty again where the game
            // came back facing another way.
            if (!service.presenceOf(QString::fromStdString(players[0].id))
                     .endsWith(QStringLiteral("facing 3")))
                ASSERT_TRUE(ash.hold(QStringLiteral("Left")));
            ASSERT_TRUE(toldStanding(players[0].id, 12, 13, west)) << ash.errors().toStdString();
            ASSERT_TRUE(meetWithA(ash, "meetingPresses"));
            ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
            ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
            expectPikachuAndCharmanderTraded();
            for (auto& player : players) {
                ASSERT_TRUE(menuSays(*player.machine, QStringLiteral("Trade complete.")));
                ASSERT_TRUE(player.machine->chooseInMenu(QStringLiteral("exit")));
            }
        }
        expectBothSeeEachOther();
        // What both wrote in the last round is still in each panel after the renewal.
        if (round > 1)
            for (auto& player : players)
                ASSERT_NO_FATAL_FAILURE(
                    expectChatKept(*player.machine, bothWays(QStringLiteral("back %1").arg(round - 1))));
        ASSERT_NO_FATAL_FAILURE(expectChatBothWays(QStringLiteral("back %1").arg(round)));
    }
}

// Offline once the service ended the credential (its lifetime the sign-in's, so that the join and the save
// before never race it), the player saves in the game and still leaves to the character list, the save
// staying on this computer, and joins again into the world, where the chat still shows what he wrote.
TEST_F(WorldReturnTest, AnOfflinePlayerLeavesToTheCharactersAndJoinsTheWorldAgain)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    player.id = character(accounts, player.login, player.username).value().id;
    auto& machine = *player.machine;
    ASSERT_TRUE(machine.hold(QString::fromLatin1(player.partnerKey))) << machine.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
    ASSERT_TRUE(toldStanding(player.id, 11, 11, south)) << machine.errors().toStdString();
    const auto written = QStringLiteral("before leaving");
    const auto relayedBefore = service.chatLines().size();
    ASSERT_NO_FATAL_FAILURE(chat(machine, written));
    ASSERT_TRUE(relayedChat(player.id, relayedBefore)) << machine.errors().toStdString();
    ASSERT_TRUE(service.endJoinCredentials()) << service.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectToldTheSessionEnded(machine));
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();

    ASSERT_TRUE(machine.click(QStringLiteral("profileHomeButton")));
    const auto tile = QStringLiteral("tile-") + QString::fromStdString(player.id);
    EXPECT_TRUE(waitFor([&] { return machine.locate(tile).has_value(); }))
        << "the character list did not show; " << machine.errors().toStdString();
    machine.keepScreenshot(QStringLiteral("left-offline"));
    ASSERT_TRUE(machine.click(tile)) << machine.errors().toStdString();
    ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile"))) << machine.errors().toStdString();
    ASSERT_TRUE(showsTheGame(machine)) << machine.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("game-connection-status")); }))
        << "still offline; " << machine.errors().toStdString();
    EXPECT_TRUE(toldStanding(player.id, 11, 11, south)) << machine.errors().toStdString();
    // The line written before leaving is still in the chat panel of the game joined again.
    expectChatKept(machine, { written });
}

// Ash's app dies while Misty's game is held for his trade: she plays on, and once he has started his app
// again and joined, both are in the world, see each other, chat and trade.
TEST_F(WorldReturnTest, ARequesterWhoseAppDiedDuringTheCheckComesBackAndBothTrade)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    auto& ash = players[0];
    ash.settings = { { QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable),
        QStringLiteral("reserved") } };
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    auto& misty = *players[1].machine;
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    ASSERT_TRUE(ash.machine->killedBySignal(SIGKILL)) << ash.machine->errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return !misty.locate(QStringLiteral("pryl-menu")).has_value(); }))
        << "Misty's game stays held; " << misty.errors().toStdString();

    service.forgetPresenceOf(QString::fromStdString(ash.id));
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    ASSERT_TRUE(showsTheGame(*ash.machine)) << ash.machine->errors().toStdString();
    ASSERT_TRUE(toldStandingAt(ash.id, 12, 13)) << ash.machine->errors().toStdString();
    ASSERT_TRUE(toldStandingAt(players[1].id, 11, 13)) << misty.errors().toStdString();
    if (!service.presenceOf(QString::fromStdString(ash.id)).endsWith(QStringLiteral("facing 3")))
        ASSERT_TRUE(ash.machine->hold(QStringLiteral("Left")));
    ASSERT_TRUE(toldStanding(ash.id, 12, 13, west)) << ash.machine->errors().toStdString();
    expectBothSeeEachOther();
    ASSERT_NO_FATAL_FAILURE(expectChatBothWays(QStringLiteral("back again")));
    ASSERT_TRUE(meetWithA(*ash.machine, "meetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
    expectPikachuAndCharmanderTraded();
}

} // namespace
} // namespace quorhost::twoapps
