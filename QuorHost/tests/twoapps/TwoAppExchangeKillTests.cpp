// An exchange or a gift of two players on two machines, with a process killed (SIGKILL) at a step after the
// accept that writes or sends: the app of the player whose request the service carried out without its
// answer reaching him, the local service, or both apps; or the app of the player whose delivery was just
// stored, before it is sent. Each killed app is started again on its folders and joined as a player does,
// who then leaves whatever menu shows, and is told over his game, once, what went each way while he was
// away; with the service killed, each player is told once, by his menu or over his game. Both players are
// back in their games under no cover and no badge, each game and each save the service admitted holds its
// share exactly once, the ledger holds the exchange collected by both, and the two trade with each other at
// once. So too when the requester's world session ends before his delivery reached his game, and he saves in
// his game, offline, meanwhile: he is told that his game went back to the exchange's save. And when one
// player has two exchanges left, one she already collected and one to deliver: each is settled, wherever
// the service lists it, and the first never takes her game back to it. An accept the service never took,
// as it hung or as her app died at the press, ends the exchange with nothing moved, and she is told so once.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"
#include "QuorHost/tests/twoapps/WordAppearances.hpp"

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

// The exchange screen's line of a Pokémon of the world cartridge's party.
QString listed(const char* name, const game::PartyMember& member)
{
    return QStringLiteral("%1 \u00B7 Lv. %2").arg(QString::fromLatin1(name)).arg(member.level);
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
        accounts.emplace(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(*accounts));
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

    // What a player is told over his game of an exchange with `peer` that finished with no menu showing it:
    // what he gave and received as the exchange screen lists them, none for nothing; `away`: it finished as
    // his game started again.
    static QString exchangeWord(const std::string& peer, const std::optional<QString>& given,
        const std::optional<QString>& received, bool away)
    {
        const QString name = QString::fromStdString(peer);
        const QString opening = away ? QStringLiteral("While you were away, ") : QString();
        const QString own = away ? QStringLiteral("your") : QStringLiteral("Your");
        if (given && received)
            return opening + own
                + QStringLiteral(" exchange with %1 was completed: you gave %2 and received %3.")
                      .arg(name, *given, *received);
        if (given)
            return opening + own
                + QStringLiteral(" gift to %1 was completed: you gave %2.").arg(name, *given);
        return opening
            + QStringLiteral("%1\u2019s gift to you was completed: you received %2.").arg(name, *received);
    }

    // Ash's Bulbasaur, given for Misty's Squirtle or as a gift, as `player` is told it.
    QString bulbasaurWord(const Player& player, bool gift, bool away) const
    {
        const QString bulbasaur = listed("BULBASAUR", game::bulbasaur);
        const std::optional<QString> squirtle
            = gift ? std::nullopt : std::optional(listed("SQUIRTLE", game::squirtle));
        if (&player == &players[0])
            return exchangeWord(players[1].username, bulbasaur, squirtle, away);
        return exchangeWord(players[0].username, squirtle, bulbasaur, away);
    }

    // A player watched as he plays on, and the word he is to be told over his game; `menuMayTell`: his
    // menu, open as the exchange finished, may tell it instead.
    struct Watched {
        Player* player;
        QString word;
        bool menuMayTell = false;
    };

    // Each watched player leaves each menu that shows once it lets him, while each is told the exchange by
    // his menu saying it is complete or by the word over his game, in time, and then until neither shows any
    // more and a few rounds of the trade monitor after: each separate showing of the word counts as a
    // telling, and so does each showing of the menu his app, since it started, logs he read; each must be
    // told once; meanwhile
    // none of the words of `untold` shows over that player's game. All are watched together: a word shows
    // for some seconds only.
    using Untold = std::pair<PlayerMachine*, QStringList>;
    ::testing::AssertionResult toldOnce(
        const std::vector<Watched>& watched, const std::vector<Untold>& untold = {})
    {
        std::vector<WordAppearances> tellings;
        for (const Watched& player : watched)
            tellings.emplace_back(
                *player.player->machine, QStringLiteral("Exchange complete. Saved and synchronized."));
        std::vector<WordAppearances> untoldWords;
        for (const auto& [machine, words] : untold)
            untoldWords.emplace_back(*machine);
        // Since the app's last start: a menu read before it was killed tells nothing to its next start.
        const auto menuTold = [&](std::size_t index) {
            return watched[index]
                .player->machine->tellingsSinceStart()
                .filter(QStringLiteral("Told by a menu: exchange "))
                .size();
        };
        const auto times
            = [&](std::size_t index) { return menuTold(index) + tellings[index].count(watched[index].word); };
        std::optional<QDeadlineTimer> settling;
        for (const QDeadlineTimer telling(2 * deadline);
             !telling.hasExpired() && !(settling && settling->hasExpired());) {
            bool showing = false;
            bool allTold = true;
            for (std::size_t index = 0; index < watched.size(); ++index) {
                PlayerMachine& machine = *watched[index].player->machine;
                WordAppearances& told = tellings[index];
                const int before = told.count(watched[index].word);
                told.look();
                if (told.count(watched[index].word) > before)
                    machine.keepScreenshot(QStringLiteral("told-exchange"));
                showing = showing || told.shows(watched[index].word) || told.menuShows();
                allTold = allTold && times(index) > 0;
                leaveTheMenu(machine);
            }
            for (std::size_t index = 0; index < untold.size(); ++index) {
                const auto& [machine, words] = untold[index];
                untoldWords[index].look();
                for (const QString& word : words)
                    if (untoldWords[index].count(word) > 0) {
                        machine->keepScreenshot(QStringLiteral("told-again"));
                        return ::testing::AssertionFailure() << "told again: " << word.toStdString();
                    }
            }
            if (showing || !allTold)
                settling.reset();
            else if (!settling)
                settling.emplace(std::chrono::seconds(4));
            waitFor([] { return false; }, std::chrono::milliseconds(200));
        }
        for (std::size_t index = 0; index < watched.size(); ++index) {
            const WordAppearances& told = tellings[index];
            const std::string& login = watched[index].player->login;
            if (times(index) == 0) {
                watched[index].player->machine->keepScreenshot(QStringLiteral("not-told"));
                return ::testing::AssertionFailure()
                    << login << " was not told " << watched[index].word.toStdString();
            }
            if (times(index) > 1)
                return ::testing::AssertionFailure()
                    << login << " was told " << times(index) << " times (" << menuTold(index)
                    << " by the menu, " << told.count(watched[index].word)
                    << " over the game): " << told.all().toStdString();
            if (told.menuCount() && !watched[index].menuMayTell)
                return ::testing::AssertionFailure()
                    << login << "'s menu, started again, told of the exchange";
        }
        return ::testing::AssertionSuccess();
    }

    // The player leaves the menus and plays on, and for a few rounds of the trade monitor after, none of
    // `words` shows over his game.
    static ::testing::AssertionResult toldNone(PlayerMachine& machine, const QStringList& words)
    {
        WordAppearances appearances(machine);
        return toldNone(machine, words, appearances);
    }

    // Likewise, counting what `appearances` saw before.
    static ::testing::AssertionResult toldNone(
        PlayerMachine& machine, const QStringList& words, WordAppearances& appearances)
    {
        QStringList shown;
        const auto watch = [&] {
            appearances.look();
            for (const QString& word : words)
                if (appearances.count(word) > 0 && !shown.contains(word)) {
                    shown.append(word);
                    machine.keepScreenshot(QStringLiteral("told-again"));
                }
            return false;
        };
        for (const QDeadlineTimer playing(2 * deadline); !playing.hasExpired();) {
            watch();
            if (machine.menu())
                leaveTheMenu(machine);
            else if (!machine.locate(QStringLiteral("game-connection-status")))
                break;
            waitFor([] { return false; }, std::chrono::milliseconds(200));
        }
        waitFor(watch, std::chrono::seconds(6));
        if (shown.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "told again: " << shown.join(QStringLiteral(" | ")).toStdString();
    }

    // Once more the player's app is started again, after he was told of the exchange: it tells him nothing of
    // it, whether as finished while he was away or not.
    void toldNothingAtTheNextStart(Player& player)
    {
        SCOPED_TRACE(player.login + " started once more");
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(player));
        WordAppearances appearances(*player.machine);
        ASSERT_TRUE(showsTheGame(*player.machine, { &appearances }))
            << player.machine->errors().toStdString();
        EXPECT_TRUE(toldNone(*player.machine, exchangeWords(player), appearances));
    }

    // What Misty is told of her acceptance of Ash's exchange or gift that the service never took: before her
    // game stopped, before the connection to the server was lost, or none of these.
    enum class Cutoff { gameStopped, connectionLost, none };
    QString acceptNotMadeWord(const Player& player, bool gift, Cutoff cutoff) const
    {
        const Player& peer = &player == &players[0] ? players[1] : players[0];
        const QString before = cutoff == Cutoff::gameStopped ? QStringLiteral(" before your game stopped")
            : cutoff == Cutoff::connectionLost
            ? QStringLiteral(" before the connection to the server was lost")
            : QString();
        return QStringLiteral(
            "Your acceptance of %1\u2019s %2 did not go through%3, so nothing was exchanged.")
            .arg(QString::fromStdString(peer.username),
                gift ? QStringLiteral("gift") : QStringLiteral("exchange request"), before);
    }

    // Every word over the game of the exchange of the test that `player` might be told, the gift's and the
    // exchange's, as finished while he was away or not, or as an acceptance of it that did not go through.
    QStringList exchangeWords(const Player& player) const
    {
        QStringList words;
        for (const bool gift : { false, true }) {
            for (const bool away : { false, true })
                words.append(bulbasaurWord(player, gift, away));
            for (const Cutoff cutoff : { Cutoff::gameStopped, Cutoff::connectionLost, Cutoff::none })
                words.append(acceptNotMadeWord(player, gift, cutoff));
        }
        return words;
    }

    // The player leaves the menu that shows, if it lets him.
    static void leaveTheMenu(PlayerMachine& machine)
    {
        if (const auto menu = machine.menu()) {
            const auto exit
                = std::ranges::find(menu->rows, QStringLiteral("exit"), &PlayerMachine::Menu::Row::id);
            if (exit != menu->rows.end() && exit->enabled)
                machine.chooseInMenu(QStringLiteral("exit"));
        }
    }

    // Misty's acceptance that the service never took: from now on, as both play on and leave whatever menu
    // shows, she is told once, over her game, `word`, and watched for some seconds after; Ash is told none of
    // the exchange's words, nor any of hers. Then she starts once more and is told nothing of it.
    void toldTheAcceptNotMade(const QString& word)
    {
        WordAppearances ash(*players[0].machine);
        WordAppearances misty(*players[1].machine);
        const auto playing = [&] {
            for (auto& player : players)
                leaveTheMenu(*player.machine);
        };
        EXPECT_TRUE(watchWords(
            { &ash, &misty },
            [&] {
                playing();
                return misty.count(word) > 0;
            },
            2 * deadline))
            << "Misty was not told: " << misty.all().toStdString() << "; "
            << players[1].machine->errors().toStdString();
        watchWords(
            { &ash, &misty },
            [&] {
                playing();
                return false;
            },
            std::chrono::seconds(12));
        EXPECT_EQ(misty.count(word), 1) << misty.all().toStdString();
        const QStringList untrue = exchangeWords(players[0]) + exchangeWords(players[1]);
        for (const QString& told : ash.appeared())
            EXPECT_FALSE(untrue.contains(told)) << "Ash was told " << told.toStdString();
        for (const QString& told : misty.appeared())
            EXPECT_TRUE(told == word || !untrue.contains(told)) << "Misty was told " << told.toStdString();
        ASSERT_NO_FATAL_FAILURE(toldNothingAtTheNextStart(players[1]));
    }

    // The player leaves each menu that shows once it lets him, as a player does, until his game shows on top
    // under no cover, or under its pause saying `paused`, in time.
    static ::testing::AssertionResult leavesTheMenus(
        PlayerMachine& machine, const std::optional<QString>& paused = std::nullopt)
    {
        for (const QDeadlineTimer playing(2 * deadline); !playing.hasExpired();) {
            if (machine.menu()) {
                leaveTheMenu(machine);
            } else if (const auto onTop = machine.onTopOf(QStringLiteral("gameDisplay"));
                       onTop && onTop->contains(QStringLiteral("gameDisplay"))) {
                return ::testing::AssertionSuccess();
            } else if (paused && onTop && onTop->contains(QStringLiteral("game-paused"))
                && machine.drawnTexts(QStringLiteral("game-paused"))
                       .value_or(QStringList {})
                       .contains(*paused)) {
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

    // Both games play on, each in the world.
    void expectBothPlayOn()
    {
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_TRUE(playsOn(*player.machine)) << player.machine->errors().toStdString();
        }
    }

    // Both play on, each holding his share of Ash's Bulbasaur exchanged for Misty's Squirtle.
    void expectBothPlayOnExchanged()
    {
        ASSERT_NO_FATAL_FAILURE(expectBothPlayOn());
        const std::vector<std::int64_t> exchanged[2] = { { game::pikachu.species, game::squirtle.species },
            { game::bulbasaur.species, game::charmander.species } };
        expectHeld(exchanged, "collected", 0);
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

    // Ash turns east, then back west, each press only turning him whether his game faces west still or
    // south, as a game continued from a save its app was given does; the world follows each turn.
    void turnAshWest()
    {
        for (const auto& [key, facing] : { std::pair { "Right", east }, std::pair { "Left", west } }) {
            ASSERT_TRUE(players[0].machine->hold(QString::fromLatin1(key)));
            ASSERT_TRUE(toldStanding(players[0].id, 12, 13, facing))
                << players[0].machine->errors().toStdString();
        }
    }

    // Ash turns back west to Misty and trades his Pikachu for her Charmander: each then holds the other's,
    // beside what `held` was, and the exchange stays `exchange`.
    void tradeAfter(const std::vector<std::int64_t> (&held)[2], const std::string& exchange)
    {
        ASSERT_NO_FATAL_FAILURE(turnAshWest());
        ASSERT_NO_FATAL_FAILURE(
            trade(players[0], players[1], QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
        std::vector<std::int64_t> traded[2] = { held[0], held[1] };
        std::ranges::replace(traded[0], game::pikachu.species, game::charmander.species);
        std::ranges::replace(traded[1], game::charmander.species, game::pikachu.species);
        expectHeld(traded, exchange, 1);
    }

    // The players' accounts, made as both join.
    std::optional<ServiceAccounts> accounts;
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

    // The service took Misty's accept before any kill: neither player is told it did not go through.
    std::vector<Untold> notAcceptNotMade()
    {
        std::vector<Untold> untold;
        for (auto& player : players) {
            QStringList words;
            for (const bool gift : { false, true })
                for (const Cutoff cutoff : { Cutoff::gameStopped, Cutoff::connectionLost, Cutoff::none })
                    words.append(acceptNotMadeWord(player, gift, cutoff));
            untold.emplace_back(player.machine.get(), words);
        }
        return untold;
    }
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
    // The other player's menu may have seen his share finish before the kill: that told him.
    Player& other = players[&owner == &players[0] ? 1 : 0];
    const auto shown = other.machine->menu();
    const bool otherToldBefore
        = shown && shown->info.contains(QStringLiteral("Exchange complete. Saved and synchronized."));
    const auto toBeTold = [&](Player& player) { return &player == &owner || !otherToldBefore; };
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
    // Each killed app started again tells what went each way while it was gone; with the service gone, each
    // is told once, by the menu that saw the exchange finish or over the game.
    for (Player* player : killed) {
        SCOPED_TRACE(player->login);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(*player));
        // Watched from the join on: the word can come and go before the game shows.
        if (toBeTold(*player))
            EXPECT_TRUE(
                toldOnce({ { player, bulbasaurWord(*player, point.gift, true) } }, notAcceptNotMade()))
                << player->machine->errors().toStdString();
        ASSERT_TRUE(showsTheGame(*player->machine)) << player->machine->errors().toStdString();
        if (toBeTold(*player))
            ASSERT_NO_FATAL_FAILURE(toldNothingAtTheNextStart(*player));
    }
    if (point.victim == Victim::service) {
        std::vector<Watched> watched;
        for (auto& player : players)
            if (toBeTold(player))
                watched.push_back({ &player, bulbasaurWord(player, point.gift, false), true });
        EXPECT_TRUE(toldOnce(watched, notAcceptNotMade()));
    }
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOn());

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
    // His share lands on the exchange's save, not on the one he made meanwhile, and he is told so.
    EXPECT_TRUE(toldOnce({ { &players[0],
        bulbasaurWord(players[0], false, false)
            + QStringLiteral(
                " Your game went back to its save from before the exchange to receive it: what you "
                "played after that save was not kept.") } }))
        << ash.errors().toStdString();
    // Her game, on the save the exchange was delivered into, plays on, or waits for her to reconnect when
    // the service ended her session before that save was admitted.
    ASSERT_TRUE(
        leavesTheMenus(misty, QStringLiteral("Reconnect to join this profile\u2019s saved adventure.")))
        << misty.errors().toStdString();
    ASSERT_TRUE(misty.click(QStringLiteral("game-menu")));
    ASSERT_TRUE(misty.click(QStringLiteral("menu-reconnect"))) << misty.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOn());
    ASSERT_NO_FATAL_FAILURE(expectExchangedThenTrade(false));
}

// Ash's app dies as it stores its delivery of his gift to Misty, which her app finishes: the gift is
// collected by her and not yet by him, and never takes her back to it: her game plays on. Ash plays his
// second character on another computer; Misty offers it her Squirtle for its Pikachu, it accepts, the
// service carries that out, and both apps die before either delivers it. Misty's next start finds both
// exchanges listed, in whatever order, and settles the second; the second character's start settles it too,
// and Ash's first character's start the gift. Each is told once what went each way while away, and each
// Pokémon is in one game.
class TwoExchangesTest : public InterruptedExchangeTest {
protected:
    static constexpr char secondCharacter[] = "ash_second";

    TwoExchangesTest()
        : InterruptedExchangeTest({ QStringLiteral("--hold-social-reply"), QStringLiteral("accept"),
            QString::fromLatin1(secondCharacter) })
    {
        players[0].settings = diesAt(QStringLiteral("social sealed"));
    }

    // Ash's second character, with a computer of its own.
    Player second { "ash", secondCharacter, "z", {}, nullptr, {} };
};

TEST_F(TwoExchangesTest, TwoExchangesLeftForOnePlayerAreEachSettledAndEachPokemonIsInOneGame)
{
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(true));
    auto& misty = *players[1].machine;
    ASSERT_TRUE(players[0].machine->killedBySignal(SIGKILL))
        << "Ash's app did not die at its sealed delivery; " << players[0].machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(
        seeAndReturn({ &players[1] }, QStringLiteral("Exchange complete. Saved and synchronized.")));
    const auto gift = service.ledger();
    ASSERT_TRUE(gift && gift->exchanges.size() == 1);
    ASSERT_EQ(gift->exchanges.begin()->second["collected"], nlohmann::json::array({ players[1].id }))
        << "the gift is collected by Misty alone";

    second.id = accounts->createCharacter(second.login, second.username, worldtestbuild::region).id;
    second.machine = std::make_unique<PlayerMachine>(folder() / second.username, *service.profile());
    ASSERT_NO_FATAL_FAILURE(joinAndSave(second));
    for (const auto* key : { "Right", "Right", "Down", "Down", "Down", "Left" })
        ASSERT_TRUE(second.machine->hold(QString::fromLatin1(key)));
    ASSERT_TRUE(toldStanding(second.id, 12, 13, west)) << second.machine->errors().toStdString();
    // All the while, the gift waiting for Ash left Misty's game to her.
    EXPECT_TRUE(showsOnTop(misty, QStringLiteral("gameDisplay")));
    ASSERT_TRUE(misty.hold(QStringLiteral("Right")));
    ASSERT_TRUE(toldStanding(players[1].id, 11, 13, east)) << misty.errors().toStdString();
    ASSERT_TRUE(meetWithA(misty, "secondMeetingPresses"));
    ASSERT_NO_FATAL_FAILURE(sendExchange(misty, QStringLiteral("SQUIRTLE"), QStringLiteral("PIKACHU")));
    ASSERT_TRUE(menuSays(misty, QStringLiteral("Request sent. Waiting for the other player to accept.")))
        << misty.errors().toStdString();
    ASSERT_TRUE(menuTitled(
        *second.machine, QStringLiteral("EXCHANGE WITH ") + QString::fromStdString(players[1].username)))
        << second.machine->errors().toStdString();
    ASSERT_TRUE(second.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(replyHeld("accept", second)) << service.output().toStdString();
    misty.kill();
    second.machine->kill();

    const QString squirtle = listed("SQUIRTLE", game::squirtle);
    const QString pikachu = listed("PIKACHU", game::pikachu);
    const std::vector<Watched> told { { &players[1], exchangeWord(second.username, squirtle, pikachu, true) },
        { &second, exchangeWord(players[1].username, pikachu, squirtle, true) },
        { &players[0], bulbasaurWord(players[0], true, true) } };
    // Misty first, while the gift still waits for Ash.
    for (const Watched& watched : told) {
        SCOPED_TRACE(watched.player->username);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(*watched.player));
        // Watched from the join on: on a busy machine the word can come and go before the game shows.
        EXPECT_TRUE(toldOnce({ watched })) << watched.player->machine->errors().toStdString();
        ASSERT_TRUE(showsTheGame(*watched.player->machine))
            << watched.player->machine->errors().toStdString();
        EXPECT_TRUE(playsOn(*watched.player->machine)) << watched.player->machine->errors().toStdString();
    }

    const auto bothCollected = [](const fakeservice::FakeLedgerState& ledger) {
        return ledger.exchanges.size() == 2
            && std::ranges::all_of(ledger.exchanges,
                [](const auto& exchange) { return exchange.second["state"] == "collected"; });
    };
    const Holding held[] { { players[0], { game::pikachu.species } },
        { players[1], { game::pikachu.species, game::charmander.species, game::bulbasaur.species } },
        { second, { game::squirtle.species, game::bulbasaur.species } } };
    for (const Holding& holding : held) {
        SCOPED_TRACE(holding.player.username);
        EXPECT_TRUE(savedAndAdmitted(*holding.player.machine, holding.player.id, holding.party, bothCollected,
            "both exchanges collected by both"));
    }
}

// The service hung as Misty accepted, and died before it took her accept: the exchange ends with nothing
// moved, she is told once that her acceptance did not go through before the connection was lost, Ash nothing
// untrue, both play on in their games, and their next trade is told complete to both.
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
    ASSERT_NO_FATAL_FAILURE(
        toldTheAcceptNotMade(acceptNotMadeWord(players[1], false, Cutoff::connectionLost)));
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOn());
    const std::vector<std::int64_t> untouched[2] = { { game::pikachu.species, game::bulbasaur.species },
        { game::squirtle.species, game::charmander.species } };
    expectHeld(untouched, "cancelled", 0);
    ASSERT_NO_FATAL_FAILURE(tradeAfter(untouched, "cancelled"));
}

