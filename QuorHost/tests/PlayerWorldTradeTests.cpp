// Two players trade as players do: they meet in the world, one chooses TRADE in the meeting menu, both
// hubs prepare the trade on saves their games make, the offer goes out from the in-game trade menu and the
// other accepts it in his; each game then holds the other's Pokémon, in its battery save, in the save the
// service admitted and in the party it plays with.

#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

namespace quorhost::testing {
namespace {

using PlayerWorldTradeTest = PlayerWorldTradersTest;

TEST_F(PlayerWorldTradeTest, TwoPlayersWhoMetTradeThroughTheInGameMenuAndBothGamesHoldTheirNewPokemon)
{
    gary.makeModel(
        garyCharacter.profile, garyCharacter.authority, garyCharacter.credential, serviceHTTP, clock);
    ash.play();
    gary.play();
    ASSERT_EQ(ash.storedSpecies(), (std::vector<std::int64_t> { 1, 4 }));
    ASSERT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 25 }));
    const auto heads = std::pair(fake.ledger().current(ash.id), fake.ledger().current(gary.id));
    meet();
    offerTrade();
    EXPECT_GT(fake.ledger().current(ash.id).revision, heads.first.revision)
        << "Ash's game saved for the trade";
    EXPECT_GT(fake.ledger().current(gary.id).revision, heads.second.revision)
        << "Gary's game saved for the trade";

    // Gary's menu opens on the request by itself; he accepts it.
    ASSERT_TRUE(waitFor([&] { return gary.menu.title() == QStringLiteral("TRADE REQUEST"); }))
        << gary.describe();
    // The service names the requester by his character's username.
    EXPECT_EQ(gary.menu.info().value(0), QStringLiteral("ash_k_trainer wants to trade."));
    gary.choose(QStringLiteral("accept"));

    ASSERT_TRUE(waitFor([&] {
        return ash.storedSpecies() == std::vector<std::int64_t> { 25, 4 }
        && gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 };
    })) << ash.describe()
        << "\n"
        << gary.describe();
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
    struct Expected {
        WorldTrader* trader;
        std::vector<std::int64_t> party;
    };
    for (const auto& expected : { Expected { &ash, { 25, 4 } }, Expected { &gary, { 7, 1 } } }) {
        WorldTrader& trader = *expected.trader;
        SCOPED_TRACE(trader.name);
        expectLedgerSaveAdmittedAndStored(trader);
        // The menu says the trade is complete; closed, the game plays on with the new party.
        EXPECT_TRUE(waitFor([&] { return trader.menu.info().contains(QStringLiteral("Trade complete.")); }))
            << trader.describe();
        trader.choose(QStringLiteral("exit"));
        EXPECT_TRUE(waitFor([&] {
            return !trader.model->prylInteractionOpen() && !trader.model->paused()
                && trader.playingSpecies() == expected.party;
        })) << trader.describe();
    }
}

} // namespace
} // namespace quorhost::testing
