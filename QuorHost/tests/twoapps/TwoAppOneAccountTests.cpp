// Two characters of one account meet: the service trades between neither, so neither meeting menu offers a
// trade or an exchange, and each says why before anything is chosen.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

class OneAccountTest : public TwoPlayersTest {
protected:
    OneAccountTest() { players[1].login = players[0].login; }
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
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    auto& ash = *players[0].machine;
    const auto menu = ash.menu();
    ASSERT_TRUE(menu);
    ash.keepScreenshot(QStringLiteral("one-account-meeting"));
    EXPECT_TRUE(menu->info.contains(QString::fromStdString(players[1].username)
        + QStringLiteral(" is a character of your own account: characters of one account do not trade or "
                         "exchange with each other.")))
        << menu->info.join(QStringLiteral(" | ")).toStdString();
    QStringList rows;
    for (const auto& row : menu->rows)
        rows.append(row.title);
    EXPECT_EQ(
        rows, (QStringList { QStringLiteral("BATTLE"), QStringLiteral("CARD"), QStringLiteral("EXIT") }));
}

// Misty's character is made after Ash joined, so his app does not know it as his own: the service refuses
// the trade after the picks, in words, and offers no retry of what it refused; EXIT takes him back to his
// game.
TEST_F(OneAccountTest, ACharacterMadeAfterTheJoinIsRefusedInWordsWithNoRetry)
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
    auto& ash = *players[0].machine;
    ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    ASSERT_TRUE(menuShows(
        ash,
        [](const PlayerMachine::Menu& menu) {
            return menu.info.contains(QStringLiteral("Trade not possible: these two characters share an "
                                                     "account, a player or a campaign."))
                && menu.rows.size() == 1 && menu.rows.front().id == QStringLiteral("exit");
        },
        "the refusal with EXIT alone"))
        << ash.errors().toStdString();
    ash.keepScreenshot(QStringLiteral("one-account-refused"));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("exit")));
    EXPECT_TRUE(backInTheGame(ash));
}

} // namespace
} // namespace quorhost::twoapps