// Misty's app dies at her press of ACCEPT on Ash's gift, once the press is kept and before anything of it
// reached the service. Ash's menu, still open, says only that the request ended with nothing exchanged.
// Started again, she is told once that her acceptance did not go through before her game stopped, and
// nothing at one more start; both play on, nothing moved, and they trade.
class ExchangeAcceptPressKillTest : public InterruptedExchangeTest {
protected:
    ExchangeAcceptPressKillTest() { players[1].settings = diesAt(QStringLiteral("exchange accept pressed")); }
};

TEST_F(ExchangeAcceptPressKillTest, AnAcceptKilledAtItsPressIsToldOnceAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(true));
    ASSERT_TRUE(players[1].machine->killedBySignal(SIGKILL))
        << "Misty's app did not die at her press; " << players[1].machine->errors().toStdString();
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger && ledger->exchanges.size() == 1);
    EXPECT_EQ(ledger->exchanges.begin()->second["state"], "offered") << "nothing of the accept was sent";

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[1]));
    auto& ash = *players[0].machine;
    ASSERT_TRUE(menuSays(ash, QStringLiteral("Request ended. No assets were exchanged.")))
        << ash.errors().toStdString();
    // Watched from the join on: on a busy machine the word can come and go before the game shows.
    ASSERT_NO_FATAL_FAILURE(toldTheAcceptNotMade(acceptNotMadeWord(players[1], true, Cutoff::gameStopped)));
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOn());
    const std::vector<std::int64_t> untouched[2] = { { game::pikachu.species, game::bulbasaur.species },
        { game::squirtle.species, game::charmander.species } };
    expectHeld(untouched, "cancelled", 0);
    ASSERT_NO_FATAL_FAILURE(tradeAfter(untouched, "cancelled"));
}

