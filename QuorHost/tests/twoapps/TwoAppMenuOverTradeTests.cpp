// The toolbar's Menu clicked at once after ACCEPT TRADE: the Game Menu over the game changes nothing the
// accepted trade needs, which goes on to its end; each player is told once that it completed, nobody that
// nothing was traded, then or at one more start.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

using MenuOverTradeTest = TwoPlayersTest;

TEST_F(MenuOverTradeTest, TheGameMenuOpenedAtOnceAfterAcceptTradeLeavesTheTradeToFinish)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& misty = *players[1].machine;
    TradeTellings tellings(*this);
    tellings.look();
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    ASSERT_TRUE(misty.click(QStringLiteral("game-menu"))) << misty.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return misty.locate(QStringLiteral("game-menu-done")).has_value(); }))
        << "the Game Menu never opened; " << misty.errors().toStdString();
    misty.keepScreenshot(QStringLiteral("game-menu-over-accepted-trade"));
    ASSERT_TRUE(misty.click(QStringLiteral("game-menu-done"))) << misty.errors().toStdString();

    EXPECT_TRUE(tellings.eachOnce());
    const auto written = misty.errors();
    EXPECT_FALSE(written.contains(QStringLiteral("A trade step failed"))) << written.toStdString();
    ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &players[0], &players[1] }, QStringLiteral("Trade complete.")));
    expectPikachuAndCharmanderTraded();
    expectNothingToldAtOneMoreStart({ &players[0], &players[1] });
}

} // namespace
} // namespace quorhost::twoapps
