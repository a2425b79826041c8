// Two players on two machines: the service fake and two processes of the tests' build of the app, each on a
// display, with a keychain and folders of its own, driven by the keys a player presses and the clicks a
// player gives, and judged by what their screens show, the files they leave and the fake's state.

#include "QuorHost/tests/twoapps/ServiceAccounts.hpp"
#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QDeadlineTimer>
#include <QPoint>

#include <algorithm>
#include <functional>
#include <map>
#include <span>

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

std::string describe(const std::vector<PlayerMachine::ShownBubble>& bubbles)
{
    QStringList shown;
    for (const auto& bubble : bubbles)
        shown.append(bubble.name + QStringLiteral(": ") + bubble.texts.join(QStringLiteral(" / ")));
    return shown.isEmpty() ? std::string("none") : shown.join(QStringLiteral(" | ")).toStdString();
}

// The species of `count` party records laid end to end, slot by slot.
std::vector<std::int64_t> speciesOf(std::span<const std::uint8_t> records, std::size_t count)
{
    std::vector<std::int64_t> species;
    for (std::size_t slot = 0; slot < count && slot < 6; ++slot)
        species.push_back(
            pryltrade::PartyMon(records.subspan(slot * 100, 100), worldprofile::romSHA1()).species());
    return species;
}

// The species of the party in the world cartridge's save `image`, as its game reads them.
std::vector<std::int64_t> savedSpecies(const std::vector<std::uint8_t>& image)
{
    const auto validated = worldprofile::saveProfile().validate(image);
    const prylruntime::FireRedSavedParty party(validated, validated.lineage);
    return speciesOf(party.bytes(), party.countByte());
}

