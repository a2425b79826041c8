// The region ferry's review in the app's window sizes, walked with the keyboard alone: it takes the keys as
// it shows, the first board button in focus; Tab walks its buttons, each marked and shown whole, and never
// the game's controls beneath; Enter, the keypad's Enter or Space on the stay gives the game back, whose keys
// play it again.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

using RegionFerryKeysTest = TwoPlayersTest;

TEST_F(RegionFerryKeysTest, TabWalksTheReviewsButtonsMarkedInEachWindowSizeAndEachKeyStays)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    auto& app = *player.machine;
    ASSERT_TRUE(app.hold(QString::fromLatin1(player.partnerKey))) << app.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    // In front of the clerk, two tiles west of the start, facing west.
    for (const auto* key : { "Left", "Left" })
        ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();

    const QString board = QStringLiteral("region-ferry-board-hoenn-inclement");
    const QString stay = QStringLiteral("region-ferry-stay");
    // xdotool's names of the keys.
    const struct {
        QSize size;
        const char* key;
    } cases[] = { { { 1080, 680 }, "Return" }, { { 620, 400 }, "KP_Enter" }, { { 502, 310 }, "space" } };
    for (const auto& [size, key] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 x %3")
                         .arg(QString::fromLatin1(key))
                         .arg(size.width())
                         .arg(size.height())
                         .toStdString());
        ASSERT_TRUE(meetWithA(app, "clerkPresses"));
        ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
        ASSERT_TRUE(app.resize(size));
        ASSERT_TRUE(app.chooseInMenu(QStringLiteral("hoenn-inclement"))) << app.errors().toStdString();
        ASSERT_TRUE(waitFor([&] { return app.locate(stay).has_value(); }))
            << "no review; " << app.errors().toStdString();

        EXPECT_TRUE(tabWalks(app, { board, stay })) << app.errors().toStdString();
        ASSERT_TRUE(app.press(QStringLiteral("Tab")));
        ASSERT_TRUE(marksAlone(app, stay, { board }));
        app.keepScreenshot(QStringLiteral("region-ferry-review-keys"));
        ASSERT_TRUE(app.press(QString::fromLatin1(key)));
        EXPECT_TRUE(waitFor([&] { return !app.locate(stay).has_value(); })) << "the key did not stay";
        ASSERT_TRUE(showsTheGame(app)) << app.errors().toStdString();
        // The character joined again from the save the ferry made, facing south: the keys play the game,
        // turning it to the clerk again.
        ASSERT_TRUE(app.hold(QStringLiteral("Left"))) << app.errors().toStdString();
        EXPECT_TRUE(toldStanding(player.id, 10, 11, west)) << app.errors().toStdString();
    }
    // The log tells each review, and no journey.
    const auto log = app.log();
    EXPECT_EQ(log.count(QStringLiteral("tellurim.ferry: The region ferry reviews %1 at kanto-radical for "
                                       "hoenn-inclement (a first visit).")
                            .arg(QString::fromStdString(player.username))),
        qsizetype(std::size(cases)))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("tellurim.ferry: The region ferry begins")))
        << log.toStdString();
}

} // namespace
} // namespace quorhost::twoapps