// What dies 3 s after Misty's exchange menu said "Exchange complete.", once she could read it: her app, or
// the service, which comes back.
struct ShownCompleteKill {
    const char* name;
    Victim victim;
};

void PrintTo(const ShownCompleteKill& kill, std::ostream* out)
{
    *out << kill.name;
}

class ExchangeShownCompleteKillTest : public InterruptedExchangeTest,
                                      public ::testing::WithParamInterface<ShownCompleteKill> { };

// Ash's exchange with Misty completes, and her menu says so; 3 s later, longer than it takes to read it,
// before she leaves the menu, her app or the service dies. The menu told her: started again, or with the
// service back, nothing over her game tells her again. Ash is told once, by his menu (with the service
// killed, one that said so before the kill told him) or over his game, and each holds his share.
TEST_P(ExchangeShownCompleteKillTest, AnExchangeItsMenuShowedCompleteIsNotToldAgainAfterTheKill)
{
    const QString complete = QStringLiteral("Exchange complete. Saved and synchronized.");
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(false));
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_TRUE(menuSays(misty, complete)) << misty.errors().toStdString();
    bool ashSawItComplete = false;
    const auto ashLooks = [&] {
        const auto menu = ash.menu();
        ashSawItComplete = ashSawItComplete || (menu && menu->info.contains(complete));
    };
    // The kill lands at a fixed time after what the menu showed, not after work the test waits for.
    for (const QDeadlineTimer kill(std::chrono::milliseconds(3000)); !kill.hasExpired();)
        ashLooks();
    // Hers are watched from her join on: a word told again can come and go before her game shows.
    WordAppearances mistyWords(misty);
    if (GetParam().victim == Victim::app) {
        misty.kill();
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[1]));
        ASSERT_TRUE(showsTheGame(misty, { &mistyWords })) << misty.errors().toStdString();
    } else {
        service.kill();
        // An answer on its way as the service died may still have shown his menu complete.
        ashLooks();
        service.restart({});
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    }

    const std::vector<Untold> mistyUntold { { &misty, exchangeWords(players[1]) } };
    if (GetParam().victim == Victim::service && ashSawItComplete) {
        EXPECT_TRUE(toldNone(ash, exchangeWords(players[0]))) << ash.errors().toStdString();
    } else {
        EXPECT_TRUE(toldOnce({ { &players[0], bulbasaurWord(players[0], false, false), true } }, mistyUntold))
            << ash.errors().toStdString();
    }
    EXPECT_TRUE(toldNone(misty, exchangeWords(players[1]), mistyWords)) << misty.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOnExchanged());
}

