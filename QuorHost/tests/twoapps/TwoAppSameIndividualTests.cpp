// Two new characters whose games hold the same Pokémon (the same trainer id and personality) cannot trade
// one for what the other already holds: the requester's game would refuse it, so the request is refused
// before anything is sent, with the reason on the menu, and both play on. Should such a trade be committed
// all the same, by devices whose app did not check it, both apps finish it. Two new games that drew their
// partners' personalities hold Pokémon of their own, and trade them.

#include "QuorHost/tests/twoapps/LedgerDevice.hpp"
#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include <algorithm>
#include <array>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// Whether the fake's ledger neither traded nor holds a request.
bool nothingRequested(const fakeservice::FakeLedgerState& ledger)
{
    return ledger.trades.empty() && ledger.requests.empty();
}

// Whether two records are of one individual: the same trainer's, of the same personality.
bool sameIndividual(const pryltrade::PartyMon& one, const pryltrade::PartyMon& other)
{
    return one.otId() == other.otId() && one.personality() == other.personality();
}

// Both players end their introductions with the same key, which picks Pikachu and Bulbasaur: with B the
// partners' fixed personalities, with A personalities each new game draws.
class TwoPlayersSamePartnersTest : public TwoPlayersTest {
protected:
    void joinWith(const char* partnerKey, ServiceAccounts& accounts)
    {
        for (auto& player : players)
            player.partnerKey = partnerKey;
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    }

    void joinMeetAndChooseTrade(const char* partnerKey)
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWith(partnerKey, accounts));
        ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
        ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("PIKACHU"), QStringLiteral("BULBASAUR")));
    }

    // Both players back in their games, no menu over them, each saved game the one the service admitted,
    // holding `party` (Ash's, then Misty's), and `settled` holds of the ledger.
    void expectBothPlayOn(const std::array<std::vector<std::int64_t>, 2>& parties,
        const std::function<bool(const fakeservice::FakeLedgerState&)>& settled, const std::string& what)
    {
        for (std::size_t index = 0; index < 2; ++index) {
            auto& player = players[index];
            SCOPED_TRACE(player.login);
            auto& machine = *player.machine;
            // A menu over the game is left with EXIT, as a player leaves it; one that closed by itself
            // meanwhile, as the other player's side of the meeting ended, needed no choice.
            if (machine.locate(QStringLiteral("pryl-menu")) && !machine.chooseInMenu(QStringLiteral("exit")))
                ASSERT_FALSE(machine.locate(QStringLiteral("pryl-menu"))) << "a menu without EXIT stays";
            EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }))
                << machine.errors().toStdString();
            EXPECT_TRUE(showsTheGame(machine));
            EXPECT_TRUE(savedAndAdmitted(machine, player.id, parties[index], settled, what));
        }
    }
};

TEST_F(TwoPlayersSamePartnersTest, ATradeForThePokemonTheRequesterAlreadyHoldsIsRefusedBeforeItIsSent)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndChooseTrade("z"));
    auto& ash = *players[0].machine;
    const auto refusal = QString::fromUtf8(prylsavecoordinator::UndeliverableTradeError::text(
        prylsavecoordinator::UndeliverableTradeError::Case::changedIncoming));
    ASSERT_TRUE(menuSays(ash, refusal)) << ash.errors().toStdString();
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(nothingRequested(*ledger)) << "a request was sent";
    expectBothPlayOn({ std::vector<std::int64_t> { game::pikachu.species, game::bulbasaur.species },
                         std::vector<std::int64_t> { game::pikachu.species, game::bulbasaur.species } },
        nothingRequested, "no trade and no request");
}

