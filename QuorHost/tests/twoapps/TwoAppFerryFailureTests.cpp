// A durable ferry journey that fails once it reached the service, as a player meets it: a character of Kanto
// boards at the harbour's ticket for Johto and continues, the service begins the journey and then, briefly
// unavailable, refuses the arrival's first question. The app gives the player the lobby back at once: the
// game it held left the world, the lobby says what failed and what to do, the journey waits under the
// character's tile, and another character of the same account joins its game straight away.

#include "QuorHost/tests/twoapps/FerryServiceOptions.hpp"
#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/RegionStandIn.hpp"

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;
namespace build = worldtestbuild;

class FailedFerryArrivalTest : public TwoPlayersTest {
protected:
    FailedFerryArrivalTest()
        : TwoPlayersTest(durableFerryOptions()
            // The arrival's first ask of the journey's context is refused.
            + QStringList { QStringLiteral("--ferry-unavailable"), QStringLiteral("context") })
    {
        traveller.settings = { { QString::fromLatin1(build::durableFerryVariable), QStringLiteral("1") } };
    }

    // The test's own service client reads Kanto's characters as the fake and the app do.
    const quorhost::testing::RegionStandIn kanto { build::durableRegion, worldprofile::romSHA1() };
    Player& traveller = players[0];
    // The account's other character, in the region the world cartridge plays by default.
    std::string otherCharacter;

    // Whether the service fake said that the traveller left the world, in time.
    ::testing::AssertionResult toldLeaving()
    {
        const auto leaving
            = QStringLiteral("Leave: %1 (%2) left the world")
                  .arg(QString::fromStdString(traveller.username), QString::fromStdString(traveller.id));
        if (waitFor([&] { return service.output().contains(leaving); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the fake never said \"" << leaving.toStdString() << "\"";
    }

    // The traveller's journeys as the fake holds them.
    std::vector<nlohmann::json> journeys() const { return ferryJourneysOf(service, traveller.id); }
};

TEST_F(FailedFerryArrivalTest, TheLobbyComesBackAtOnceTheGameLeavesTheWorldAndAnotherCharacterJoins)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    accounts.create(traveller.login, password);
    traveller.id = accounts.createCharacter(traveller.login, traveller.username, build::durableRegion).id;
    otherCharacter = accounts.createCharacter(traveller.login, "ash_other", build::region).id;
    traveller.machine
        = std::make_unique<PlayerMachine>(folder() / traveller.login, *service.profile(), traveller.settings);
    ASSERT_NO_FATAL_FAILURE(joinAndSave(traveller));
    auto& app = *traveller.machine;

    // West to the harbour's ticket, A, and Johto reviewed and continued.
    for (const auto* key : { "Left", "Left" })
        ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();
    ASSERT_TRUE(
        toldStanding(traveller.id, static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), west));
    ASSERT_TRUE(meetWithA(app, "ticketPresses"));
    ASSERT_TRUE(menuTitled(app, QStringLiteral("Ferry Transport"))) << app.errors().toStdString();
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
    ASSERT_TRUE(app.chooseInMenu(QString::fromStdString(build::durableFerryRegion.rawValue())))
        << app.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return app.locate(QStringLiteral("ferryContinueButton")).has_value(); }))
        << app.errors().toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("ferryContinueButton"))) << app.errors().toStdString();

    // The journey began on the service, and its arrival failed.
    EXPECT_TRUE(draws(app, QStringLiteral("profile-service-message"), [](const QString& text) {
        return text.startsWith(QStringLiteral("The ferry journey could not be finished and is saved."));
    })) << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("ferry-failed-lobby"));
    EXPECT_FALSE(gamePicture(app).has_value()) << "the held game still shows";
    EXPECT_TRUE(toldLeaving()) << service.output().toStdString();
    const auto held = journeys();
    ASSERT_EQ(held.size(), 1u) << "the journey did not reach the service";
    EXPECT_TRUE(held.front().at("arrival").is_null()) << "the journey arrived";
    EXPECT_FALSE(held.front().at("cancelled").get<bool>());

    // The travelling character offers the check of its saved travel, and its tile says the journey waits;
    // the account's other character joins its game.
    EXPECT_TRUE(waitFor([&] {
        const auto check = app.locate(QStringLiteral("checkSavedTravelButton"));
        return check && check->enabled;
    })) << "no Check Saved Travel";
    ASSERT_TRUE(app.click(QStringLiteral("charactersButton"))) << app.errors().toStdString();
    EXPECT_TRUE(draws(app, QStringLiteral("tile-") + QString::fromStdString(traveller.id),
        [](const QString& text) { return text == QStringLiteral("Journey needs recovery"); }));
    ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(otherCharacter)))
        << app.errors().toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("join-game-profile"))) << app.errors().toStdString();
    EXPECT_TRUE(showsTheGame(app)) << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("ferry-failed-other-joined"));
    EXPECT_TRUE(journeys().front().at("arrival").is_null());
}

} // namespace
} // namespace quorhost::twoapps
