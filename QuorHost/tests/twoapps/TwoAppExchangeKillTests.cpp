// An exchange or a gift of two players on two machines, with a process killed (SIGKILL) at a step after the
// accept that writes or sends: the app of the player whose request the service carried out without its
// answer reaching him, the local service, or both apps; or the app of the player whose delivery was just
// stored, before it is sent. Each killed app is started again on its folders and joined as a player does,
// who then leaves whatever menu shows. Both players are back in their games under no cover and no badge,
// each game and each save the service admitted holds its share exactly once, the ledger holds the exchange
// collected by both, and the two trade with each other at once.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <cctype>
#include <csignal>
#include <ostream>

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

class ExchangeKillTest : public TwoPlayersTest, public ::testing::WithParamInterface<ExchangeKillPoint> {
protected:
    // The characters' names are those the fixture gives Ash and Misty.
    ExchangeKillTest()
        : TwoPlayersTest(
            holdingOptions(GetParam(), GetParam().side == Side::requester ? "ash_trainer" : "misty_trainer"))
    {
        EXPECT_EQ(stepOwner().username, GetParam().side == Side::requester ? "ash_trainer" : "misty_trainer");
        if (!GetParam().action)
            stepOwner().settings = diesAt(QStringLiteral("social sealed"));
    }

    Player& stepOwner() { return players[GetParam().side == Side::requester ? 0 : 1]; }

    // Whether the fake told that it holds the reply to the point's request, in time.
    bool replyHeld()
    {
        const QString held
            = QStringLiteral("Held: the social exchange's %1 of %2 ")
                  .arg(QString::fromLatin1(GetParam().action), QString::fromStdString(stepOwner().username));
        return waitFor([&] { return service.output().contains(held); });
    }

    // The player leaves each menu that shows once it lets him, as a player does, until his game shows on top
    // under no cover and no badge, in time.
    static ::testing::AssertionResult playsOn(PlayerMachine& machine)
    {
        for (const QDeadlineTimer playing(2 * deadline); !playing.hasExpired();) {
            if (const auto menu = machine.menu()) {
                const auto exit
                    = std::ranges::find(menu->rows, QStringLiteral("exit"), &PlayerMachine::Menu::Row::id);
                if (exit != menu->rows.end() && exit->enabled)
                    machine.chooseInMenu(QStringLiteral("exit"));
            } else if (const auto onTop = machine.onTopOf(QStringLiteral("gameDisplay")); onTop
                       && onTop->contains(QStringLiteral("gameDisplay"))
                       && !machine.locate(QStringLiteral("game-connection-status"))) {
                return ::testing::AssertionSuccess();
            }
            waitFor([] { return false; }, std::chrono::milliseconds(200));
        }
        machine.keepScreenshot(QStringLiteral("not-playing-on"));
        const auto menu = machine.menu();
        return ::testing::AssertionFailure()
            << (menu ? "the menu " + menu->title.toStdString()
                           + " stays: " + menu->info.join(QStringLiteral(" / ")).toStdString()
                     : std::string("the game is covered or its badge shows"));
    }

    // Each player holds `party`, in his game and in the save the service admitted, and the ledger holds the
    // exchange collected by both beside `trades` trades collected by both.
    void expectHeld(const std::vector<std::int64_t> (&parties)[2], std::size_t trades)
    {
        const auto settled = [trades](const fakeservice::FakeLedgerState& ledger) {
            return ledger.exchanges.size() == 1 && ledger.exchanges.begin()->second["state"] == "collected"
                && ledger.trades.size() == trades
                && std::ranges::all_of(ledger.trades, [](const auto& trade) {
                       return trade.second["from"]["collected"] == true
                           && trade.second["to"]["collected"] == true;
                   });
        };
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(players[side].login);
            EXPECT_TRUE(savedAndAdmitted(*players[side].machine, players[side].id, parties[side], settled,
                "the exchange and " + std::to_string(trades) + " trade(s) collected"));
        }
    }
};

TEST_P(ExchangeKillTest, EachPokemonEndsInOneGameAndBothPlayOnAndTrade)
{
    const ExchangeKillPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerExchange(
        QStringLiteral("BULBASAUR"), point.gift ? std::nullopt : std::optional(QStringLiteral("SQUIRTLE"))));
    ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));

    Player& owner = stepOwner();
    if (point.action)
        ASSERT_TRUE(replyHeld()) << service.output().toStdString();
    else
        ASSERT_TRUE(owner.machine->killedBySignal(SIGKILL))
            << owner.login << "'s app did not die at its sealed delivery; "
            << owner.machine->errors().toStdString();
    std::vector<Player*> killed;
    if (point.victim == Victim::service) {
        service.kill();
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

    // Ash gave Bulbasaur, for Squirtle or for nothing.
    const std::vector<std::int64_t> exchanged[2]
        = { point.gift ? std::vector<std::int64_t> { game::pikachu.species }
                       : std::vector<std::int64_t> { game::pikachu.species, game::squirtle.species },
              point.gift ? std::vector<std::int64_t> { game::squirtle.species, game::charmander.species,
                  game::bulbasaur.species }
                         : std::vector<std::int64_t> { game::bulbasaur.species, game::charmander.species } };
    expectHeld(exchanged, 0);

    // Each game continued from its delivered save facing south: Ash turns back west to Misty, and trades his
    // Pikachu for her Charmander.
    ASSERT_TRUE(players[0].machine->hold(QStringLiteral("Left")));
    ASSERT_TRUE(toldStanding(players[0].id, 12, 13, west)) << players[0].machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        trade(players[0], players[1], QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    std::vector<std::int64_t> traded[2] = { exchanged[0], exchanged[1] };
    std::ranges::replace(traded[0], game::pikachu.species, game::charmander.species);
    std::ranges::replace(traded[1], game::charmander.species, game::pikachu.species);
    expectHeld(traded, 1);
}

INSTANTIATE_TEST_SUITE_P(SocialSteps, ExchangeKillTest, ::testing::ValuesIn(exchangeKillPoints),
    [](const ::testing::TestParamInfo<ExchangeKillPoint>& info) { return pointName(info.param); });

} // namespace
} // namespace quorhost::twoapps
