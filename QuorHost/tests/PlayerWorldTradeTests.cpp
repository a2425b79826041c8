// Two players trade as players do: they meet in the world, one chooses TRADE in the meeting menu, both
// hubs prepare the trade on saves their games make, the offer goes out from the in-game trade menu and the
// other accepts it in his; each game then holds the other's Pokémon, in its battery save, in the save the
// service admitted and in the party it plays with.

#include "QuorHost/tests/PlayerWorldTradersFixture.hpp"

namespace quorhost::testing {
namespace {

// The first option of the trader's menu whose id starts with `prefix`, once one is shown enabled.
QString firstOption(WorldTrader& trader, const QString& prefix)
{
    QString found;
    testsupport::waitUntil(
        [&] {
            for (const QVariant& option : trader.menu.options()) {
                const auto map = option.toMap();
                if (map.value("id").toString().startsWith(prefix) && map.value("enabled").toBool()) {
                    found = map.value("id").toString();
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(90));
    return found;
}

const prylsavecoordinator::SaveTradeCoordinator& hubOf(WorldTrader& trader)
{
    return dynamic_cast<const OnlineSaveHub&>(trader.model->saveHub()).coordinator();
}

using PlayerWorldTradeTest = PlayerWorldTradersTest;

TEST_F(PlayerWorldTradeTest, TwoPlayersWhoMetTradeThroughTheInGameMenuAndBothGamesHoldTheirNewPokemon)
{
    play(ash);
    play(gary);
    ASSERT_EQ(ash.storedSpecies(), (std::vector<std::int64_t> { 1, 4 }));
    ASSERT_EQ(gary.storedSpecies(), (std::vector<std::int64_t> { 7, 25 }));
    const auto heads = std::pair(fake.ledger().current(ash.id), fake.ledger().current(gary.id));
    meet();

    // Ash chooses TRADE; once both hubs prepared the trade, his menu lists his party and then Gary's, and he
    // offers his first Pokémon for Gary's second.
    ash.menu.choose(QStringLiteral("TRADE"));
    const QString own = firstOption(ash, QStringLiteral("own:"));
    ASSERT_FALSE(own.isEmpty()) << ash.describe() << "\n" << gary.describe();
    ash.menu.choose(own);
    choose(ash, QStringLiteral("confirm-own"));
    ASSERT_TRUE(waitFor([&] { return ash.menu.options().size() > 2; })) << ash.describe();
    const QString wanted = ash.menu.options().value(1).toMap().value("id").toString();
    ASSERT_TRUE(wanted.startsWith("peer:")) << ash.describe();
    ash.menu.choose(wanted);
    choose(ash, QStringLiteral("confirm-peer"));
    ASSERT_TRUE(waitFor([&] { return ash.menu.title() == QStringLiteral("REQUEST SENT"); }))
        << ash.describe();
    for (const auto& [trader, head] : { std::pair(&ash, heads.first), std::pair(&gary, heads.second) })
        EXPECT_GT(fake.ledger().current(trader->id).revision, head.revision)
            << trader->name << "'s game did not save for the trade";

    // Gary's menu opens on the request by itself; he accepts it.
    ASSERT_TRUE(waitFor([&] { return gary.menu.title() == QStringLiteral("TRADE REQUEST"); }))
        << gary.describe();
    EXPECT_EQ(gary.menu.info().value(0), QStringLiteral("Ash wants to trade."));
    choose(gary, QStringLiteral("accept"));

    ASSERT_TRUE(waitFor([&] {
        return ash.storedSpecies() == std::vector<std::int64_t> { 25, 4 }
        && gary.storedSpecies() == std::vector<std::int64_t> { 7, 1 };
    })) << ash.describe()
        << "\n"
        << gary.describe();
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
    for (WorldTrader* trader : { &ash, &gary }) {
        SCOPED_TRACE(trader->name);
        const auto admitted = [&] {
            const auto& admission = hubOf(*trader).admission();
            return admission && admission->head == fake.ledger().current(trader->id);
        };
        EXPECT_TRUE(waitFor(admitted)) << "the hub did not admit the ledger's head; " << trader->describe();
        const auto stored = trader->batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader->id).digest)
            << "the battery holds the save the service admitted";
    }
    // Each menu closes once its trade is done, and each game plays on with the new party.
    struct Expected {
        WorldTrader* trader;
        std::vector<std::int64_t> party;
    };
    for (const auto& expected : { Expected { &ash, { 25, 4 } }, Expected { &gary, { 7, 1 } } }) {
        WorldTrader& trader = *expected.trader;
        EXPECT_TRUE(waitFor([&] {
            return !trader.model->prylInteractionOpen() && !trader.model->paused()
                && trader.playingSpecies() == expected.party;
        })) << trader.describe();
    }
}

} // namespace
} // namespace quorhost::testing
