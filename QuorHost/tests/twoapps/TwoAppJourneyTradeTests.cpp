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

    // Ash, one tile west of Misty, asks her for an exchange, and she for a trade, then the other way round,
    // each accepted: the four hand the Pokémon round to the parties they started from. Each game faces
    // south then, as it loaded its save.
    void exchangeAndTradeAskedByEach(const std::vector<WordAppearances*>& watched)
    {
        const QString exchanged = QStringLiteral("Exchange complete. Saved and synchronized.");
        ASSERT_NO_FATAL_FAILURE(turn(ash, "Right", east));
        ASSERT_TRUE(meetWithA(*ash.machine, "ashExchangeMeetingPresses"));
        ASSERT_NO_FATAL_FAILURE(
            offerExchangeFrom(ash, misty, QStringLiteral("BULBASAUR"), QStringLiteral("SQUIRTLE")));
        ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &ash, &misty }, exchanged));
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(3));

        // Ash holds Pikachu and Squirtle, Misty Bulbasaur and Charmander.
        ASSERT_NO_FATAL_FAILURE(turn(misty, "Left", west));
        ASSERT_NO_FATAL_FAILURE(trade(misty, ash, QStringLiteral("CHARMANDER"), QStringLiteral("PIKACHU")));
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(3));

        // A trade leaves each player standing as he stood.
        ASSERT_TRUE(meetWithA(*misty.machine, "mistyExchangeMeetingPresses"));
        ASSERT_NO_FATAL_FAILURE(
            offerExchangeFrom(misty, ash, QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
        ASSERT_TRUE(ash.machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &ash, &misty }, exchanged));
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(3));

        ASSERT_NO_FATAL_FAILURE(turn(ash, "Right", east));
        ASSERT_NO_FATAL_FAILURE(trade(ash, misty, QStringLiteral("SQUIRTLE"), QStringLiteral("BULBASAUR")));
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(3));
    }

    // The player, facing south on his tile of the start's row, turns with `key` to face `facing`.
    void turn(Player& player, const char* key, Facing facing)
    {
        const int x = &player == &ash ? 10 : 11;
        ASSERT_TRUE(player.machine->hold(QString::fromLatin1(key))) << player.machine->errors().toStdString();
        ASSERT_TRUE(toldStanding(player.id, x, 11, facing)) << player.machine->errors().toStdString();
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
    ASSERT_NO_FATAL_FAILURE(turn(ash, "Right", east));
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

    WordAppearances ashWords(*ash.machine);
    WordAppearances mistyWords(*misty.machine);
    ASSERT_NO_FATAL_FAILURE(exchangeAndTradeAskedByEach({ &ashWords, &mistyWords }));
    EXPECT_EQ(ashWords.all(), QString()) << "Ash was told over his game";
    EXPECT_EQ(mistyWords.all(), QString()) << "Misty was told over her game";
    expectPartnersBackAfter(1);

    // Started once more, neither is told anything, and both exchange and trade again.
    ASSERT_NO_FATAL_FAILURE(expectNothingToldAtOneMoreStart({ &ash, &misty }));
    WordAppearances ashAgain(*ash.machine);
    WordAppearances mistyAgain(*misty.machine);
    ASSERT_NO_FATAL_FAILURE(exchangeAndTradeAskedByEach({ &ashAgain, &mistyAgain }));
    EXPECT_EQ(ashAgain.all(), QString()) << "Ash was told over his game";
    EXPECT_EQ(mistyAgain.all(), QString()) << "Misty was told over her game";
    expectPartnersBackAfter(2);
}

} // namespace
} // namespace quorhost::twoapps
