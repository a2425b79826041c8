// Players who traded go on to exchange, or give a gift, judged by what their windows show on top: each menu
// that says the trade or the exchange is complete shows under no cover, and each player returns to the game,
// its picture on top, standing where the exchange left him.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

// What Ash gives Misty after their first trade, and what she gives him for it (none: a gift), by species.
struct Offer {
    const char* name;
    const char* given;
    const char* received;
};

class ExchangeAfterTradeTest : public TwoPlayersTest, public ::testing::WithParamInterface<Offer> {
protected:
    // Each player is told `complete` by the menu over the game, on top, and returns to the game.
    void seeAndReturn(const QString& complete)
    {
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            auto& machine = *player.machine;
            ASSERT_TRUE(menuSays(machine, complete)) << machine.errors().toStdString();
            EXPECT_TRUE(showsOnTop(machine, QStringLiteral("pryl-menu")));
            ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("exit")));
            ASSERT_TRUE(backInTheGame(machine)) << machine.errors().toStdString();
        }
    }
};

TEST_P(ExchangeAfterTradeTest, LeavesBothPlayersInTheGameUnderNoCover)
{
    const Offer& offer = GetParam();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    Player& ash = players[0];
    Player& misty = players[1];

    // Ash meets Misty and trades his Pikachu for her Charmander.
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(seeAndReturn(QStringLiteral("Trade complete.")));

    // Ash gives Misty his Bulbasaur, for her Squirtle or as a gift.
    ASSERT_TRUE(meetWithA(*ash.machine, "exchangeMeetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerExchange(QString::fromLatin1(offer.given),
        offer.received ? std::optional(QString::fromLatin1(offer.received)) : std::nullopt));
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(seeAndReturn(QStringLiteral("Exchange complete. Saved and synchronized.")));

    // Each game, continued from the save made for the exchange, tells the world where its player stands.
    EXPECT_TRUE(toldStanding(misty.id, 11, 13, west)) << misty.machine->errors().toStdString();
    EXPECT_TRUE(toldStanding(ash.id, 12, 13, west)) << ash.machine->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Offers, ExchangeAfterTradeTest,
    ::testing::Values(Offer { "Exchange", "BULBASAUR", "SQUIRTLE" }, Offer { "Gift", "BULBASAUR", nullptr }),
    [](const ::testing::TestParamInfo<Offer>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorhost::twoapps
