// The trade of two players on two machines, with the app of one of them killed (SIGKILL) at a step its trade
// journal took, started again on the same folders and keychain, and left to recover: each game and each save
// the service admitted holds the other's Pokémon exactly once, neither journal keeps an open trade, the
// fake's ledger holds the one trade, collected by both, and the player killed is told what was traded. The
// player who accepts is killed at every step of hers; the one who asked, at every step of his after the
// accept (before it, his app's start withdraws his request). Both apps killed before the accept reached the
// service, each is told, as it starts again, that nothing was traded and why; her app alone killed so, he is
// told his request ended while she was away, not that she declined it. The accepting app killed as
// her menu was given the finished trade, before it showed it, she is told once as she starts again, naming
// him whether or not he is in the world.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/worldapp/TradeOutcomeKill.hpp"

#include <array>
#include <cctype>
#include <csignal>
#include <ostream>
#include <tuple>

namespace quorhost::twoapps {
namespace {

// A step of the trade journal of the player who accepts, as the journal names it; whether the ledger never
// saw the acceptance before it, so that her app, started again, withdraws it by cancelling the request and
// nothing is traded; and whether every run kills at it (the others run only when
// TELLURIM_TWO_APP_ALL_KILL_POINTS is 1).
struct KillPoint {
    const char* step;
    bool cancelledOnRecovery;
    bool everyRun;
};

// Every step that journal takes, in order. Every run kills at one: once the delivered save is on the device
// but the service not yet told, the step where the Pokémon could be had twice. The two apps keep every core
// of a small machine busy, so the other steps run only on request.
const KillPoint killPoints[] = {
    { "reserved", true, false },
    { "actionPrepared accept", true, false },
    { "actionCompleted accept", false, false },
    { "committed", false, false },
    { "prepared", false, false },
    { "delivered", false, true },
    { "actionPrepared deliver", false, false },
    { "actionCompleted deliver", false, false },
    { "synchronized", false, false },
    { "actionPrepared collect", false, false },
    { "actionCompleted collect", false, false },
    { "collected", false, false },
};

void PrintTo(const KillPoint& point, std::ostream* out)
{
    *out << point.step;
}

// How many of `species` the players' battery saves and the saves the fake admitted hold in all.
int copiesOf(std::int64_t species, const std::vector<std::vector<std::int64_t>>& parties)
{
    int copies = 0;
    for (const auto& party : parties)
        copies += static_cast<int>(std::ranges::count(party, species));
    return copies;
}

// Both players' trade, the app of one of them killed once Misty accepted.
class TwoPlayersTradeKillTest : public TwoPlayersTest {
protected:
    // Both join, Ash offers his Pikachu for Misty's Charmander and Misty accepts; the app of `dying` dies at
    // the journaled step `step`, and starts again on the same folders joining the game. What it tells as the
    // game starts is looked for before the game shows, which the word covers in part while it shows.
    void acceptedAndDiedAt(Player& dying, const char* step)
    {
        dying.settings = diesAt(QString::fromLatin1(step));
        ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
        ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_TRUE(dying.machine->killedBySignal(SIGKILL)) << dying.login << "'s app did not die at " << step
                                                            << "; " << dying.machine->errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(dying));
    }

