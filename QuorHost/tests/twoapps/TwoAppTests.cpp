// Two players on two machines: the service fake and two processes of the tests' build of the app, each on a
// display, with a keychain and folders of its own, driven by the keys a player presses and the clicks a
// player gives, and judged by what their screens show, the files they leave and the fake's state.

#include "QuorHost/tests/twoapps/ServiceAccounts.hpp"
#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <map>

namespace quorhost::twoapps {
namespace {

// Whether the picture shows anything but one colour.
bool showsSomething(const QImage& picture)
{
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

const std::string password = "a long password";

class TwoPlayersTest : public testsupport::TemporaryFolderTest {
protected:
    // Signs the account `login` in through the lobby's form.
    static void signIn(PlayerMachine& player, const std::string& login)
    {
        ASSERT_TRUE(player.click(QStringLiteral("loginField")));
        ASSERT_TRUE(player.type(QString::fromStdString(login)));
        ASSERT_TRUE(player.click(QStringLiteral("passwordField")));
        ASSERT_TRUE(player.type(QString::fromStdString(password)));
        ASSERT_TRUE(player.click(QStringLiteral("signInButton")));
    }

    // Creates the character `username` in the region the world cartridge stands in for.
    static void createCharacter(PlayerMachine& player, const std::string& username)
    {
        ASSERT_TRUE(player.click(QStringLiteral("createCharacterButton")));
        ASSERT_TRUE(player.click(QStringLiteral("usernameField")));
        ASSERT_TRUE(player.type(QString::fromStdString(username)));
        ASSERT_TRUE(player.click(
            QStringLiteral("region-") + QString::fromStdString(worldtestbuild::region.rawValue())));
        ASSERT_TRUE(player.click(QStringLiteral("createButton")));
    }

    // The character `username` of the account `login` once the service holds it.
    std::optional<prylservices::ServiceGameProfile> character(
        ServiceAccounts& accounts, const std::string& login, const std::string& username)
    {
        std::optional<prylservices::ServiceGameProfile> found;
        testsupport::waitUntil(
            [&] {
                for (const auto& profile : accounts.characters(login))
                    if (profile.username == username)
                        found = profile;
                return found.has_value();
            },
            deadline);
        return found;
    }

    // Where the game's picture shows in the player's window: the world cartridge's field, a backdrop of
    // muted green (0x2A4A in the game's colours, toned by the display), fills a box of the game's 3:2
    // shape, within the stage it is fitted into. Nothing while it does not show.
    static std::optional<QRect> gamePicture(PlayerMachine& player)
    {
        const auto stage = player.locate(QStringLiteral("gameDisplay"));
        if (!stage || stage->box.isEmpty())
            return std::nullopt;
        const auto picture = player.screenshot().copy(stage->box);
        // The commonest green of the stage, which also shows the app's black around the picture.
        std::map<QRgb, int> greens;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor colour(picture.pixel(x, y));
                if (colour.green() > colour.red() + 30 && colour.green() > colour.blue() + 30)
                    ++greens[colour.rgb()];
            }
        const auto field = std::ranges::max_element(
            greens, [](const auto& left, const auto& right) { return left.second < right.second; });
        if (field == greens.end())
            return std::nullopt;
        QRect box;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) == field->first)
                    box |= QRect(x, y, 1, 1);
        const double shape = double(box.width()) / box.height();
        if (field->second * 10 < box.width() * box.height() * 9 || shape < 1.45 || shape > 1.55)
            return std::nullopt;
        return box.translated(stage->box.topLeft());
    }

    ServiceFakeProcess service { folder() / "service" };
};

TEST_F(TwoPlayersTest, EachAppRunsOnItsOwnDisplayAndFoldersWithTheWorldCartridgeAmongItsGames)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    PlayerMachine first(folder() / "first", *service.profile());
    PlayerMachine second(folder() / "second", *service.profile());
    EXPECT_NE(first.display().name(), second.display().name());
    for (auto* player : { &first, &second }) {
        ASSERT_FALSE(player->window().isEmpty()) << "no window: " << player->errors().toStdString();
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return showsSomething(player->display().screenshot()); }, deadline));
        const auto games = prylruntime::GameLibrary(player->dataFolder() / "Tellurim" / "Library").games();
        EXPECT_TRUE(std::ranges::any_of(
            games, [](const auto& game) { return game.romSHA1 == worldprofile::romSHA1(); }));
        EXPECT_TRUE(std::filesystem::exists(player->dataFolder() / "RequiredGameFiles" / "SoulSilver"));
    }
}

TEST_F(TwoPlayersTest, BothSignInCreateTheirCharactersAndJoinThemOnTheWorldCartridge)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    struct Player {
        std::string login;
        std::string username;
        std::unique_ptr<PlayerMachine> machine;
    };
    Player players[] { { "ash", "ash_trainer", nullptr }, { "misty", "misty_trainer", nullptr } };
    for (auto& player : players) {
        accounts.create(player.login, password);
        player.machine = std::make_unique<PlayerMachine>(folder() / player.login, *service.profile());
        ASSERT_FALSE(player.machine->window().isEmpty()) << player.machine->errors().toStdString();
    }
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        auto& machine = *player.machine;
        signIn(machine, player.login);
        createCharacter(machine, player.username);
        const auto created = character(accounts, player.login, player.username);
        ASSERT_TRUE(created) << machine.errors().toStdString();
        EXPECT_EQ(created->region, worldtestbuild::region);
        // The lobby opens the character it created.
        ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile")));
    }
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        const bool shown
            = testsupport::waitUntil([&] { return gamePicture(*player.machine).has_value(); }, deadline);
        if (!shown)
            player.machine->keepScreenshot(QStringLiteral("no-game"));
        ASSERT_TRUE(shown) << player.machine->errors().toStdString();
        player.machine->keepScreenshot(QStringLiteral("joined"));
    }
}

} // namespace
} // namespace quorhost::twoapps
