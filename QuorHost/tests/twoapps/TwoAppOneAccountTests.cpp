// Two characters of one account meet, whether or not the one made the other after joining: the service trades
// between neither, so the meeting menu offers no trade or exchange, and says why before anything is chosen.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

class OneAccountTest : public TwoPlayersTest {
protected:
    OneAccountTest() { players[1].login = players[0].login; }

    // Ash, who walked up to Misty, reads in his meeting menu that she is a character of his own account and
    // is offered neither TRADE nor GIVE / EXCHANGE; his app logs why.
    void expectOfferedNoTradeAndToldWhy(const QString& screenshot)
    {
        auto& ash = *players[0].machine;
        const auto told = QString::fromStdString(players[1].username)
            + QStringLiteral(" is a character of your own account: characters of one account do not trade or "
                             "exchange with each other.");
        EXPECT_TRUE(menuShows(
            ash,
            [&](const PlayerMachine::Menu& menu) {
                QStringList rows;
                for (const auto& row : menu.rows)
                    rows.append(row.title);
                return menu.info.contains(told)
                    && rows
                    == QStringList { QStringLiteral("BATTLE"), QStringLiteral("CARD"),
                           QStringLiteral("EXIT") };
            },
            "no trade or exchange, and why"));
        ash.keepScreenshot(screenshot);
        QString logged;
        EXPECT_TRUE(waitFor([&] {
            logged += ash.errors();
            return logged.contains(QStringLiteral("tellurim.trade: No trade or exchange offered: ")
                + QString::fromStdString(players[1].username)
                + QStringLiteral(" is a character of this account."));
        })) << logged.toStdString();
    }
};

TEST_F(OneAccountTest, TwoCharactersOfOneAccountAreOfferedNoTradeAndToldWhy)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    accounts.create(players[0].login, password);
    for (auto& player : players) {
        player.id = accounts.createCharacter(player.login, player.username, worldtestbuild::region).id;
        player.machine = std::make_unique<PlayerMachine>(
            folder() / player.username, *service.profile(), player.settings);
    }
    for (auto& player : players) {
        SCOPED_TRACE(player.username);
        ASSERT_NO_FATAL_FAILURE(joinAndSave(player));
    }
    ASSERT_NO_FATAL_FAILURE(walkSideBySide());
    expectEachSeesTheOtherOnHisRow();
    ASSERT_TRUE(meetWithA(*players[0].machine, "meetingPresses"));
    expectOfferedNoTradeAndToldWhy(QStringLiteral("one-account-meeting"));
}

// Misty's character is made after Ash joined: his app learns the account's characters as the meeting menu
// opens, so it refuses both trades before anything is picked, as it does for a character it knew.
TEST_F(OneAccountTest, ACharacterMadeAfterTheJoinIsOfferedNoTradeAndToldWhy)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    accounts.create(players[0].login, password);
    for (auto& player : players) {
        SCOPED_TRACE(player.username);
        player.id = accounts.createCharacter(player.login, player.username, worldtestbuild::region).id;
        player.machine = std::make_unique<PlayerMachine>(
            folder() / player.username, *service.profile(), player.settings);
        ASSERT_NO_FATAL_FAILURE(joinAndSave(player));
    }
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    expectOfferedNoTradeAndToldWhy(QStringLiteral("one-account-made-after-the-join"));
    ASSERT_TRUE(players[0].machine->chooseInMenu(QStringLiteral("EXIT")));
    EXPECT_TRUE(backInTheGame(*players[0].machine));
}

} // namespace
} // namespace quorhost::twoapps
