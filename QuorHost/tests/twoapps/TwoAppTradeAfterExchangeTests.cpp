// Two players who traded go on to exchange, trade again, give a gift and trade once more, judged by what
// their windows show on top: each menu that says an exchange or a trade is complete shows under no cover, and
// each player returns to the game, its picture on top, before the next one.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

class TradeAfterExchangeTest : public TwoPlayersTest {
protected:
    // Each player's menu says `complete` over the game, on top, and the player returns to the game.
    void bothSeeAndReturn(const QString& complete)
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

    // Ash, facing Misty, meets her again and offers his `own` for her `wanted`; she accepts.
    void tradeAgain(const QString& own, const QString& wanted, const char* presses)
    {
        auto& ash = *players[0].machine;
        auto& misty = *players[1].machine;
        ASSERT_TRUE(meetWithA(ash, presses));
        ASSERT_NO_FATAL_FAILURE(offerTrade(own, wanted));
        ASSERT_TRUE(menuTitled(ash, QStringLiteral("REQUEST SENT"))) << ash.errors().toStdString();
        ASSERT_TRUE(menuTitled(misty, tradeRequestTitle)) << misty.errors().toStdString();
        ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(bothSeeAndReturn(QStringLiteral("Trade complete.")));
    }

    // Ash, facing Misty, meets her again and gives `given` for her `received`, or as a gift; she accepts.
    void exchange(const game::PartyMember& given, const game::PartyMember* received, const char* presses)
    {
        ASSERT_TRUE(meetWithA(*players[0].machine, presses));
        ASSERT_NO_FATAL_FAILURE(offerExchange(given, received));
        ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(
            bothSeeAndReturn(QStringLiteral("Exchange complete. Saved and synchronized.")));
    }
};

TEST_F(TradeAfterExchangeTest, AnExchangeAndAGiftEachLeaveBothPlayersInTheGameAndFreeToTradeAgain)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(bothSeeAndReturn(QStringLiteral("Trade complete.")));

    // Ash: Charmander, Bulbasaur; Misty: Squirtle, Pikachu. An exchange swaps Bulbasaur and Squirtle, and a
    // trade swaps them back.
    ASSERT_NO_FATAL_FAILURE(exchange(game::bulbasaur, &game::squirtle, "exchangePresses"));
    ASSERT_NO_FATAL_FAILURE(
        tradeAgain(QStringLiteral("SQUIRTLE"), QStringLiteral("BULBASAUR"), "tradePresses"));

    // Ash gives his Bulbasaur away, and trades his Charmander for Misty's Pikachu.
    ASSERT_NO_FATAL_FAILURE(exchange(game::bulbasaur, nullptr, "giftPresses"));
    ASSERT_NO_FATAL_FAILURE(
        tradeAgain(QStringLiteral("CHARMANDER"), QStringLiteral("PIKACHU"), "tradeAfterGiftPresses"));

    const auto settled = [](const fakeservice::FakeLedgerState& ledger) {
        return ledger.trades.size() == 3 && ledger.exchanges.size() == 2
            && std::ranges::all_of(ledger.exchanges,
                [](const auto& exchange) { return exchange.second["state"] == "collected"; });
    };
    for (const auto& held : { Holding { players[0], { game::pikachu.species } },
             Holding { players[1],
                 { game::squirtle.species, game::charmander.species, game::bulbasaur.species } } }) {
        SCOPED_TRACE(held.player.login);
        EXPECT_TRUE(savedAndAdmitted(
            *held.player.machine, held.player.id, held.party, settled, "three trades and two exchanges"));
    }
}

} // namespace
} // namespace quorhost::twoapps
