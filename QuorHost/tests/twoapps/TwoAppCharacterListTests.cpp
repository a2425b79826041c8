// The lobby's characters in the tests' build, over a service that plays one region with another game than
// the app does (as a fake started without one of the app's stand-ins does): the character of that region is
// listed apart, says why it cannot be opened and can still be deleted, and hides none of the others.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

namespace quorhost::twoapps {
namespace {

TEST_F(TwoPlayersTest, ACharacterTheAppRefusesIsListedApartAndHidesNoneOfTheOthers)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    accounts.create(player.login, password);
    const auto kept = accounts.createCharacter(player.login, player.username, worldtestbuild::region);
    // The tests' build plays the link battle cartridge as this region's game; the fake, not told so, its own.
    const auto refused = accounts.createCharacter(player.login, "blue_trainer", worldtestbuild::battleRegion);
    player.machine = std::make_unique<PlayerMachine>(folder() / player.login, *service.profile());
    auto& app = *player.machine;
    ASSERT_FALSE(app.window().isEmpty()) << app.errors().toStdString();
    signIn(app, player.login);

    const auto keptTile = QStringLiteral("tile-") + QString::fromStdString(kept.id);
    const auto refusedTile = QStringLiteral("refused-") + QString::fromStdString(refused.id);
    ASSERT_TRUE(waitFor([&] { return app.locate(keptTile).has_value(); })) << app.errors().toStdString();
    EXPECT_TRUE(draws(app, refusedTile, [](const QString& drawn) { return drawn == "blue_trainer"; }));
    EXPECT_TRUE(draws(app, refusedTile, [](const QString& drawn) { return drawn == "Johto"; }));
    EXPECT_TRUE(draws(app, refusedTile, [](const QString& drawn) {
        return drawn.startsWith("The service plays Johto with another game than this app does");
    }));
    // Below it the list ends with the refresh and log-out buttons, above the tab bar.
    ASSERT_TRUE(app.scrollTo(QStringLiteral("logOutButton"))) << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("refused-character"));

    ASSERT_TRUE(app.click(QStringLiteral("delete-refused-profile"))) << app.errors().toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("confirmDeletionButton"))) << app.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !app.locate(refusedTile).has_value(); }));
    EXPECT_TRUE(app.locate(keptTile).has_value());
    const auto left = accounts.characters(player.login);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, kept.id);
    // The character the app plays still joins.
    ASSERT_TRUE(app.click(keptTile)) << app.errors().toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("join-game-profile"))) << app.errors().toStdString();
    EXPECT_TRUE(showsTheGame(app)) << app.errors().toStdString();
}

} // namespace
} // namespace quorhost::twoapps
