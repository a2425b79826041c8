// A journey by the region ferry, there and back, taken after the player opened GIVE / EXCHANGE with the other
// player and left it: back in Kanto the two exchange and trade, each asking the other, and do so again once
// both apps started once more. Each menu tells the outcome in its own window, and neither player is told
// anything over his game.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

class JourneyTradeTest : public TwoPlayersTest {
protected:
    // The region ferry's first visit plays a new game whose trainer the cartridge names ASH: only a
    // character of that name may make it.
    JourneyTradeTest() { players[0].username = "ASH"; }

    Player& ash = players[0];
    Player& misty = players[1];

    // Ash, one tile west of Misty, asks her for an exchange, and she him for a trade, then the other way
    // round, each accepted: the four hand the Pokémon round to the parties they started from. An exchange
    // continues each game from its save, facing south; a trade leaves each player standing as he stood.
    // Neither is told anything over his game meanwhile: each menu tells its outcome itself.
    void exchangeAndTradeAskedByEach()
    {
        WordAppearances ashWords(*ash.machine);
        WordAppearances mistyWords(*misty.machine);
        const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
        const struct {
            Player& asking;
            Player& asked;
            bool exchanges;
            const char* given;
            const char* received;
            // Whether the asking player faces south first.
            bool turns;
        } rounds[] {
            { ash, misty, true, "BULBASAUR", "SQUIRTLE", true },
            { misty, ash, false, "CHARMANDER", "PIKACHU", true },
            { misty, ash, true, "PIKACHU", "CHARMANDER", false },
            { ash, misty, false, "SQUIRTLE", "BULBASAUR", true },
        };
        for (const auto& round : rounds) {
            SCOPED_TRACE(round.asking.login + (round.exchanges ? " exchanges " : " trades ") + round.given);
            if (round.turns)
                ASSERT_NO_FATAL_FAILURE(turnToTheOther(round.asking));
            const auto given = QString::fromLatin1(round.given);
            const auto received = QString::fromLatin1(round.received);
            if (round.exchanges)
                ASSERT_NO_FATAL_FAILURE(exchange(round.asking, round.asked, given, received));
            else
                ASSERT_NO_FATAL_FAILURE(trade(round.asking, round.asked, given, received));
            watchWords(
                watched, [] { return false; }, std::chrono::seconds(3));
        }
        EXPECT_EQ(ashWords.all(), QString()) << "Ash was told over his game";
        EXPECT_EQ(mistyWords.all(), QString()) << "Misty was told over her game";
    }

    // The player, facing south on his tile of the start's row, Ash one tile west of Misty, turns to face the
    // other.
    void turnToTheOther(Player& player)
    {
        const bool isAsh = &player == &ash;
        ASSERT_TRUE(player.machine->hold(isAsh ? QStringLiteral("Right") : QStringLiteral("Left")))
            << player.machine->errors().toStdString();
        ASSERT_TRUE(toldStanding(player.id, isAsh ? 10 : 11, 11, isAsh ? east : west))
            << player.machine->errors().toStdString();
    }

    // Both games hold the partners they started with, saved and admitted, after `rounds` rounds of two
    // exchanges and two trades, each collected.
    void expectPartnersBackAfter(std::size_t rounds)
    {
        const auto settled = [rounds](const fakeservice::FakeLedgerState& ledger) {
            return ledger.trades.size() == 2 * rounds && ledger.exchanges.size() == 2 * rounds
                && std::ranges::all_of(ledger.exchanges,
                    [](const auto& exchange) { return exchange.second["state"] == "collected"; });
        };
        for (const auto& held : { Holding { ash, { game::pikachu.species, game::bulbasaur.species } },
                 Holding { misty, { game::squirtle.species, game::charmander.species } } }) {
            SCOPED_TRACE(held.player.login);
            EXPECT_TRUE(savedAndAdmitted(
                *held.player.machine, held.player.id, held.party, settled, "the exchanges and trades"));
        }
    }
};

TEST_F(JourneyTradeTest, AfterTheExchangeWasOpenedAJourneyThereAndBackLeavesBothToExchangeAndTradeEachWay)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    auto& app = *ash.machine;

    // Ash steps west, in front of the clerk, and turns back east to Misty, who stays on the start tile. He
    // opens GIVE / EXCHANGE, whose list shows, and leaves it and the meeting.
    for (const auto* key : { "Left", "Left" })
        ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(turnToTheOther(ash));
    ASSERT_TRUE(meetWithA(app, "meetingPresses"));
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("GIVE / EXCHANGE"))) << app.errors().toStdString();
    ASSERT_TRUE(menuSays(app, QStringLiteral("Choose Pokémon, items or TMs to give.")))
        << app.errors().toStdString();
    ASSERT_TRUE(waitFor([&] {
        if (!app.menu())
            return true;
        app.chooseInMenu(QStringLiteral("exit"));
        return false;
    })) << "the menus stay";

    // To Hoenn, whose new game plays by itself, and from Hoenn's clerk, two tiles west of its start, back
    // to Kanto, where the game continues from the save it made as he left.
    ASSERT_TRUE(app.hold(QStringLiteral("Left"))) << app.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(sailByRegionFerry(app, worldtestbuild::ferryRegion));
    for (const auto* key : { "Left", "Left" })
        ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(sailByRegionFerry(app, worldtestbuild::region));
    ASSERT_TRUE(toldStanding(ash.id, 10, 11, south)) << app.errors().toStdString();

    ASSERT_NO_FATAL_FAILURE(exchangeAndTradeAskedByEach());
    expectPartnersBackAfter(1);

    // Started once more, neither is told anything, and both exchange and trade again.
    ASSERT_NO_FATAL_FAILURE(expectNothingToldAtOneMoreStart({ &ash, &misty }));
    ASSERT_NO_FATAL_FAILURE(exchangeAndTradeAskedByEach());
    expectPartnersBackAfter(2);
}

} // namespace
} // namespace quorhost::twoapps
