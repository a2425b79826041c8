// Two players exchange Pokémon as players do: they meet in the world, one chooses GIVE / EXCHANGE in the
// meeting menu and offers his first Pokémon for the other's second; the other's menu opens on the request
// and he accepts it. Each game then holds the Pokémon it received exactly once, in its battery save, in the
// save the service admitted and in the party it plays with, and the service holds one delivery for each.

#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

namespace quorhost::testing {
namespace {

using PlayerWorldExchangeTest = PlayerWorldTradersTest;

TEST_F(PlayerWorldExchangeTest, TwoPlayersWhoMetExchangeThroughTheInGameMenuAndBothGamesHoldTheirNewPokemon)
{
    gary.makeModel(
        garyCharacter.profile, garyCharacter.authority, garyCharacter.credential, serviceHTTP, clock);
    ash.play();
    gary.play();
    const auto heads = std::pair(fake.ledger().current(ash.id), fake.ledger().current(gary.id));
    meet();
    offerExchange();
    EXPECT_GT(fake.ledger().current(ash.id).revision, heads.first.revision)
        << "Ash's game saved for the exchange";
    EXPECT_GT(fake.ledger().current(gary.id).revision, heads.second.revision)
        << "Gary's game saved for the exchange";

    // Gary's menu opens on the request by itself, saying what goes each way; he accepts it.
    ASSERT_TRUE(waitFor([&] { return gary.menu.title().startsWith(QStringLiteral("EXCHANGE WITH ")); }))
        << gary.describe();
    EXPECT_TRUE(gary.menu.info().value(0).startsWith(QStringLiteral("You give: No. 25 \u00B7 Lv. ")))
        << gary.describe();
    EXPECT_TRUE(gary.menu.info().value(1).startsWith(QStringLiteral("You receive: No. 1 \u00B7 Lv. ")))
        << gary.describe();
    gary.choose(QStringLiteral("accept"));

    struct Expected {
        WorldTrader* trader;
        std::vector<std::int64_t> party;
    };
    for (const auto& expected : { Expected { &ash, { 25, 4 } }, Expected { &gary, { 7, 1 } } }) {
        WorldTrader& trader = *expected.trader;
        SCOPED_TRACE(trader.name);
        // The menu stays until the exchange is saved on both sides; then the player returns to the game.
        ASSERT_TRUE(waitFor([&] {
            return trader.menu.info().contains(QStringLiteral("Exchange complete. Saved and synchronized."));
        })) << trader.describe();
        trader.choose(QStringLiteral("exit"));
        EXPECT_TRUE(waitFor([&] {
            return !trader.model->prylInteractionOpen() && !trader.model->paused()
                && trader.playingSpecies() == expected.party;
        })) << trader.describe();
        EXPECT_EQ(trader.storedSpecies(), expected.party);
        EXPECT_EQ(fake.ledger().socialDeliveries(trader.id), 1u);
        // The hub admitted the save the ledger holds, which is the one on the device.
        EXPECT_TRUE(waitFor([&] {
            const auto& admission = trader.hub().admission();
            return admission && admission->head == fake.ledger().current(trader.id);
        })) << trader.describe();
        const auto stored = trader.batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader.id).digest);
    }
}

} // namespace
} // namespace quorhost::testing