// The species of the party the fake's ledger trades for a player's save (`save`, as the ledger keeps it).
std::vector<std::int64_t> ledgerSpecies(const nlohmann::json& save)
{
    std::vector<std::uint8_t> records;
    std::size_t count = 0;
    for (const auto& record : save.at("party")) {
        if (record.is_null())
            break;
        const auto bytes = QByteArray::fromBase64(QByteArray::fromStdString(record.get<std::string>()));
        records.insert(records.end(), bytes.begin(), bytes.end());
        ++count;
    }
    return speciesOf(records, count);
}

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
        waitFor([&] {
            for (const auto& profile : accounts.characters(login))
                if (profile.username == username)
                    found = profile;
            return found.has_value();
        });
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
            if (waitFor(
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
        if (waitFor([&] { return service.presenceOf(id) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the fake was last told that " << playerID << " " << service.presenceOf(id).toStdString()
            << ", not that it " << expected.toStdString();
    }

    // The line `text` of the player `playerID` once the fake's presence rooms relayed it.
    std::optional<ServiceFakeProcess::ChatLine> relayedChat(const std::string& playerID, const QString& text)
    {
        std::optional<ServiceFakeProcess::ChatLine> relayed;
        waitFor([&] {
            for (const auto& line : service.chatLines())
                if (line.player == QString::fromStdString(playerID) && line.text == text)
                    relayed = line;
            return relayed.has_value();
        });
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
        EXPECT_TRUE(waitFor([&] { return !player.locate(QStringLiteral("game-chat-panel")).has_value(); }))
            << "the chat panel stayed open";
    }

    // Whether the player's item `name` draws, among its texts, one that `matches`, in time.
    static ::testing::AssertionResult draws(
        PlayerMachine& player, const QString& name, const std::function<bool(const QString&)>& matches)
    {
        std::optional<QStringList> drawn;
        if (waitFor([&] {
                drawn = player.drawnTexts(name);
                return drawn && std::ranges::any_of(*drawn, matches);
            }))
            return ::testing::AssertionSuccess();
        player.keepScreenshot(QStringLiteral("no-text-in-") + name);
        return ::testing::AssertionFailure()
            << name.toStdString() << " draws "
            << (drawn ? drawn->join(QStringLiteral(" | ")).toStdString() : std::string("nothing"));
    }

    // The id of the first enabled row of the player's menu whose id starts with `prefix` and whose title
    // names `name`, once one shows; empty when none did.
    static QString rowNaming(PlayerMachine& player, const QString& prefix, const QString& name)
    {
        QString found;
        waitFor([&] {
            const auto menu = player.menu();
            for (const auto& row : menu ? menu->rows : std::vector<PlayerMachine::Menu::Row> {})
                if (row.enabled && row.id.startsWith(prefix) && row.title.contains(name, Qt::CaseInsensitive))
                    found = row.id;
            return !found.isEmpty();
        });
        if (found.isEmpty())
            player.keepScreenshot(QStringLiteral("no-") + name);
        return found;
    }

    // Whether the player's menu shows what `shows` looks for (`what`), in time.
    static ::testing::AssertionResult menuShows(PlayerMachine& player,
        const std::function<bool(const PlayerMachine::Menu&)>& shows, const std::string& what)
    {
        std::optional<PlayerMachine::Menu> menu;
        if (waitFor([&] {
                menu = player.menu();
                return menu && shows(*menu);
            }))
            return ::testing::AssertionSuccess();
        player.keepScreenshot(QStringLiteral("not-") + QString::fromStdString(what));
        QStringList rows;
        for (const auto& row : menu ? menu->rows : std::vector<PlayerMachine::Menu::Row> {})
            rows.append(row.id + QStringLiteral(" ") + row.title);
        return ::testing::AssertionFailure()
            << "the menu shows "
            << (menu ? menu->title + QStringLiteral(": ") + menu->info.join(QStringLiteral(" / "))
                           + QStringLiteral(" [") + rows.join(QStringLiteral(" | ")) + QStringLiteral("]")
                     : QStringLiteral("nothing"))
                   .toStdString()
            << ", not " << what;
    }

    // Whether the player's menu shows the title `title`, in time.
    static ::testing::AssertionResult menuTitled(PlayerMachine& player, const QString& title)
    {
        return menuShows(
            player, [&](const PlayerMachine::Menu& menu) { return menu.title == title; },
            title.toStdString());
    }

    // Whether the player's menu shows its row `id` with a title that `matches`, in time.
    static ::testing::AssertionResult rowShows(
        PlayerMachine& player, const QString& id, const std::function<bool(const QString&)>& matches)
    {
        return menuShows(
            player,
            [&](const PlayerMachine::Menu& menu) {
                return std::ranges::any_of(
                    menu.rows, [&](const auto& row) { return row.id == id && matches(row.title); });
            },
            "the row " + id.toStdString() + " as chosen");
    }

    // Whether the player's menu shows the line `line` among its texts, in time.
    static ::testing::AssertionResult menuSays(PlayerMachine& player, const QString& line)
    {
        return menuShows(
            player, [&](const PlayerMachine::Menu& menu) { return menu.info.contains(line); },
            line.toStdString());
    }

    // Whether the player's menu over the game shows, ready for a choice.
    static bool meetingMenuReady(PlayerMachine& player)
    {
        const auto menu = player.locate(QStringLiteral("pryl-menu"));
        return menu && menu->enabled;
    }

    // Presses A at the other player until the meeting menu opens and takes choices. A meeting needs the
    // field calm for a while before A, and a press the app could not confirm against the screen within a few
    // frames (a busy app falls behind the game) opens nothing: the player presses again, as a player would,
    // once the game ran on a second past the press without a menu, when that press can no longer open one. A
    // menu that opened holds the game, so no further A is pressed and none is taken as a choice. How many
    // presses it took is kept as the property `presses` (more than one shows how often the app fell behind
    // the game, in the XML report).
    ::testing::AssertionResult meetWithA(PlayerMachine& player, const std::string& presses)
    {
        const auto menuShows = [&] { return player.locate(QStringLiteral("pryl-menu")).has_value(); };
        constexpr std::uint64_t framesPastAPress = 60;
        bool opened = false;
        int pressed = 0;
        for (const QDeadlineTimer meeting(2 * deadline); !opened && !meeting.hasExpired(); ++pressed) {
            const bool taken = player.holdOnce(QStringLiteral("x"));
            const auto pressedAt = player.frameShown();
            opened = waitFor([&] {
                const auto now = menuShows() ? std::nullopt : player.frameShown();
                return !now || !pressedAt || *now > *pressedAt + framesPastAPress;
            }) && menuShows();
            if (!taken && !opened)
                return ::testing::AssertionFailure()
                    << "the game took no A; " << player.errors().toStdString();
        }
        RecordProperty(presses, pressed);
        if (!opened) {
            player.keepScreenshot(QStringLiteral("no-meeting"));
            return ::testing::AssertionFailure() << "the meeting menu did not open after " << pressed
                                                 << " presses of A; " << player.errors().toStdString();
        }
        if (!waitFor([&] { return meetingMenuReady(player); }))
            return ::testing::AssertionFailure() << "the meeting menu never took choices";
        return ::testing::AssertionSuccess();
    }

    // Whether the player's game saved the party `party` and the service admitted that very save, its ledger
    // holding the same party from it, and `settled` holds of the ledger (`what` says what it looks for), in
    // time.
    ::testing::AssertionResult savedAndAdmitted(PlayerMachine& player, const std::string& playerID,
        const std::vector<std::int64_t>& party,
        const std::function<bool(const fakeservice::FakeLedgerState&)>& settled, const std::string& what)
    {
        std::vector<std::int64_t> saved;
        std::vector<std::int64_t> ledgerParty;
        bool isSettled = false;
        if (waitFor([&] {
                const auto image = player.savedImage();
                const auto ledger = service.ledger();
                if (!image || !ledger)
                    return false;
                saved = savedSpecies(*image);
                isSettled = settled(*ledger);
                const auto save = ledger->saves.find(playerID);
                if (save == ledger->saves.end())
                    return false;
                ledgerParty = ledgerSpecies(save->second);
                return saved == party && ledgerParty == party && isSettled
                    && save->second["receipts"].back()["digest"] == platform::sha256Hex(*image);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the game saved a party of " << ::testing::PrintToString(saved) << ", the ledger trades "
            << ::testing::PrintToString(ledgerParty) << (isSettled ? " and holds " : " and does not hold ")
            << what << "; " << player.errors().toStdString();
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
        EXPECT_TRUE(waitFor([&] { return showsSomething(player->display().screenshot()); }));
        const auto games = prylruntime::GameLibrary(player->dataFolder() / "Tellurim" / "Library").games();
        EXPECT_TRUE(std::ranges::any_of(
            games, [](const auto& game) { return game.romSHA1 == worldprofile::romSHA1(); }));
        EXPECT_TRUE(std::filesystem::exists(player->dataFolder() / "RequiredGameFiles" / "SoulSilver"));
    }
}

TEST_F(TwoPlayersTest, BothJoinSeeEachOtherWhereTheyWalkedChatInPlainTextMeetTradeAndExchange)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    struct Player {
        std::string login;
        std::string username;
        const char* partnerKey;
        std::unique_ptr<PlayerMachine> machine;
        std::string id;
    };
    Player players[] { { "ash", "ash_trainer", "z", nullptr, {} },
        { "misty", "misty_trainer", "BackSpace", nullptr, {} } };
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
        const bool shown = waitFor([&] { return gamePicture(*player.machine).has_value(); });
        if (!shown)
            player.machine->keepScreenshot(QStringLiteral("no-game"));
        ASSERT_TRUE(shown) << player.machine->errors().toStdString();
        player.machine->keepScreenshot(QStringLiteral("joined"));
    }

    // A new character's game is nobody's saved game until it saves: only then may it tell the world where
    // its player stands, which is the start, tile (4, 4), kept as (11, 11) as the games keep it.
    // A new game's introduction ends with the first key pressed, which picks the partners: Ash keeps
    // Pikachu and Bulbasaur, Misty picks Squirtle and Charmander with Select.
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(player.machine->hold(QString::fromLatin1(player.partnerKey)))
            << player.machine->errors().toStdString();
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
        const bool sees = waitFor([&] {
            seen = gamePicture(sight.viewer);
            return seen && seen->drawnAt(sight.other.x(), sight.other.y())
                && !seen->drawnAt(sight.otherStart.x(), sight.otherStart.y());
        });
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
    // The bubble over a sender is named by the sender's player id. It shows only for a few seconds, so the
    // app is asked which bubbles its frames showed rather than what shows at one moment.
    const auto bubble = QStringLiteral("chat-bubble-") + relayed->player;
    std::optional<std::vector<PlayerMachine::ShownBubble>> bubbles;
    const bool bubbleShown = waitFor([&] {
        bubbles = misty.bubblesShown();
        return bubbles && std::ranges::any_of(*bubbles, [&](const auto& shown) {
            return shown.name == bubble && std::ranges::any_of(shown.texts, isLine);
        });
    });
    EXPECT_TRUE(bubbleShown) << "no bubble over Ash drew his line as typed in Misty's game; it showed "
                             << (bubbles ? describe(*bubbles) : std::string("nothing it would tell"));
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

    ASSERT_TRUE(meetWithA(ash, "meetingPresses"));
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

    // Ash trades his Pikachu for Misty's Charmander with the keys, as a player does: TRADE, his Pokémon,
    // then, once both games saved for the trade, hers. Misty's menu opens on the request and she accepts.
    namespace game = veskcore::worldcartridge;
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("TRADE"))) << ash.errors().toStdString();
    const auto own = rowNaming(ash, QStringLiteral("own:"), QStringLiteral("PIKACHU"));
    ASSERT_FALSE(own.isEmpty());
    ASSERT_TRUE(ash.chooseInMenu(own));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("confirm-own")));
    const auto wanted = rowNaming(ash, QStringLiteral("peer:"), QStringLiteral("CHARMANDER"));
    ASSERT_FALSE(wanted.isEmpty()) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(wanted));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("confirm-peer")));
    ASSERT_TRUE(menuTitled(ash, QStringLiteral("REQUEST SENT"))) << ash.errors().toStdString();
    ASSERT_TRUE(menuTitled(misty, QStringLiteral("TRADE REQUEST"))) << misty.errors().toStdString();
    EXPECT_EQ(misty.menu().value_or(PlayerMachine::Menu {}).info.value(0),
        QString::fromStdString(players[0].username) + QStringLiteral(" wants to trade."));
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));

    // Each game's save holds the other's Pokémon in the slot it gave, and the service admitted that save:
    // the ledger trades the same party from it, and committed one trade whose sides both collected.
    const auto oneTradeCollected = [](const fakeservice::FakeLedgerState& ledger) {
        return ledger.trades.size() == 1 && std::ranges::all_of(ledger.trades, [](const auto& trade) {
            return trade.second["from"]["collected"] == true && trade.second["to"]["collected"] == true;
        });
    };
    struct Holding {
        Player& player;
        std::vector<std::int64_t> party;
    };
    for (const auto& traded : { Holding { players[0], { game::charmander.species, game::bulbasaur.species } },
             Holding { players[1], { game::squirtle.species, game::pikachu.species } } }) {
        SCOPED_TRACE(traded.player.login);
        EXPECT_TRUE(savedAndAdmitted(*traded.player.machine, traded.player.id, traded.party,
            oneTradeCollected, "one trade collected"));
        traded.player.machine->keepScreenshot(QStringLiteral("traded"));
    }
    for (auto& player : players)
        ASSERT_TRUE(waitFor([&] { return !player.machine->locate(QStringLiteral("pryl-menu")).has_value(); }))
            << player.login << "'s menu stayed open after the trade";

    // Ash, still facing Misty, meets her again and exchanges his Bulbasaur for her Squirtle with the keys:
    // GIVE / EXCHANGE, his Pokémon, then the side he receives and hers, and he sends the request, which goes
    // out once both games saved for it. The service names each Pokémon by its species' number. Each choice
    // shows on the menu before the next is made.
    ASSERT_TRUE(meetWithA(ash, "exchangeMeetingPresses"));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("GIVE / EXCHANGE"))) << ash.errors().toStdString();
    const auto listed = [](const veskcore::worldcartridge::PartyMember& member) {
        return QStringLiteral("No. %1 \u00B7").arg(member.species);
    };
    const auto chosen = [](const QString& title) { return title.endsWith(QStringLiteral(" \u2713")); };
    const auto given = rowNaming(ash, QStringLiteral("pokemon:"), listed(game::bulbasaur));
    ASSERT_FALSE(given.isEmpty()) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(given));
    ASSERT_TRUE(rowShows(ash, given, chosen));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("side")));
    ASSERT_TRUE(rowShows(ash, QStringLiteral("side"),
        [](const QString& title) { return title == QStringLiteral("EDIT WHAT YOU GIVE"); }));
    const auto received = rowNaming(ash, QStringLiteral("pokemon:"), listed(game::squirtle));
    ASSERT_FALSE(received.isEmpty()) << ash.errors().toStdString();
    ASSERT_TRUE(ash.chooseInMenu(received));
    ASSERT_TRUE(rowShows(ash, received, chosen));
    ASSERT_TRUE(rowShows(ash, QStringLiteral("send"),
        [](const QString& title) { return title == QStringLiteral("SEND EXCHANGE REQUEST"); }));
    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("send")));
    ASSERT_TRUE(menuSays(ash, QStringLiteral("Request sent. Waiting for the other player to accept.")))
        << ash.errors().toStdString();

    // Misty's menu opens on the request by itself, saying what goes each way; she accepts it.
    ASSERT_TRUE(
        menuTitled(misty, QStringLiteral("EXCHANGE WITH ") + QString::fromStdString(players[0].username)))
        << misty.errors().toStdString();
    const auto offer = misty.menu().value_or(PlayerMachine::Menu {}).info;
    EXPECT_TRUE(offer.value(0).startsWith(QStringLiteral("You give: ") + listed(game::squirtle)))
        << offer.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(offer.value(1).startsWith(QStringLiteral("You receive: ") + listed(game::bulbasaur)))
        << offer.join(QStringLiteral(" / ")).toStdString();
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));

    // Each menu stays until the exchange is saved on both sides; the player then returns to the game. Each
    // game's save holds the Pokémon received in the slot of the one given, the service admitted that save
    // and the ledger holds one exchange that both sides collected, beside the trade.
    const auto oneExchangeCollected = [&](const fakeservice::FakeLedgerState& ledger) {
        return oneTradeCollected(ledger) && ledger.exchanges.size() == 1
            && ledger.exchanges.begin()->second["state"] == "collected";
    };
    for (const auto& exchanged :
        { Holding { players[0], { game::charmander.species, game::squirtle.species } },
            Holding { players[1], { game::bulbasaur.species, game::pikachu.species } } }) {
        SCOPED_TRACE(exchanged.player.login);
        auto& machine = *exchanged.player.machine;
        EXPECT_TRUE(menuSays(machine, QStringLiteral("Exchange complete. Saved and synchronized.")))
            << machine.errors().toStdString();
        machine.keepScreenshot(QStringLiteral("exchanged"));
        EXPECT_TRUE(machine.chooseInMenu(QStringLiteral("exit")));
        EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }))
            << "the menu stayed open after the exchange";
        EXPECT_TRUE(savedAndAdmitted(
            machine, exchanged.player.id, exchanged.party, oneExchangeCollected, "one exchange collected"));
    }
}

} // namespace
} // namespace quorhost::twoapps
