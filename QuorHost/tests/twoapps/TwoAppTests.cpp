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
#include <QPoint>

#include <algorithm>
#include <functional>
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

    // The game's picture in the player's window: the world cartridge's field, a backdrop of muted green
    // (0x2A4A in the game's colours, toned by the display), fills a box of the game's 3:2 shape within the
    // stage it is fitted into. Nothing while it does not show.
    struct GamePicture {
        QImage window;
        QRect box;
        QRgb field = 0;

        // Whether anything but the field shows at the middle of the tile `dx`, `dy` tiles from the player,
        // whom the camera keeps at (120, 104) of the game's 240 x 160 picture.
        bool drawnAt(int dx, int dy) const
        {
            const int x = box.x() + (120 + 16 * dx) * box.width() / 240;
            const int y = box.y() + (104 + 16 * dy) * box.height() / 160;
            for (int down = -1; down <= 1; ++down)
                for (int across = -1; across <= 1; ++across)
                    if (window.pixel(x + across, y + down) != field)
                        return true;
            return false;
        }
    };
    static std::optional<GamePicture> gamePicture(PlayerMachine& player)
    {
        const auto stage = player.locate(QStringLiteral("gameDisplay"));
        if (!stage || stage->box.isEmpty())
            return std::nullopt;
        const auto window = player.screenshot();
        const auto picture = window.copy(stage->box);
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
        return GamePicture { window, box.translated(stage->box.topLeft()), field->first };
    }

    // Saves the game through its start menu, as a player does: Start, down to SAVE (the fifth item), and A
    // to it and to both questions. A key the game did not see leaves the menu somewhere else, so the
    // player closes whatever is open and saves again until the app keeps a new battery save.
    static bool saveInTheGame(PlayerMachine& player)
    {
        const auto before = player.batterySave();
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (const auto* key : { "z", "z", "Return", "Down", "Down", "Down", "Down", "x", "x", "x" })
                if (!player.hold(QString::fromLatin1(key)))
                    return false;
            if (testsupport::waitUntil(
                    [&] {
                        const auto kept = player.batterySave();
                        return !kept.isEmpty() && kept != before;
                    },
                    std::chrono::seconds(20)))
                return true;
        }
        player.keepScreenshot(QStringLiteral("not-saved"));
        return false;
    }

    // The ways a player faces, as the games keep them.
    enum Facing { south = 1, north = 2, west = 3, east = 4 };

    // Whether the fake's presence rooms are told that the player `playerID` stands on tile (`x`, `y`) of the
    // world cartridge's map facing `facing`, in time.
    ::testing::AssertionResult toldStanding(const std::string& playerID, int x, int y, Facing facing)
    {
        const auto expected
            = QStringLiteral("stands at %1, %2 on map 1.1 facing %3").arg(x).arg(y).arg(facing);
        const auto id = QString::fromStdString(playerID);
        if (testsupport::waitUntil([&] { return service.presenceOf(id) == expected; }, deadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the fake was last told that " << playerID << " " << service.presenceOf(id).toStdString()
            << ", not that it " << expected.toStdString();
    }

    // The line `text` of the player `playerID` once the fake's presence rooms relayed it.
    std::optional<ServiceFakeProcess::ChatLine> relayedChat(const std::string& playerID, const QString& text)
    {
        std::optional<ServiceFakeProcess::ChatLine> relayed;
        testsupport::waitUntil(
            [&] {
                for (const auto& line : service.chatLines())
                    if (line.player == QString::fromStdString(playerID) && line.text == text)
                        relayed = line;
                return relayed.has_value();
            },
            deadline);
        return relayed;
    }

    // Writes `text` in the chat panel and sends it, as a player does, and closes the panel again.
    static void chat(PlayerMachine& player, const QString& text)
    {
        ASSERT_TRUE(player.click(QStringLiteral("game-chat")));
        ASSERT_TRUE(player.click(QStringLiteral("chat-message-input")));
        ASSERT_TRUE(player.type(text));
        ASSERT_TRUE(player.click(QStringLiteral("chat-send")));
        closeChat(player);
    }

    static void closeChat(PlayerMachine& player)
    {
        ASSERT_TRUE(player.click(QStringLiteral("game-chat")));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return !player.locate(QStringLiteral("game-chat-panel")).has_value(); }, deadline))
            << "the chat panel stayed open";
    }

    // Whether the player's item `name` draws, among its texts, one that `matches`, in time.
    static ::testing::AssertionResult draws(
        PlayerMachine& player, const QString& name, const std::function<bool(const QString&)>& matches)
    {
        std::optional<QStringList> drawn;
        if (testsupport::waitUntil(
                [&] {
                    drawn = player.drawnTexts(name);
                    return drawn && std::ranges::any_of(*drawn, matches);
                },
                deadline))
            return ::testing::AssertionSuccess();
        player.keepScreenshot(QStringLiteral("no-text-in-") + name);
        return ::testing::AssertionFailure()
            << name.toStdString() << " draws "
            << (drawn ? drawn->join(QStringLiteral(" | ")).toStdString() : std::string("nothing"));
    }

    // Whether the box `box` of `picture` shows a chat bubble: a light card, with dark writing on it.
    static bool showsBubble(const QImage& picture, const QRect& box)
    {
        int light = 0;
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const int grey = qGray(picture.pixel(x, y));
                light += grey > 220 ? 1 : 0;
                dark += grey < 100 ? 1 : 0;
            }
        return !box.isEmpty() && light * 2 > box.width() * box.height() && dark >= 10;
    }

    // Whether the player's menu over the game shows, ready for a choice.
    static bool meetingMenuReady(PlayerMachine& player)
    {
        const auto menu = player.locate(QStringLiteral("pryl-menu"));
        return menu && menu->enabled;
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

TEST_F(TwoPlayersTest, BothJoinTheWorldCartridgeSeeEachOtherWhereTheyWalkedChatInPlainTextAndMeet)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    struct Player {
        std::string login;
        std::string username;
        std::unique_ptr<PlayerMachine> machine;
        std::string id;
    };
    Player players[] { { "ash", "ash_trainer", nullptr, {} }, { "misty", "misty_trainer", nullptr, {} } };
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
        player.id = created->id;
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

    // A new character's game is nobody's saved game until it saves: only then may it tell the world where
    // its player stands, which is the start, tile (4, 4), kept as (11, 11) as the games keep it.
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(saveInTheGame(*player.machine)) << player.machine->errors().toStdString();
    }
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(toldStanding(player.id, 11, 11, south)) << player.machine->errors().toStdString();
    }

    // Ash turns east and steps; Misty steps south twice and turns west, to a figure that fills its tile (the
    // one facing south is transparent but for two pixels).
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    for (const auto* key : { "Right", "Right" })
        ASSERT_TRUE(ash.hold(QString::fromLatin1(key)));
    for (const auto* key : { "Down", "Down", "Left" })
        ASSERT_TRUE(misty.hold(QString::fromLatin1(key)));
    EXPECT_TRUE(toldStanding(players[0].id, 12, 11, east));
    EXPECT_TRUE(toldStanding(players[1].id, 11, 13, west));

    // Each sees the other where the other walked to, no longer where the other started.
    struct Sight {
        PlayerMachine& viewer;
        QPoint other;
        QPoint otherStart;
    };
    for (const auto& sight : { Sight { ash, { -1, 2 }, { -1, 0 } }, Sight { misty, { 1, -2 }, { 0, -2 } } }) {
        std::optional<GamePicture> seen;
        const bool sees = testsupport::waitUntil(
            [&] {
                seen = gamePicture(sight.viewer);
                return seen && seen->drawnAt(sight.other.x(), sight.other.y())
                    && !seen->drawnAt(sight.otherStart.x(), sight.otherStart.y());
            },
            deadline);
        if (seen)
            sight.viewer.keepPicture(seen->window, QStringLiteral("sees-the-other"));
        EXPECT_TRUE(sees) << "no figure " << sight.other.x() << ", " << sight.other.y()
                          << " tiles from the player, or one still where the other started";
    }

    // Ash writes a line with markup in it. Lines come from other players: Misty is shown the characters as
    // they were typed, in the bubble over Ash, in the feed over her game and in her chat panel.
    const auto line = QStringLiteral("<b>hi</b> & <i>");
    chat(ash, line);
    const auto relayed = relayedChat(players[0].id, line);
    ASSERT_TRUE(relayed) << "the fake relayed no such line of Ash's; " << ash.errors().toStdString();
    EXPECT_EQ(relayed->channel, QStringLiteral("local"));
    const auto isLine = [&](const QString& drawn) { return drawn == line; };
    // The bubble over a sender is named by the sender's player id; it shows for a few seconds from when
    // Misty's app receives the line.
    const auto bubble = QStringLiteral("chat-bubble-") + relayed->player;
    QImage bubbleShot;
    std::optional<QStringList> bubbles;
    const bool bubbleShown = testsupport::waitUntil(
        [&] {
            bubbles = misty.drawnTexts(QStringLiteral("chat-bubbles"));
            const auto shown = misty.locate(bubble);
            const auto drawn = misty.drawnTexts(bubble);
            if (!shown || !drawn || !std::ranges::any_of(*drawn, isLine))
                return false;
            bubbleShot = misty.screenshot();
            const auto still = misty.locate(bubble);
            return still && still->box == shown->box && showsBubble(bubbleShot, shown->box);
        },
        deadline);
    if (!bubbleShot.isNull())
        misty.keepPicture(bubbleShot, QStringLiteral("chat-bubble"));
    EXPECT_TRUE(bubbleShown) << "no bubble drawing Ash's line as typed over Misty's game; its bubbles draw "
                             << (bubbles ? bubbles->join(QStringLiteral(" | ")).toStdString() : "nothing");
    EXPECT_TRUE(draws(misty, QStringLiteral("game-passive-chat"), [&](const QString& drawn) {
        return drawn.startsWith(QStringLiteral("LOCAL ")) && drawn.endsWith(line);
    }));
    ASSERT_TRUE(misty.click(QStringLiteral("game-chat")));
    EXPECT_TRUE(draws(misty, QStringLiteral("chat-lines"), isLine));
    misty.keepScreenshot(QStringLiteral("chat-panel"));
    closeChat(misty);

    // Ash walks up to Misty: he turns south, steps twice and turns west to face her.
    for (const auto* key : { "Down", "Down", "Down", "Left" })
        ASSERT_TRUE(ash.hold(QString::fromLatin1(key)));
    ASSERT_TRUE(toldStanding(players[0].id, 12, 13, west)) << ash.errors().toStdString();
    EXPECT_FALSE(ash.locate(QStringLiteral("pryl-menu")).has_value())
        << "the meeting menu opened before A was pressed";

    // A meeting needs the field calm for a while before A, and a press the app could not confirm against
    // the screen in time opens nothing: Ash presses again, as a player would, once a press has had ample
    // time to open the menu. A menu that opened later holds the game, so the further A is never pressed
    // and never taken as a choice.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        const bool pressed = ash.hold(QStringLiteral("x"));
        opened = testsupport::waitUntil(
            [&] { return ash.locate(QStringLiteral("pryl-menu")).has_value(); }, std::chrono::seconds(20));
        ASSERT_TRUE(pressed || opened) << "the game took no A; " << ash.errors().toStdString();
    }
    if (!opened)
        ash.keepScreenshot(QStringLiteral("no-meeting"));
    ASSERT_TRUE(opened) << "Ash's meeting menu did not open; " << ash.errors().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return meetingMenuReady(ash); }, deadline))
        << "Ash's meeting menu never took choices";
    ash.keepScreenshot(QStringLiteral("meeting-menu"));
    // One menu, for Misty, on its first page: no press was taken as a choice.
    const auto menu = ash.drawnTexts(QStringLiteral("pryl-menu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->contains(QString::fromStdString(players[1].username)))
        << menu->join(QStringLiteral(" | ")).toStdString();
    for (const auto* action : { "TRADE", "GIVE / EXCHANGE", "BATTLE", "CARD", "EXIT" })
        EXPECT_TRUE(menu->contains(QString::fromLatin1(action)))
            << action << " is not among " << menu->join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(misty.locate(QStringLiteral("pryl-menu")).has_value())
        << "the player who was met has a menu open too";
}

} // namespace
} // namespace quorhost::twoapps
