// The trade of two players on two machines, with the app of the player who asked for it killed (SIGKILL) at a
// step his trade journal took once the other player accepted, started again on the same folders and keychain,
// and left to recover: each game and each save the service admitted holds the other's Pokémon exactly once,
// the fake's ledger holds the one trade, collected by both, and he is told once what was traded while he was
// away.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string_view>

namespace quorhost::twoapps {
namespace {

// A step of the requester's trade journal after the acceptance, as the journal names it, and whether every
// run kills at it (the others run only when TELLURIM_TWO_APP_ALL_KILL_POINTS is 1).
struct RequesterKillPoint {
    const char* step;
    bool everyRun;
};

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

class TwoPlayersRequesterKillTest : public TwoPlayersTest,
                                    public ::testing::WithParamInterface<RequesterKillPoint> { };

TEST_P(TwoPlayersRequesterKillTest, TheRequestingAppKilledAfterTheAcceptIsToldOnceWhatWasTraded)
{
    const char* all = std::getenv("TELLURIM_TWO_APP_ALL_KILL_POINTS");
    if (!GetParam().everyRun && !(all && std::string_view(all) == "1"))
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    auto& ash = players[0];
    ash.settings = { { QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable),
        QString::fromLatin1(GetParam().step) } };
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    ASSERT_TRUE(players[1].machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_TRUE(ash.machine->killedBySignal(SIGKILL))
        << "Ash's app did not die at " << GetParam().step << "; " << ash.machine->errors().toStdString();

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    auto& ashApp = *ash.machine;
    ASSERT_TRUE(showsTheGame(ashApp)) << ashApp.errors().toStdString();
    expectPikachuAndCharmanderTraded();
    EXPECT_TRUE(draws(ashApp, QStringLiteral("trade-word"), [&](const QString& text) {
        return text
            == QStringLiteral("While you were away, your trade with ")
            + QString::fromStdString(players[1].username)
            + QStringLiteral(" was completed: you gave PIKACHU and received CHARMANDER.");
    })) << ashApp.errors().toStdString();
    for (auto& player : players)
        EXPECT_TRUE(waitFor([&] { return journalSettled(*player.machine); }))
            << player.login << "'s trade journal keeps an open trade";
}

INSTANTIATE_TEST_SUITE_P(JournaledSteps, TwoPlayersRequesterKillTest,
    ::testing::ValuesIn(requesterKillPoints),
    [](const ::testing::TestParamInfo<RequesterKillPoint>& info) { return stepTestName(info.param.step); });

} // namespace
} // namespace quorhost::twoapps
