// An exchange or a gift of two players on two machines, with a process killed (SIGKILL) at a step after the
// accept that writes or sends: the app of the player whose request the service carried out without its
// answer reaching him, the local service, or both apps; or the app of the player whose delivery was just
// stored, before it is sent. Each killed app is started again on its folders and joined as a player does,
// who then leaves whatever menu shows. Both players are back in their games under no cover and no badge,
// each game and each save the service admitted holds its share exactly once, the ledger holds the exchange
// collected by both, and the two trade with each other at once. So too when the requester's world session
// ends before his delivery reached his game, and he saves in his game, offline, meanwhile.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <cctype>
#include <csignal>
#include <ostream>
#include <string_view>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// Whose step it is: the player who asked (Ash) or the one who accepted (Misty).
enum class Side { requester, receiver };
// What dies at the step.
enum class Victim { app, service, bothApps };

// A step after the accept: the social exchange request `action` of `side`, carried out by the service with
// its reply held, or (no action) the delivery `side`'s app stored before sending it, where that app ends
// itself; what is killed there; whether the exchange is a gift; and whether every run kills at it (the
// others run only when TELLURIM_TWO_APP_ALL_KILL_POINTS is 1).
struct ExchangeKillPoint {
    const char* action;
    Side side;
    Victim victim;
    bool gift;
    bool everyRun;
};

// Every run kills where the issue was seen most: the requester's app once the service took his delivery,
// and the service once it took the gift's accept.
const ExchangeKillPoint exchangeKillPoints[] = {
    { "accept", Side::receiver, Victim::app, false, false },
    { "accept", Side::receiver, Victim::service, false, false },
    { "accept", Side::receiver, Victim::service, true, true },
    { "accept", Side::receiver, Victim::bothApps, false, false },
    { nullptr, Side::requester, Victim::app, false, false },
    { nullptr, Side::requester, Victim::bothApps, true, false },
    { nullptr, Side::receiver, Victim::app, true, false },
    { nullptr, Side::receiver, Victim::bothApps, false, false },
    { "deliver", Side::requester, Victim::app, false, true },
    { "deliver", Side::requester, Victim::app, true, false },
    { "deliver", Side::requester, Victim::service, false, false },
    { "deliver", Side::requester, Victim::bothApps, true, false },
    { "deliver", Side::receiver, Victim::app, false, false },
    { "deliver", Side::receiver, Victim::service, true, false },
    { "deliver", Side::receiver, Victim::bothApps, false, false },
    { "collect", Side::requester, Victim::app, true, false },
    { "collect", Side::requester, Victim::service, false, false },
    { "collect", Side::requester, Victim::bothApps, false, false },
    { "collect", Side::receiver, Victim::app, false, false },
    { "collect", Side::receiver, Victim::service, false, false },
    { "collect", Side::receiver, Victim::bothApps, true, false },
};

std::string pointName(const ExchangeKillPoint& point)
{
    std::string name = point.gift ? "Gift" : "Exchange";
    name += point.side == Side::requester ? "Requester" : "Receiver";
    name += point.action
        ? std::string(1, static_cast<char>(std::toupper(point.action[0]))) + (point.action + 1)
        : std::string("Sealed");
    name += point.victim == Victim::app ? "App" : point.victim == Victim::service ? "Service" : "BothApps";
    return name;
}

void PrintTo(const ExchangeKillPoint& point, std::ostream* out)
{
    *out << pointName(point);
}

// The service fake's options that hold the reply to the point's request, if it names one.
QStringList holdingOptions(const ExchangeKillPoint& point, const std::string& username)
{
    if (!point.action)
        return {};
    return { QStringLiteral("--hold-social-reply"), QString::fromLatin1(point.action),
        QString::fromStdString(username) };
}

// What the tests of an exchange that is interrupted share: Ash gives Misty his Bulbasaur, for her Squirtle or
// as a gift; then both play on, each holding his share, and trade.
class InterruptedExchangeTest : public TwoPlayersTest {
protected:
    using TwoPlayersTest::TwoPlayersTest;