    void expectBothJournalsSettled()
    {
        for (auto& player : players)
            EXPECT_TRUE(waitFor([&] { return journalSettled(*player.machine); }))
                << player.login << "'s trade journal keeps an open trade";
    }
};

class TwoPlayersKillTest : public TwoPlayersTradeKillTest, public ::testing::WithParamInterface<KillPoint> {
protected:
    // The parties of both players' battery saves and of the saves the fake admitted for them.
    std::vector<std::vector<std::int64_t>> everyParty()
    {
        std::vector<std::vector<std::int64_t>> parties;
        const auto ledger = service.ledger();
        for (auto& player : players) {
            if (const auto image = player.machine->savedImage())
                parties.push_back(savedSpecies(*image));
            if (!ledger)
                continue;
            if (const auto save = ledger->saves.find(player.id); save != ledger->saves.end())
                parties.push_back(ledgerSpecies(save->second));
        }
        return parties;
    }
};

TEST_P(TwoPlayersKillTest, TheAcceptingAppKilledAtAJournaledStepHoldsTheTradeOnceAfterItsNextStart)
{
    if (!GetParam().everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_NO_FATAL_FAILURE(acceptedAndDiedAt(players[1], GetParam().step));
    auto& mistyApp = *players[1].machine;
    namespace game = veskcore::worldcartridge;
    // She did not see it finish: her game, started again, tells her what was traded while she was away.
    if (!GetParam().cancelledOnRecovery)
        EXPECT_TRUE(draws(mistyApp, QStringLiteral("trade-word"),
            toldWhileAway(players[0].username, "CHARMANDER", "PIKACHU")))
            << mistyApp.errors().toStdString();
    ASSERT_TRUE(showsTheGame(mistyApp)) << mistyApp.errors().toStdString();
    if (GetParam().cancelledOnRecovery)
        expectNothingTraded();
    else
        expectPikachuAndCharmanderTraded();
    const auto parties = everyParty();
    EXPECT_EQ(parties.size(), 4u);
    EXPECT_EQ(copiesOf(game::pikachu.species, parties), 2) << "one in a game, one in its admitted save";
    EXPECT_EQ(copiesOf(game::charmander.species, parties), 2) << "one in a game, one in its admitted save";
    expectBothJournalsSettled();
}

INSTANTIATE_TEST_SUITE_P(JournaledSteps, TwoPlayersKillTest, ::testing::ValuesIn(killPoints),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return stepTestName(info.param.step); });

// A step of the requester's trade journal after the acceptance, and whether every run kills at it.
struct RequesterKillPoint {
    const char* step;
    bool everyRun;
};

// Every run kills at the last: once the service confirmed his collection, nothing is left to recover that
// would tell him.
const RequesterKillPoint requesterKillPoints[] = {
    { "peerCommitted", false },
    { "prepared", false },
    { "delivered", false },
    { "actionPrepared deliver", false },
    { "actionCompleted deliver", false },
    { "synchronized", false },
    { "actionPrepared collect", false },
    { "actionCompleted collect", false },
    { "collected", true },
};

void PrintTo(const RequesterKillPoint& point, std::ostream* out)
{
    *out << point.step;
}

class TwoPlayersRequesterKillTest : public TwoPlayersTradeKillTest,
                                    public ::testing::WithParamInterface<RequesterKillPoint> { };

TEST_P(TwoPlayersRequesterKillTest, TheRequestingAppKilledAfterTheAcceptIsToldWhatWasTraded)
{
    if (!GetParam().everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_NO_FATAL_FAILURE(acceptedAndDiedAt(players[0], GetParam().step));
    auto& ashApp = *players[0].machine;
    EXPECT_TRUE(draws(
        ashApp, QStringLiteral("trade-word"), toldWhileAway(players[1].username, "PIKACHU", "CHARMANDER")))
        << ashApp.errors().toStdString();
    ASSERT_TRUE(showsTheGame(ashApp)) << ashApp.errors().toStdString();
    expectPikachuAndCharmanderTraded();
    expectBothJournalsSettled();
}

INSTANTIATE_TEST_SUITE_P(JournaledSteps, TwoPlayersRequesterKillTest,
    ::testing::ValuesIn(requesterKillPoints),
    [](const ::testing::TestParamInfo<RequesterKillPoint>& info) { return stepTestName(info.param.step); });

// A step of Misty's journal before her accept reached the service, where both apps die; whose app starts
// again first; and whether every run kills there.
struct BothAppsKillPoint {
    const char* step;
    bool requesterFirst;
    bool everyRun;
};

// Every run kills where the accepting player was told nothing in every round: the requester back first,
// and just after her press, before her journal took a step, in both orders.
const BothAppsKillPoint bothAppsKillPoints[] = {
    { "actionPrepared accept", true, true },
    { "actionPrepared accept", false, false },
    { "reserved", true, false },
    { "accept pressed", true, true },
    { "accept pressed", false, true },
};

void PrintTo(const BothAppsKillPoint& point, std::ostream* out)
{
    *out << point.step << (point.requesterFirst ? ", the requester first" : ", the accepter first");
}

class BothAppsKillTest : public TwoPlayersTradeKillTest,
                         public ::testing::WithParamInterface<BothAppsKillPoint> { };

TEST_P(BothAppsKillTest, BothAppsKilledBeforeTheAcceptTookEffectTellEachPlayerNothingWasTraded)
{
    const BothAppsKillPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    auto& ash = players[0];
    auto& misty = players[1];
    misty.settings = diesAt(QString::fromLatin1(point.step));
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(misty.machine->killedBySignal(SIGKILL))
        << "Misty's app did not die at " << point.step << "; " << misty.machine->errors().toStdString();
    ash.machine->kill();

    // Each starts again alone and is told as his game plays, naming the other as he saw them when he asked or
    // accepted, whoever is in the world.
    const QString requesterWord = point.requesterFirst
        ? QStringLiteral("Your trade request to %1 was withdrawn as your game started again.")
              .arg(QString::fromStdString(misty.username))
        : QStringLiteral("Your trade request to %1 ended while your game was away, so nothing was traded.")
              .arg(QString::fromStdString(misty.username));
    const QString accepterWord
        = QStringLiteral("Your acceptance of %1\u2019s trade request did not go through before "
                         "your game stopped, so nothing was traded.")
              .arg(QString::fromStdString(ash.username));
    WordAppearances ashWords(*ash.machine);
    WordAppearances mistyWords(*misty.machine);
    bool offered = false;
    const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
    const auto watching = [&] {
        offered = offered || offersARequest(*misty.machine);
        return false;
    };
    // Each is watched from his start until he is told, then both while each word shows and a while after,
    // as long as the untrue withdrawal took to come: she is never offered the request she accepted, and
    // each is told once.
    for (auto [player, words, word] : point.requesterFirst
            ? std::array { std::tuple(&ash, &ashWords, requesterWord),
                std::tuple(&misty, &mistyWords, accepterWord) }
            : std::array {
                std::tuple(&misty, &mistyWords, accepterWord), std::tuple(&ash, &ashWords, requesterWord) }) {
        SCOPED_TRACE(player->login);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(*player));
        ASSERT_TRUE(showsTheGame(*player->machine, watched)) << player->machine->errors().toStdString();
        EXPECT_TRUE(watchWords(
            watched, [&, words = words, word = word] { return watching() || words->count(word) > 0; },
            deadline))
            << words->all().toStdString() << "; " << player->machine->errors().toStdString();
    }
    watchWords(watched, watching, std::chrono::seconds(20));
    EXPECT_FALSE(offered) << "Misty was offered the request she accepted again";
    EXPECT_EQ(ashWords.count(requesterWord), 1) << ashWords.all().toStdString();
    EXPECT_EQ(mistyWords.count(accepterWord), 1) << mistyWords.all().toStdString();
    for (const auto* words : watched)
        EXPECT_FALSE(std::ranges::any_of(words->appeared(), toldWithdrawn)) << words->all().toStdString();
    expectNothingTraded();
    expectBothJournalsSettled();

    expectNothingToldAtOneMoreStart({ &ash, &misty });
}

INSTANTIATE_TEST_SUITE_P(JournaledSteps, BothAppsKillTest, ::testing::ValuesIn(bothAppsKillPoints),
    [](const ::testing::TestParamInfo<BothAppsKillPoint>& info) {
        return stepTestName(info.param.step)
            + (info.param.requesterFirst ? "RequesterFirst" : "AccepterFirst");
    });

// Misty's app alone dies just after her press of ACCEPT TRADE, before it reached the service, while Ash plays
// on. Her app, started again, declines the request before her game shows in the world: she is told once that
// her acceptance did not go through; he, that his request ended while she was away, never that she declined
// it, for she did not. Nothing is traded, and both play on and trade after; one more start of hers tells
// nothing.
TEST_F(TwoPlayersTradeKillTest, TheAccepterAloneKilledAtHerPressIsToldItDidNotGoThroughAndHeThatSheWasAway)
{
    auto& ash = players[0];
    auto& misty = players[1];
    misty.settings = diesAt(QStringLiteral("accept pressed"));
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(misty.machine->killedBySignal(SIGKILL))
        << "Misty's app did not die at her press; " << misty.machine->errors().toStdString();

    const auto mistyName = QString::fromStdString(misty.username);
    const QString ashWord = QStringLiteral("Your trade request to %1 ended while %1 was away, so nothing was "
                                           "traded.")
                                .arg(mistyName);
    const QString mistyWord = QStringLiteral("Your acceptance of %1\u2019s trade request did not go through "
                                             "before your game stopped, so nothing was traded.")
                                  .arg(QString::fromStdString(ash.username));
    WordAppearances ashWords(*ash.machine);
    WordAppearances mistyWords(*misty.machine);
    const auto mistyID = QString::fromStdString(misty.id);
    service.forgetPresenceOf(mistyID);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    // Her game shows in the world only once its start declined the request. Both are watched from her join
    // on: her word may come and go before her game's picture shows, which it covers in part.
    const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
    ASSERT_TRUE(watchWords(
        watched, [&] { return !service.presenceOf(mistyID).isEmpty(); }, deadline))
        << misty.machine->errors().toStdString();
    const auto shown = service.ledger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(std::ranges::none_of(shown->requests, [](const auto& entry) {
        return entry.second["state"] == "open";
    })) << "her game showed in the world with the request still open";
    ASSERT_TRUE(showsTheGame(*misty.machine, watched)) << misty.machine->errors().toStdString();
    // Each told once, and nobody of a decline or a withdrawal.
    expectEachToldOnce(ashWords, ashWord, mistyWords, mistyWord, [](const QString& word) {
        return toldWithdrawn(word) || word.endsWith(QStringLiteral(" declined the trade request."));
    });
    expectNothingTraded();
    expectBothJournalsSettled();

    ASSERT_NO_FATAL_FAILURE(trade(ash, misty, QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    expectPikachuAndCharmanderTraded();
    expectNothingToldAtOneMoreStart({ &misty });
}

// Whether Ash's app plays on while Misty's starts again, or was ended too after his menu showed the trade
// complete, so that she is back in a world without him, and he comes back after her; and whether every run
// kills there.
struct OutcomeKillPoint {
    const char* name;
    bool requesterPlaysOn;
    bool everyRun;
};

const OutcomeKillPoint outcomeKillPoints[] = {
    { "RequesterPlaysOn", true, false },
    { "RequesterBackLast", false, true },
};

void PrintTo(const OutcomeKillPoint& point, std::ostream* out)
{
    *out << point.name;
}

class TradeOutcomeKillTest : public TwoPlayersTradeKillTest,
                             public ::testing::WithParamInterface<OutcomeKillPoint> { };

TEST_P(TradeOutcomeKillTest, TheAccepterKilledAsHerMenuWasToldTheTradeIsToldOnceAtHerNextStart)
{
    const OutcomeKillPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed here only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    auto& ash = players[0];
    auto& misty = players[1];
    misty.settings = diesAt(QString::fromLatin1(worldtestbuild::tradeOutcomeStep));
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    WordAppearances ashWords(*ash.machine);
    WordAppearances mistyWords(*misty.machine);
    const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(misty.machine->killedBySignal(SIGKILL))
        << "Misty's app did not die as her menu was told the trade; "
        << misty.machine->errors().toStdString();

    // His own menu tells him.
    ASSERT_TRUE(watchWords(
        watched,
        [&] {
            const auto menu = ash.machine->menu();
            return menu && menu->info.contains(QStringLiteral("Trade complete."));
        },
        deadline))
        << ash.machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &ash }, QStringLiteral("Trade complete.")));
    if (!point.requesterPlaysOn)
        ash.machine->kill();