INSTANTIATE_TEST_SUITE_P(ShownComplete, ExchangeShownCompleteKillTest,
    ::testing::Values(
        ShownCompleteKill { "ReceiverApp", Victim::app }, ShownCompleteKill { "Service", Victim::service }),
    [](const ::testing::TestParamInfo<ShownCompleteKill>& info) { return std::string(info.param.name); });

// The service dies as it takes Misty's accept of Ash's gift, and comes back while Ash has the chat open:
// his app settles the gift and its word waits under the chat, where his app is killed. Started again, he is
// told once, over his game, that his gift was completed while he was away; once more started, nothing.
class WordUnderTheChatTest : public InterruptedExchangeTest {
protected:
    WordUnderTheChatTest()
        : InterruptedExchangeTest({ QStringLiteral("--hold-social-reply"), QStringLiteral("accept"),
            QStringLiteral("misty_trainer") })
    {
        // Ash's app says when a word waits to be told, whatever rules the tests' environment sets.
        players[0].settings
            = { { QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tellurim.words=true") } };
    }
};

TEST_F(WordUnderTheChatTest, AWordWaitingUnderTheChatWhenTheAppIsKilledIsToldAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(true));
    auto& ash = *players[0].machine;
    ASSERT_TRUE(replyHeld("accept", players[1])) << service.output().toStdString();
    service.kill();
    ASSERT_TRUE(toldMeetingLost(ash, players[1].username)) << ash.errors().toStdString();
    ASSERT_TRUE(ash.click(QStringLiteral("game-chat"))) << ash.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return ash.locate(QStringLiteral("game-chat-panel")).has_value(); }));

    service.restart({});
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const QString waiting
        = QStringLiteral("Waiting to be told over the game: ") + bulbasaurWord(players[0], true, false);
    QString written;
    ASSERT_TRUE(waitFor(
        [&] {
            written += ash.errors();
            return written.contains(waiting);
        },
        2 * deadline))
        << written.toStdString();
    EXPECT_TRUE(ash.locate(QStringLiteral("game-chat-panel"))) << "the chat closed by itself";
    EXPECT_FALSE(ash.drawnTexts(QStringLiteral("trade-word"))) << "the word showed over the chat";
    ash.keepScreenshot(QStringLiteral("word-under-the-chat"));
    ash.kill();

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[0]));
    // Watched from the join on: the word can come and go before the game shows.
    EXPECT_TRUE(toldOnce({ { &players[0], bulbasaurWord(players[0], true, true) } }))
        << ash.errors().toStdString();
    ASSERT_TRUE(showsTheGame(ash)) << ash.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(toldNothingAtTheNextStart(players[0]));
}

