// The durable ferry's harbour in the app, as a player meets it: a character of Kanto (the world cartridge
// standing in for its game, with a harbour of the tests' build) walks to the harbour's ticket and opens it
// with A.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/RegionStandIn.hpp"

#include <map>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;
namespace build = worldtestbuild;

// The fake's options for the durable ferry: its capabilities offer it, and the test cartridges stand in for
// Kanto's and Johto's games.
QStringList durableFerryOptions()
{
    QStringList options { QStringLiteral("--ferry-mode"), QStringLiteral("enabled") };
    for (const auto& [region, romSHA1] : build::durableFerryStandIns())
        options << QStringLiteral("--stand-in") << QString::fromStdString(region.rawValue())
                << QString::fromStdString(romSHA1);
    return options;
}

class FerryHarbourTest : public TwoPlayersTest {
protected:
    FerryHarbourTest()
        : TwoPlayersTest(durableFerryOptions())
    {
        traveller.settings = { { QString::fromLatin1(build::durableFerryVariable), QStringLiteral("1") } };
    }

    // The test's own service client reads Kanto's characters as the fake and the app do.
    const quorhost::testing::RegionStandIn kanto { build::durableRegion, worldprofile::romSHA1() };
    Player& traveller = players[0];

    // Makes the account and its character of Kanto, which the lobby does not offer, starts the app, signs in,
    // joins the character, picks the partners and saves, as a player does.
    void joinInKanto(ServiceAccounts& accounts)
    {
        accounts.create(traveller.login, password);
        traveller.id = accounts.createCharacter(traveller.login, traveller.username, build::durableRegion).id;
        traveller.machine = std::make_unique<PlayerMachine>(
            folder() / traveller.login, *service.profile(), traveller.settings);
        auto& app = *traveller.machine;
        ASSERT_FALSE(app.window().isEmpty()) << app.errors().toStdString();
        signIn(app, traveller.login);
        ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(traveller.id)))
            << app.errors().toStdString();
        ASSERT_TRUE(app.click(QStringLiteral("join-game-profile"))) << app.errors().toStdString();
        ASSERT_TRUE(showsTheGame(app)) << app.errors().toStdString();
        app.keepScreenshot(QStringLiteral("ferry-1-joined-kanto"));
        ASSERT_TRUE(app.hold(QString::fromLatin1(traveller.partnerKey))) << app.errors().toStdString();
        ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    }

    // Walks west to the tile before the harbour's ticket, facing it, and opens the ticket's menu with A.
    void walkToTheTicket()
    {
        auto& app = *traveller.machine;
        for (const auto* key : { "Left", "Left" })
            ASSERT_TRUE(app.hold(QString::fromLatin1(key))) << app.errors().toStdString();
        ASSERT_TRUE(toldStanding(traveller.id,
            static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), west));
        app.keepScreenshot(QStringLiteral("ferry-2-at-the-ticket"));
        ASSERT_TRUE(meetWithA(app, "ticketPresses"));
        ASSERT_TRUE(menuTitled(app, QStringLiteral("Ferry Transport"))) << app.errors().toStdString();
        app.keepScreenshot(QStringLiteral("ferry-3-ticket-menu"));
    }
};

// A at the ticket opens the destination menu over the held game, which offers the other regions with the
// durable ferry, Kanto shown as the current one, and its exit gives the game back.
TEST_F(FerryHarbourTest, AtTheHarboursTicketAOpensTheFerryMenuWithTheOtherRegions)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinInKanto(accounts));
    auto& app = *traveller.machine;
    ASSERT_NO_FATAL_FAILURE(walkToTheTicket());
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("transport"))) << app.errors().toStdString();
    const auto offered = [](const PlayerMachine::Menu& menu) {
        std::map<QString, bool> rows;
        for (const auto& row : menu.rows)
            rows[row.id] = row.enabled;
        return rows
            == std::map<QString, bool> { { QStringLiteral("kanto"), false },
                   { QStringLiteral("johto"), true }, { QStringLiteral("hoenn"), true },
                   { QStringLiteral("exit"), true } };
    };
    ASSERT_TRUE(menuShows(app, offered, "Johto and Hoenn offered, Kanto current"))
        << app.errors().toStdString();
    app.keepScreenshot(QStringLiteral("ferry-4-destinations"));
    ASSERT_TRUE(app.chooseInMenu(QStringLiteral("exit"))) << app.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !app.menu().has_value(); })) << "the menu stayed open";
    // The game takes keys again: the player turns east.
    ASSERT_TRUE(app.hold(QStringLiteral("Right"))) << app.errors().toStdString();
    EXPECT_TRUE(
        toldStanding(traveller.id, static_cast<int>(build::harbourTicketX + 1 + game::objectCoordinateOffset),
            static_cast<int>(build::harbourTicketY + game::objectCoordinateOffset), east));
}

} // namespace
} // namespace quorhost::twoapps