    const QString mistyWord = QStringLiteral(
        "While you were away, your trade with %1 was completed: you gave CHARMANDER and received PIKACHU.")
                                  .arg(QString::fromStdString(ash.username));
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(showsTheGame(*misty.machine, watched)) << misty.machine->errors().toStdString();
    EXPECT_TRUE(watchWords(
        watched, [&] { return mistyWords.count(mistyWord) > 0; }, deadline))
        << mistyWords.all().toStdString() << "; " << misty.machine->errors().toStdString();
    if (!point.requesterPlaysOn) {
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
        ASSERT_TRUE(showsTheGame(*ash.machine, watched)) << ash.machine->errors().toStdString();
    }
    // Each watched as long as a word took to come after a start: told once, she only of the trade, he
    // nothing more than his menu told him.
    watchWords(
        watched, [] { return false; }, std::chrono::seconds(20));
    EXPECT_EQ(mistyWords.all().toStdString(), mistyWord.toStdString());
    EXPECT_EQ(ashWords.all(), QString()) << "Ash was told again";
    expectPikachuAndCharmanderTraded();
    expectBothJournalsSettled();
    for (auto* player : { &ash, &misty })
        EXPECT_TRUE(backInTheGame(*player->machine)) << player->login;

    expectNothingToldAtOneMoreStart({ &ash, &misty });
}