// The toolbar's button of the page that covers Misty's exchange menu as her exchange completes, and whether
// her app is killed under it (else she leaves by Select Character on the Game Menu and joins again).
struct CoveredExchange {
    const char* page;
    bool killed;
};

std::string coveredName(const CoveredExchange& covered)
{
    return covered.killed ? std::string("StatsKilled") : std::string("GameMenuSelectCharacter");
}

void PrintTo(const CoveredExchange& covered, std::ostream* out)
{
    *out << coveredName(covered);
}

class CoveredExchangeTest : public InterruptedExchangeTest,
                            public ::testing::WithParamInterface<CoveredExchange> { };

// Misty accepts Ash's exchange and, while her menu still confirms it, opens a page of the toolbar that covers
// her game; the exchange completes under it, and the page stays a while. Her menu said it complete at no
// frame she saw: nothing counts as told, and once she is back in her game, after her app was killed or she
// left by Select Character, she is told the exchange once over it, her app logging that telling alone; Ash
// is told once. One more start of hers tells nothing.
TEST_P(CoveredExchangeTest, AnExchangeCompletedUnderAPageOfTheToolbarIsToldOnceOverTheGameAfter)
{
    ASSERT_NO_FATAL_FAILURE(acceptedExchange(false));
    auto& misty = *players[1].machine;
    ASSERT_TRUE(misty.click(QString::fromLatin1(GetParam().page))) << misty.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return misty.locate(QStringLiteral("game-menu-sheet-page")).has_value(); }));
    QString written;
    ASSERT_TRUE(waitFor(
        [&] {
            written += misty.errors();
            return written.contains(QStringLiteral("is settled for this player"));
        },
        2 * deadline))
        << written.toStdString();
    // The page stays longer than it takes to read the menu, as a player reads the page.
    waitFor([] { return false; }, std::chrono::seconds(3));
    EXPECT_TRUE(misty.locate(QStringLiteral("game-menu-sheet-page"))) << "the page closed by itself";
    misty.keepScreenshot(QStringLiteral("exchange-under-the-page"));
    EXPECT_EQ(misty.tellings(), QStringList()) << "told under the page";
    if (GetParam().killed) {
        misty.kill();
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[1]));
    } else {
        ASSERT_TRUE(misty.click(QStringLiteral("menu-leave-game"))) << misty.errors().toStdString();
        ASSERT_TRUE(misty.click(QStringLiteral("tile-") + QString::fromStdString(players[1].id)))
            << misty.errors().toStdString();
        ASSERT_TRUE(misty.click(QStringLiteral("join-game-profile"))) << misty.errors().toStdString();
    }
    const QString word = bulbasaurWord(players[1], false, true);
    EXPECT_TRUE(
        toldOnce({ { &players[1], word }, { &players[0], bulbasaurWord(players[0], false, false), true } }))
        << misty.errors().toStdString();
    EXPECT_EQ(misty.tellings(), QStringList { QStringLiteral("Told over the game: ") + word });
    ASSERT_NO_FATAL_FAILURE(expectBothPlayOnExchanged());
    ASSERT_NO_FATAL_FAILURE(toldNothingAtTheNextStart(players[1]));
}

INSTANTIATE_TEST_SUITE_P(UnderAPage, CoveredExchangeTest,
    ::testing::Values(CoveredExchange { "game-menu", false }, CoveredExchange { "game-stats", true }),
    [](const ::testing::TestParamInfo<CoveredExchange>& info) { return coveredName(info.param); });

} // namespace
} // namespace quorhost::twoapps