// Both games saved and the service holds their saves. Each player then goes on on another device, whose app
// does not check a trade: there Ash offers his Pikachu for Misty's Bulbasaur, and Misty accepts, though
// each game already holds the Pokémon it is owed. Each player's app, started again with no history of the
// trade, finishes it from what the service holds: the incoming Pokémon takes the slot of the given one,
// which the commit took away, and both play on, the trade delivered and collected on both sides.
TEST_F(TwoPlayersSamePartnersTest, ACommittedTradeForWhatEachGameAlreadyHoldsEndsOnBothSides)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWith("z", accounts));
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        auto& machine = *player.machine;
        ASSERT_TRUE(waitFor([&] {
            const auto held = service.savedInCustody(player.id, worldprofile::romSHA1());
            return held && held->image == machine.savedImage();
        })) << "the service does not hold the game's save; "
            << machine.errors().toStdString();
        machine.kill();
    }

    auto& ash = players[0];
    auto& misty = players[1];
    LedgerDevice ashsOtherDevice(accounts, ash.login, ash.id);
    LedgerDevice mistysOtherDevice(accounts, misty.login, misty.id);
    const auto request = ashsOtherDevice.reserve(misty.id, 0, 1);
    mistysOtherDevice.acceptOffered();
    const auto committed = service.ledger();
    ASSERT_TRUE(committed);
    ASSERT_EQ(committed->trades.size(), 1u) << "the service holds the committed trade";
    EXPECT_TRUE(sameIndividual(request.toGiven, ledgerParty(committed->saves.at(ash.id)).at(1)))
        << "Ash's game does not hold the Bulbasaur it is owed";
    EXPECT_TRUE(sameIndividual(request.fromGiven, ledgerParty(committed->saves.at(misty.id)).at(0)))
        << "Misty's game does not hold the Pikachu she is owed";

    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(player));
    }
    expectBothPlayOn({ std::vector<std::int64_t> { game::bulbasaur.species, game::bulbasaur.species },
                         std::vector<std::int64_t> { game::pikachu.species, game::pikachu.species } },
        oneTradeCollected, "one trade collected");
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->trades.size(), 1u);
    for (const char* side : { "from", "to" })
        EXPECT_EQ(ledger->trades.begin()->second[side]["stage"], "delivered") << side;
    for (const auto& player : players)
        EXPECT_TRUE(waitFor([&] { return journalSettled(*player.machine); }))
            << player.login << "'s trade journal keeps an open trade";
}

TEST_F(TwoPlayersSamePartnersTest, NewGamesThatDrewTheirPartnersTradeTheSameSpecies)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndChooseTrade("x"));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_TRUE(menuTitled(ash, QStringLiteral("REQUEST SENT"))) << ash.errors().toStdString();
    ASSERT_TRUE(menuTitled(misty, tradeRequestTitle)) << misty.errors().toStdString();
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(menuSays(*player.machine, QStringLiteral("Trade complete.")))
            << player.machine->errors().toStdString();
    }
    expectBothPlayOn({ std::vector<std::int64_t> { game::bulbasaur.species, game::bulbasaur.species },
                         std::vector<std::int64_t> { game::pikachu.species, game::pikachu.species } },
        oneTradeCollected, "one trade collected");
}

// Both players end their introductions with L, which names the first partner "SPARKY", and trade their
// SPARKYs: each game receives the other's Pikachu under its own name for the species, both sides are
// delivered and collected, both journals settled, and no menu is left over either game.
TEST_F(TwoPlayersSamePartnersTest, NamedPokemonTradedEachWayArriveUnderTheirSpeciesName)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWith("a", accounts));
    // Each game's first save, its party led by its SPARKY.
    std::array<pryltrade::PartyMon, 2> given { savedParty(players[0].machine->savedImage().value()).at(0),
        savedParty(players[1].machine->savedImage().value()).at(0) };
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    // The other player's Pokémon are listed by species.
    ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("SPARKY"), QStringLiteral("PIKACHU")));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_TRUE(menuTitled(misty, tradeRequestTitle)) << misty.errors().toStdString();
    // The request names what arrives, under the name it will have.
    const auto saysLine = [](PlayerMachine& machine, const QString& start) {
        return menuShows(
            machine,
            [&](const PlayerMachine::Menu& menu) {
                return std::ranges::any_of(
                    menu.info, [&](const QString& line) { return line.startsWith(start); });
            },
            start.toStdString());
    };
    EXPECT_TRUE(saysLine(misty, QStringLiteral("You receive: SPARKY, which arrives as PIKACHU  Level ")));
    misty.keepScreenshot(QStringLiteral("named-request"));
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
    for (auto* machine : { &ash, &misty }) {
        ASSERT_TRUE(menuSays(*machine, QStringLiteral("Trade complete."))) << machine->errors().toStdString();
        EXPECT_TRUE(saysLine(*machine, QStringLiteral("You received PIKACHU and ")))
            << "the completed trade says what each player received";
    }
    misty.keepScreenshot(QStringLiteral("named-trade-complete"));
    expectBothPlayOn({ std::vector<std::int64_t> { game::pikachu.species, game::bulbasaur.species },
                         std::vector<std::int64_t> { game::pikachu.species, game::bulbasaur.species } },
        oneTradeCollected, "one trade collected");

    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    const auto pikachu = worldprofile::tradeSession().speciesNameBytes(game::pikachu.species).value();
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(players[index].login);
        const auto received = ledgerParty(ledger->saves.at(players[index].id)).at(0);
        EXPECT_TRUE(sameIndividual(received, given[1 - index])) << "the other player's Pikachu";
        EXPECT_TRUE(std::ranges::equal(received.nickname(), pikachu)) << "under the species' own name";
        EXPECT_FALSE(std::ranges::equal(given[1 - index].nickname(), pikachu)) << "it left as SPARKY";
        EXPECT_TRUE(waitFor([&] { return journalSettled(*players[index].machine); }));
    }
}

} // namespace
} // namespace quorhost::twoapps