INSTANTIATE_TEST_SUITE_P(TradeOutcome, TradeOutcomeKillTest, ::testing::ValuesIn(outcomeKillPoints),
    [](const ::testing::TestParamInfo<OutcomeKillPoint>& info) { return std::string(info.param.name); });

// Whose app dies a few frames after its menu drew the finished trade: Misty's, who accepted, or Ash's, who
// asked.
struct DrawnOutcomeKill {
    const char* name;
    std::size_t dying;
};

void PrintTo(const DrawnOutcomeKill& kill, std::ostream* out)
{
    *out << kill.name;
}

class DrawnOutcomeKillTest : public TwoPlayersTradeKillTest,
                             public ::testing::WithParamInterface<DrawnOutcomeKill> { };

// The app of one player is killed as soon as his menu drew "Trade complete.", too soon for him to read it:
// started again, he is told the trade once, over his game, and his app logs that telling alone over both its
// starts; the other, who read it on his menu and left it, is told nothing more. One more start of both tells
// nothing.
TEST_P(DrawnOutcomeKillTest, APlayerKilledAsHisMenuDrewTheTradeIsToldItOnceAtHisNextStart)
{
    auto& dying = players[GetParam().dying];
    auto& living = players[1 - GetParam().dying];
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    WordAppearances drawn(*dying.machine, QStringLiteral("Trade complete."));
    ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(watchWords(
        { &drawn }, [&] { return drawn.menuCount() > 0; }, 2 * deadline))
        << dying.machine->errors().toStdString();
    dying.machine->kill();
    EXPECT_EQ(dying.machine->tellings(), QStringList()) << "the menu counted as read as it was drawn";
    ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &living }, QStringLiteral("Trade complete.")));

    const bool accepter = &dying == &players[1];
    const auto told = toldWhileAway(
        living.username, accepter ? "CHARMANDER" : "PIKACHU", accepter ? "PIKACHU" : "CHARMANDER");
    WordAppearances dyingWords(*dying.machine);
    WordAppearances livingWords(*living.machine);
    const std::vector<WordAppearances*> watched { &dyingWords, &livingWords };
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(dying));
    ASSERT_TRUE(showsTheGame(*dying.machine, watched)) << dying.machine->errors().toStdString();
    EXPECT_TRUE(watchWords(
        watched, [&] { return std::ranges::any_of(dyingWords.appeared(), told); }, deadline))
        << dyingWords.all().toStdString() << "; " << dying.machine->errors().toStdString();
    watchWords(
        watched, [] { return false; }, std::chrono::seconds(20));
    EXPECT_EQ(dyingWords.appeared().size(), 1) << dyingWords.all().toStdString();
    EXPECT_EQ(livingWords.all(), QString()) << living.login << " was told again";
    const QStringList logged = dying.machine->tellings();
    EXPECT_TRUE(logged.size() == 1 && told(logged.front().mid(QStringLiteral("Told over the game: ").size())))
        << logged.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(living.machine->tellings().filter(QStringLiteral("Told by a menu: trade ")).size(), 1)
        << living.machine->tellings().join(QStringLiteral(" | ")).toStdString();
    expectPikachuAndCharmanderTraded();
    expectBothJournalsSettled();

    expectNothingToldAtOneMoreStart({ &players[0], &players[1] });
}

INSTANTIATE_TEST_SUITE_P(DrawnOutcome, DrawnOutcomeKillTest,
    ::testing::Values(DrawnOutcomeKill { "Accepter", 1 }, DrawnOutcomeKill { "Requester", 0 }),
    [](const ::testing::TestParamInfo<DrawnOutcomeKill>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorhost::twoapps