    // Both join and meet, Ash sends the exchange or the gift, and Misty accepts it.
    void acceptedExchange(bool gift)
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
        ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
        ASSERT_NO_FATAL_FAILURE(offerExchange(
            QStringLiteral("BULBASAUR"), gift ? std::nullopt : std::optional(QStringLiteral("SQUIRTLE"))));
        ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
    }

    // Whether the fake told that it holds the reply to the social exchange request `action` of the player,
    // in time.
    bool replyHeld(const char* action, const Player& player)
    {
        const QString held = QStringLiteral("Held: the social exchange's %1 of %2 ")
                                 .arg(QString::fromLatin1(action), QString::fromStdString(player.username));
        return waitFor([&] { return service.output().contains(held); });
    }

    // The player leaves each menu that shows once it lets him, as a player does, until his game shows on top
    // under no cover, in time.
    static ::testing::AssertionResult leavesTheMenus(PlayerMachine& machine)
    {
        for (const QDeadlineTimer playing(2 * deadline); !playing.hasExpired();) {
            if (const auto menu = machine.menu()) {
                const auto exit
                    = std::ranges::find(menu->rows, QStringLiteral("exit"), &PlayerMachine::Menu::Row::id);
                if (exit != menu->rows.end() && exit->enabled)
                    machine.chooseInMenu(QStringLiteral("exit"));
            } else if (const auto onTop = machine.onTopOf(QStringLiteral("gameDisplay"));
                       onTop && onTop->contains(QStringLiteral("gameDisplay"))) {
                return ::testing::AssertionSuccess();
            }
            waitFor([] { return false; }, std::chrono::milliseconds(200));
        }
        machine.keepScreenshot(QStringLiteral("menu-stays"));
        if (const auto menu = machine.menu())
            return ::testing::AssertionFailure()
                << "the menu " << menu->title.toStdString()
                << " stays: " << menu->info.join(QStringLiteral(" / ")).toStdString();
        const auto onTop = machine.onTopOf(QStringLiteral("gameDisplay"));
        return ::testing::AssertionFailure()
            << "the game stays covered: "
            << (onTop ? onTop->join(QStringLiteral(" in ")).toStdString() : std::string("it does not show"));
    }

    // The player leaves the menus, and his game shows on top under no cover and no badge, in time.
    static ::testing::AssertionResult playsOn(PlayerMachine& machine)
    {
        if (auto left = leavesTheMenus(machine); !left)
            return left;
        if (waitFor([&] { return !machine.locate(QStringLiteral("game-connection-status")); }))
            return ::testing::AssertionSuccess();
        machine.keepScreenshot(QStringLiteral("badge-stays"));
        return ::testing::AssertionFailure() << "the connection badge stays";
    }

    // Each player holds `party`, in his game and in the save the service admitted, and the ledger holds the
    // exchange in the state `exchange` beside `trades` trades collected by both.
    void expectHeld(
        const std::vector<std::int64_t> (&parties)[2], const std::string& exchange, std::size_t trades)
    {
        const auto settled = [exchange, trades](const fakeservice::FakeLedgerState& ledger) {
            return ledger.exchanges.size() == 1 && ledger.exchanges.begin()->second["state"] == exchange
                && ledger.trades.size() == trades
                && std::ranges::all_of(ledger.trades, [](const auto& trade) {
                       return trade.second["from"]["collected"] == true
                           && trade.second["to"]["collected"] == true;
                   });
        };
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(players[side].login);
            EXPECT_TRUE(savedAndAdmitted(*players[side].machine, players[side].id, parties[side], settled,
                "the exchange " + exchange + " and " + std::to_string(trades) + " trade(s) collected"));
        }
    }

    // Each holds his share of the exchange or the gift, then they trade.
    void expectExchangedThenTrade(bool gift)
    {
        const std::vector<std::int64_t> exchanged[2]
            = { gift ? std::vector<std::int64_t> { game::pikachu.species }
                     : std::vector<std::int64_t> { game::pikachu.species, game::squirtle.species },
                  gift ? std::vector<std::int64_t> { game::squirtle.species, game::charmander.species,
                      game::bulbasaur.species }
                       : std::vector<std::int64_t> { game::bulbasaur.species, game::charmander.species } };
        expectHeld(exchanged, "collected", 0);
        ASSERT_NO_FATAL_FAILURE(tradeAfter(exchanged, "collected"));
    }

    // Ash turns east, then back west to Misty, each press only turning him whether his game faces west still
    // or south, as a game continued from a save its app was given does; the world follows each turn. He
    // trades his Pikachu for her Charmander: each then holds the other's, beside what `held` was, and the
    // exchange stays `exchange`.
    void tradeAfter(const std::vector<std::int64_t> (&held)[2], const std::string& exchange)
    {
        for (const auto& [key, facing] : { std::pair { "Right", east }, std::pair { "Left", west } }) {
            ASSERT_TRUE(players[0].machine->hold(QString::fromLatin1(key)));
            ASSERT_TRUE(toldStanding(players[0].id, 12, 13, facing))
                << players[0].machine->errors().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(
            trade(players[0], players[1], QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
        std::vector<std::int64_t> traded[2] = { held[0], held[1] };
        std::ranges::replace(traded[0], game::pikachu.species, game::charmander.species);
        std::ranges::replace(traded[1], game::charmander.species, game::pikachu.species);
        expectHeld(traded, exchange, 1);
    }
};

class ExchangeKillTest : public InterruptedExchangeTest,
                         public ::testing::WithParamInterface<ExchangeKillPoint> {
protected:
    // The characters' names are those the fixture gives Ash and Misty.
    ExchangeKillTest()
        : InterruptedExchangeTest(
            holdingOptions(GetParam(), GetParam().side == Side::requester ? "ash_trainer" : "misty_trainer"))
    {
        EXPECT_EQ(stepOwner().username, GetParam().side == Side::requester ? "ash_trainer" : "misty_trainer");
        if (!GetParam().action)
            stepOwner().settings = diesAt(QStringLiteral("social sealed"));
    }

    Player& stepOwner() { return players[GetParam().side == Side::requester ? 0 : 1]; }
};

TEST_P(ExchangeKillTest, EachPokemonEndsInOneGameAndBothPlayOnAndTrade)
{
    const ExchangeKillPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(point.gift));
    Player& owner = stepOwner();
    if (point.action)
        ASSERT_TRUE(replyHeld(point.action, owner)) << service.output().toStdString();
    else
        ASSERT_TRUE(owner.machine->killedBySignal(SIGKILL))
            << owner.login << "'s app did not die at its sealed delivery; "
            << owner.machine->errors().toStdString();
    std::vector<Player*> killed;
    if (point.victim == Victim::service) {
        service.kill();
        // Ash's screen, still waiting on a request Misty accepted, does not wait on in silence.
        if (point.action && std::string_view(point.action) == "accept")
            EXPECT_TRUE(toldMeetingLost(*players[0].machine, players[1].username))
                << players[0].machine->errors().toStdString();
    } else {
        for (auto& player : players) {
            if (point.victim == Victim::bothApps || &player == &owner) {
                player.machine->kill();
                killed.push_back(&player);
            }
        }
    }

    if (point.victim == Victim::service)
        service.restart({});
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    for (Player* player : killed) {
        SCOPED_TRACE(player->login);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(*player));
        ASSERT_TRUE(showsTheGame(*player->machine)) << player->machine->errors().toStdString();
    }
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(playsOn(*player.machine)) << player.machine->errors().toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(expectExchangedThenTrade(point.gift));
}

INSTANTIATE_TEST_SUITE_P(SocialSteps, ExchangeKillTest, ::testing::ValuesIn(exchangeKillPoints),
    [](const ::testing::TestParamInfo<ExchangeKillPoint>& info) { return pointName(info.param); });

// Ash's app asked after his request just before Misty accepted it, and the answer never came; then the
// service ended both players' world sessions, before Ash's app could deliver his share. His game plays on
// offline from his save from before the exchange, and he saves in it. Once both rejoin the world, each game
// holds its share of the exchange, which the service's save holds, and they trade.
class ExchangeSavedMeanwhileTest : public InterruptedExchangeTest {
protected:
    // Ash's character's name is the one the fixture gives him.
    ExchangeSavedMeanwhileTest()
        : InterruptedExchangeTest({ QStringLiteral("--hold-social-reply"), QStringLiteral("recover"),
            QStringLiteral("ash_trainer") })
    {
    }
};

TEST_F(ExchangeSavedMeanwhileTest, TheRequestersSaveBeforeHisDeliveryLandedStrandsNobody)
{
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(false));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_TRUE(replyHeld("recover", players[0])) << service.output().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto ledger = service.ledger();
        return ledger && ledger->exchanges.size() == 1
            && ledger->exchanges.begin()->second["state"] == "accepted";
    })) << "the service took Misty's accept";
    ASSERT_TRUE(service.endJoinCredentials()) << service.errors().toStdString();

    ASSERT_TRUE(leavesTheMenus(ash)) << ash.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(ash)) << ash.errors().toStdString();
    const auto savedMeanwhile = ash.savedImage();
    ASSERT_TRUE(savedMeanwhile);
    EXPECT_EQ(savedSpecies(*savedMeanwhile),
        (std::vector<std::int64_t> { game::pikachu.species, game::bulbasaur.species }))
        << "saved before his delivery reached his game";
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger && ledger->exchanges.size() == 1);
    EXPECT_FALSE(ledger->exchanges.begin()->second["delivered"].contains(players[0].id)) << "nor the service";
    ash.keepScreenshot(QStringLiteral("saved-meanwhile"));

    ASSERT_TRUE(ash.click(QStringLiteral("game-connection-badge"))) << ash.errors().toStdString();
    ASSERT_TRUE(leavesTheMenus(misty)) << misty.errors().toStdString();
    ASSERT_TRUE(misty.click(QStringLiteral("game-menu")));
    ASSERT_TRUE(misty.click(QStringLiteral("menu-reconnect"))) << misty.errors().toStdString();
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(playsOn(*player.machine)) << player.machine->errors().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(expectExchangedThenTrade(false));
}

// The service hung as Misty accepted, and died before it took her accept: the exchange ends with nothing
// moved, both play on in their games, and their next trade is told complete to both.
using ExchangeOutageTest = InterruptedExchangeTest;

TEST_F(ExchangeOutageTest, AnAcceptTheServiceNeverTookEndsTheExchangeAndTheNextTradeIsToldToBoth)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerExchange(QStringLiteral("BULBASAUR"), QStringLiteral("SQUIRTLE")));
    auto& misty = *players[1].machine;
    ASSERT_TRUE(service.stall());
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(menuSays(misty, QStringLiteral("Confirming and saving exchange…")))
        << misty.errors().toStdString();
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(playsOn(*player.machine)) << player.machine->errors().toStdString();
    }
    const std::vector<std::int64_t> untouched[2] = { { game::pikachu.species, game::bulbasaur.species },
        { game::squirtle.species, game::charmander.species } };
    expectHeld(untouched, "cancelled", 0);
    ASSERT_NO_FATAL_FAILURE(tradeAfter(untouched, "cancelled"));
}

} // namespace
} // namespace quorhost::twoapps
