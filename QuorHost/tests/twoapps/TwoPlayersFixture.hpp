#pragma once

// The fixture of the tests of two players on two machines: the service fake, the players' accounts and
// apps, and what a player does in them (signing in, joining, saving, meeting, trading) and sees of them.

#include "QuorHost/tests/FocusMarkPicture.hpp"
#include "QuorHost/tests/twoapps/ServiceAccounts.hpp"
#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"
#include "QuorHost/tests/twoapps/WordAppearances.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"
#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QDeadlineTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorhost::twoapps {

inline const std::string password = "a long password";

// A test's name for the journaled step `step`: its words joined, each after the first capitalised.
inline std::string stepTestName(const char* step)
{
    std::string name;
    for (const char* letter = step; *letter; ++letter)
        if (*letter != ' ')
            name += name.empty() || letter[-1] != ' ' ? *letter : static_cast<char>(std::toupper(*letter));
    return name;
}

// Whether the kill tests of two apps kill at every step they list, not only at those every run kills at.
inline bool allTwoAppKillPoints()
{
    const char* all = std::getenv("TELLURIM_TWO_APP_ALL_KILL_POINTS");
    return all && std::string_view(all) == "1";
}

// The first `count` party records laid end to end.
inline std::vector<pryltrade::PartyMon> recordsOf(std::span<const std::uint8_t> records, std::size_t count)
{
    std::vector<pryltrade::PartyMon> party;
    for (std::size_t slot = 0; slot < count && slot < 6; ++slot)
        party.emplace_back(records.subspan(slot * 100, 100), worldprofile::romSHA1());
    return party;
}

// The species of `count` party records laid end to end, slot by slot.
inline std::vector<std::int64_t> speciesOf(std::span<const std::uint8_t> records, std::size_t count)
{
    std::vector<std::int64_t> species;
    for (const auto& record : recordsOf(records, count))
        species.push_back(record.species());
    return species;
}

// The party in the world cartridge's save `image`, as its game reads it.
inline std::vector<pryltrade::PartyMon> savedParty(const std::vector<std::uint8_t>& image)
{
    const auto validated = worldprofile::saveProfile().validate(image);
    const prylruntime::FireRedSavedParty party(validated, validated.lineage);
    return recordsOf(party.bytes(), party.countByte());
}

// The species of the party in the world cartridge's save `image`, as its game reads them.
inline std::vector<std::int64_t> savedSpecies(const std::vector<std::uint8_t>& image)
{
    std::vector<std::int64_t> species;
    for (const auto& record : savedParty(image))
        species.push_back(record.species());
    return species;
}

// The party the fake's ledger trades for a player's save (`save`, as the ledger keeps it), slot by slot.
inline std::vector<pryltrade::PartyMon> ledgerParty(const nlohmann::json& save)
{
    std::vector<pryltrade::PartyMon> party;
    for (const auto& record : save.at("party")) {
        if (record.is_null())
            break;
        const auto bytes = QByteArray::fromBase64(QByteArray::fromStdString(record.get<std::string>()));
        party.emplace_back(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size())),
            worldprofile::romSHA1());
    }
    return party;
}

// The species of that party.
inline std::vector<std::int64_t> ledgerSpecies(const nlohmann::json& save)
{
    std::vector<std::int64_t> species;
    for (const auto& record : ledgerParty(save))
        species.push_back(record.species());
    return species;
}

class TwoPlayersTest : public testsupport::TemporaryFolderTest {
protected:
    TwoPlayersTest() = default;
    // With the further options of the service fake's command line.
    explicit TwoPlayersTest(const QStringList& serviceOptions)
        : service(folder() / "service", serviceOptions)
    {
    }

    // No view of a player's app spoke of a model it does not hold, whatever the test had it do.
    void TearDown() override
    {
        for (auto& player : players) {
            if (!player.machine)
                continue;
            const auto warnings = player.machine->viewWarnings();
            EXPECT_TRUE(warnings.isEmpty())
                << player.login << "'s app printed " << warnings.size() << " warnings of its views:\n"
                << warnings.join(QLatin1Char('\n')).toStdString();
        }
        testsupport::TemporaryFolderTest::TearDown();
    }

    // Signs the account `login` in through the lobby's form. A form the lobby was still setting up drops what
    // was typed into it, which leaves the sign-in button disabled: the player fills it in again then, soon,
    // as typing it again over what did arrive changes nothing.
    static void signIn(PlayerMachine& player, const std::string& login)
    {
        const std::pair<const char*, QString> fields[] { { "loginField", QString::fromStdString(login) },
            { "passwordField", QString::fromStdString(password) } };
        const auto ready = [&] {
            const auto button = player.locate(QStringLiteral("signInButton"));
            return button && button->enabled;
        };
        for (int attempt = 0; attempt < 3 && !ready(); ++attempt) {
            for (const auto& [field, text] : fields) {
                ASSERT_TRUE(player.click(QString::fromLatin1(field)));
                ASSERT_TRUE(player.press(QStringLiteral("ctrl+a")));
                ASSERT_TRUE(player.type(text));
            }
            waitFor(ready, std::chrono::seconds(3));
        }
        ASSERT_TRUE(player.click(QStringLiteral("signInButton")));
    }

    // Creates the character `username` in `region`, by default the one the world cartridge stands in for.
    // The create button stays disabled until the lobby has checked the region's game files, which a busy
    // machine takes a while to do.
    static void createCharacter(PlayerMachine& player, const std::string& username,
        prylservices::ServiceGameRegion region = worldtestbuild::region)
    {
        ASSERT_TRUE(player.click(QStringLiteral("createCharacterButton")));
        ASSERT_TRUE(player.click(QStringLiteral("usernameField")));
        ASSERT_TRUE(player.type(QString::fromStdString(username)));
        ASSERT_TRUE(player.click(QStringLiteral("region-") + QString::fromStdString(region.rawValue())));
        ASSERT_TRUE(player.scrollTo(QStringLiteral("createButton")));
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

        // Whether anything but the field shows at the middle of game pixel (`x`, `y`).
        bool drawnPixel(int x, int y) const
        {
            return window.pixel(
                       box.x() + (2 * x + 1) * box.width() / 480, box.y() + (2 * y + 1) * box.height() / 320)
                != field;
        }
        // Whether a figure stands on the tile `dx` tiles across from the player's, on the player's own row:
        // the world cartridge's person's left foot ends on the tile's last row, 119 of the picture, as the
        // game draws the player's own figure.
        bool feetOnPlayersRow(int dx) const
        {
            const int foot = 112 + 16 * dx + 5;
            return drawnPixel(foot, 119) && !drawnPixel(foot, 120);
        }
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

    // Closes the game's start menu with B, as a player does, until the game shows it closed; B also answers
    // NO to the menu's question, and one pressed while a message prints is lost. False when it stayed open.
    static bool closeTheStartMenu(PlayerMachine& player)
    {
        for (const QDeadlineTimer closing(std::chrono::seconds(10)); !closing.hasExpired();) {
            const auto window = player.gameMemory(veskcore::worldcartridge::startMenuWindow, 1);
            if (window == 0xFF)
                return true;
            if (!window || !player.hold(QStringLiteral("z")))
                return false;
        }
        return false;
    }

    // Answers the game's save dialog through its start menu as a player does, each key once the game shows
    // what it answers (a key pressed while the game builds its menu or prints a message is lost, as in the
    // games): Start, Down until SAVE, then A on it and on both questions.
    static bool answerTheSaveDialog(PlayerMachine& player)
    {
        namespace cartridge = veskcore::worldcartridge;
        const auto press = [&](const char* key) { return player.hold(QString::fromLatin1(key)); };
        const auto shows = [&](std::uint32_t address, int size, std::uint32_t value) {
            return waitFor(
                [&] { return player.gameMemory(address, size) == value; }, std::chrono::seconds(30));
        };
        const auto toSave = [&] {
            for (int moves = 0; moves < cartridge::menuItems; ++moves) {
                const auto cursor = player.gameMemory(cartridge::startMenuCursor, 1);
                if (cursor == cartridge::menuSave)
                    return true;
                if (!cursor || !press("Down"))
                    return false;
            }
            return false;
        };
        return closeTheStartMenu(player) && press("Return")
            && shows(cartridge::startMenuCallback, 4, cartridge::function::menuInput) && toSave()
            && press("x") && shows(cartridge::saveDialogStep, 4, cartridge::function::askSaveAnswer)
            && press("x") && shows(cartridge::saveDialogStep, 4, cartridge::function::overwriteAnswer)
            && press("x");
    }

    // Saves the games of `machines` side by side: each answers its save dialog, then all wait together for
    // their apps to keep a new battery save, which takes seconds of quiet frames. Should a key still go
    // astray, that player closes whatever is open and saves again, until the app keeps a new battery save.
    static bool saveInTheGames(const std::vector<PlayerMachine*>& machines)
    {
        std::vector<QByteArray> before;
        for (auto* machine : machines)
            before.push_back(machine->batterySave());
        std::vector<bool> saved(machines.size(), false);
        const auto allSaved = [&] { return std::ranges::all_of(saved, std::identity {}); };
        const auto kept = [&](std::size_t index) {
            const auto battery = machines[index]->batterySave();
            return !battery.isEmpty() && battery != before[index];
        };
        for (int attempt = 0; attempt < 3 && !allSaved(); ++attempt) {
            std::vector<std::size_t> answered;
            for (std::size_t index = 0; index < machines.size(); ++index)
                if (!saved[index] && answerTheSaveDialog(*machines[index]))
                    answered.push_back(index);
            waitFor(
                [&] {
                    for (const auto index : answered)
                        saved[index] = saved[index] || kept(index);
                    return std::ranges::all_of(answered, [&](std::size_t index) { return saved[index]; });
                },
                deadline);
        }
        for (std::size_t index = 0; index < machines.size(); ++index)
            if (!saved[index])
                machines[index]->keepScreenshot(QStringLiteral("not-saved"));
        return allSaved();
    }

    static bool saveInTheGame(PlayerMachine& player) { return saveInTheGames({ &player }); }

    // The player `playerID` saves in the game on `machine`, and the service comes to hold that save: the
    // save it then holds, empty where either failed.
    std::vector<std::uint8_t> saveTheServiceHolds(PlayerMachine& machine, const std::string& playerID)
    {
        EXPECT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
        const auto saved = machine.savedImage();
        EXPECT_TRUE(saved);
        EXPECT_TRUE(waitFor([&] {
            const auto held = service.savedInCustody(playerID, worldprofile::romSHA1());
            return held && saved && held->image == *saved;
        })) << machine.errors().toStdString();
        return saved.value_or(std::vector<std::uint8_t> {});
    }

    // The ways a player faces, as the games keep them.
    enum Facing { south = 1, north = 2, west = 3, east = 4 };

    // Whether the fake's presence rooms are told that the player `playerID` stands on tile (`x`, `y`) of the
    // map `map` (the world cartridge's unless told) facing `facing`, in time.
    ::testing::AssertionResult toldStanding(
        const std::string& playerID, int x, int y, Facing facing, const QString& map = QStringLiteral("1.1"))
    {
        const auto expected
            = QStringLiteral("stands at %1, %2 on map %3 facing %4").arg(x).arg(y).arg(map).arg(facing);
        const auto id = QString::fromStdString(playerID);
        if (waitFor([&] { return service.presenceOf(id) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the fake was last told that " << playerID << " " << service.presenceOf(id).toStdString()
            << ", not that it " << expected.toStdString();
    }

    // The first line of the player `playerID` among those the fake's presence rooms relayed after the first
    // `before`, once they relayed it.
    std::optional<ServiceFakeProcess::ChatLine> relayedChat(const std::string& playerID, std::size_t before)
    {
        std::optional<ServiceFakeProcess::ChatLine> relayed;
        waitFor([&] {
            const auto& lines = service.chatLines();
            for (std::size_t at = before; at < lines.size() && !relayed; ++at)
                if (lines[at].player == QString::fromStdString(playerID))
                    relayed = lines[at];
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

    // Writes `line` in the open chat panel while offline and sends it with Return: the panel lists it among
    // the lines kept and says, alone, that they were not sent, and the field is empty for the next.
    static void writeOffline(PlayerMachine& player, const QString& line)
    {
        ASSERT_TRUE(player.click(QStringLiteral("chat-message-input")));
        ASSERT_TRUE(player.type(line));
        ASSERT_TRUE(player.press(QStringLiteral("Return")));
        std::optional<QStringList> drawn;
        EXPECT_TRUE(waitFor([&] {
            drawn = player.drawnTexts(QStringLiteral("game-chat-panel"));
            return drawn && drawn->contains(line) && std::ranges::any_of(*drawn, [](const QString& text) {
                return text.startsWith(QStringLiteral("Not sent: you are offline. "));
            }) && !drawn->contains(QStringLiteral("Reconnect to send messages in this channel."));
        })) << "the panel draws "
            << drawn.value_or(QStringList {}).join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(waitFor([&] {
            const auto field = player.drawnTexts(QStringLiteral("chat-message-input"));
            return field && !field->contains(line);
        })) << "the field still holds the line kept";
        player.keepScreenshot(QStringLiteral("chat-offline"));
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

    // The word over the game of a meeting with `peer` that the lost connection to the server closed.
    static QString meetingLostWord(const std::string& peer)
    {
        return QStringLiteral("The connection to the server was lost, so your meeting with %1 closed. "
                              "Meet again once your game is back online.")
            .arg(QString::fromStdString(peer));
    }

    // Whether the player's menu closes and he is told, over his game, that the lost connection closed his
    // meeting with `peer`, in time. The word shows for some seconds, so it is watched for throughout.
    static ::testing::AssertionResult toldMeetingLost(PlayerMachine& player, const std::string& peer)
    {
        bool told = false;
        const bool closed = waitFor([&] {
            told = told
                || player.drawnTexts(QStringLiteral("trade-word"))
                       .value_or(QStringList {})
                       .contains(meetingLostWord(peer));
            return told && !player.locate(QStringLiteral("pryl-menu"));
        });
        if (closed)
            return ::testing::AssertionSuccess();
        player.keepScreenshot(QStringLiteral("meeting-not-told-lost"));
        return ::testing::AssertionFailure()
            << (told ? "the menu stayed open" : "no word said the connection closed the meeting");
    }

    // Whether a text is the word of a trade with `peer` that finished while its player's app was away.
    static std::function<bool(const QString&)> toldWhileAway(
        const std::string& peer, const char* gave, const char* received)
    {
        const QString word = QStringLiteral(
            "While you were away, your trade with %1 was completed: you gave %2 and received %3.")
                                 .arg(QString::fromStdString(peer), QString::fromLatin1(gave),
                                     QString::fromLatin1(received));
        return [word](const QString& text) { return text == word; };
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
    static ::testing::AssertionResult meetWithA(PlayerMachine& player, const std::string& presses)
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

    // A player of the test: the account, the character, the key whose press ends a new game's introduction
    // (which picks the partners), the app's settings and the app on its machine once it runs.
    struct Player {
        std::string login;
        std::string username;
        const char* partnerKey;
        PlayerMachine::Settings settings;
        std::unique_ptr<PlayerMachine> machine;
        std::string id;
    };
    // A player's party by species, as his game holds it.
    struct Holding {
        Player& player;
        std::vector<std::int64_t> party;
    };

    // Ash keeps Pikachu and Bulbasaur, Misty picks Squirtle and Charmander with Select.
    Player players[2] { { "ash", "ash_trainer", "z", {}, nullptr, {} },
        { "misty", "misty_trainer", "BackSpace", {}, nullptr, {} } };

    // Makes the player's account and starts his app, signs him in, creates his character and joins its
    // game, as a player does, on his machine alone.
    void joinAlone(ServiceAccounts& accounts, Player& player)
    {
        accounts.create(player.login, password);
        player.machine
            = std::make_unique<PlayerMachine>(folder() / player.login, *service.profile(), player.settings);
        auto& machine = *player.machine;
        ASSERT_FALSE(machine.window().isEmpty()) << machine.errors().toStdString();
        ASSERT_NO_FATAL_FAILURE(signIn(machine, player.login));
        ASSERT_NO_FATAL_FAILURE(createCharacter(machine, player.username));
        const auto created = character(accounts, player.login, player.username);
        ASSERT_TRUE(created) << machine.errors().toStdString();
        player.id = created->id;
        ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile")));
        ASSERT_TRUE(showsTheGame(machine)) << machine.errors().toStdString();
    }

    // Signs the player in on his app, picks his character's tile and joins its game, ends the introduction
    // with his partner key and saves, as a player does.
    static void joinAndSave(Player& player)
    {
        auto& app = *player.machine;
        ASSERT_FALSE(app.window().isEmpty()) << app.errors().toStdString();
        signIn(app, player.login);
        ASSERT_TRUE(app.click(QStringLiteral("tile-") + QString::fromStdString(player.id)))
            << app.errors().toStdString();
        ASSERT_TRUE(app.click(QStringLiteral("join-game-profile"))) << app.errors().toStdString();
        ASSERT_TRUE(showsTheGame(app)) << app.errors().toStdString();
        ASSERT_TRUE(app.hold(QString::fromLatin1(player.partnerKey))) << app.errors().toStdString();
        ASSERT_TRUE(saveInTheGame(app)) << app.errors().toStdString();
    }

    // Makes each player's account and starts his app, signs him in, creates and joins his character, picks
    // his partners and saves, as a player does.
    void joinWithPartners(ServiceAccounts& accounts)
    {
        for (auto& player : players) {
            accounts.create(player.login, password);
            player.machine = std::make_unique<PlayerMachine>(
                folder() / player.login, *service.profile(), player.settings);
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
            ASSERT_TRUE(showsTheGame(*player.machine)) << player.machine->errors().toStdString();
            player.machine->keepScreenshot(QStringLiteral("joined"));
        }

        // A new character's game is nobody's saved game until it saves: only then may it tell the world
        // where its player stands, which is the start, tile (4, 4), kept as (11, 11) as the games keep it.
        // A new game's introduction ends with the first key pressed, which picks the partners.
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_TRUE(player.machine->hold(QString::fromLatin1(player.partnerKey)))
                << player.machine->errors().toStdString();
        }
        ASSERT_TRUE(saveInTheGames({ players[0].machine.get(), players[1].machine.get() }))
            << players[0].login << ": " << players[0].machine->errors().toStdString() << "\n"
            << players[1].login << ": " << players[1].machine->errors().toStdString();
    }

    // Starts the player's app again after it was killed, with `settings`, signs in again when the app asks
    // for it, and picks the character and joins it, as a player does; what the app shows then is the
    // caller's to check.
    void startAgainAndJoin(Player& player, const PlayerMachine::Settings& settings = {})
    {
        ASSERT_NO_FATAL_FAILURE(startAgainAndPick(player, settings));
        auto& machine = *player.machine;
        ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile"))) << machine.errors().toStdString();
    }

    // Starts the player's app again and picks the player's character in the lobby, signing in when asked.
    void startAgainAndPick(Player& player, const PlayerMachine::Settings& settings = {})
    {
        auto& machine = *player.machine;
        machine.restart(settings);
        ASSERT_FALSE(machine.window().isEmpty()) << machine.errors().toStdString();
        const auto tile = QStringLiteral("tile-") + QString::fromStdString(player.id);
        const auto shows = [&](const QString& name) { return machine.locate(name).has_value(); };
        // The lobby may start before the service answers it, saying so; the player refreshes it then.
        bool lobbyShown = false;
        for (const QDeadlineTimer starting(deadline); !lobbyShown && !starting.hasExpired();) {
            lobbyShown = waitFor(
                [&] { return shows(tile) || shows(QStringLiteral("loginField")); }, std::chrono::seconds(10));
            if (!lobbyShown)
                machine.click(QStringLiteral("refreshButton"));
        }
        if (!lobbyShown)
            machine.keepScreenshot(QStringLiteral("started-again"));
        ASSERT_TRUE(lobbyShown) << machine.errors().toStdString();
        if (shows(QStringLiteral("loginField")))
            signIn(machine, player.login);
        ASSERT_TRUE(machine.click(tile)) << machine.errors().toStdString();
    }

    // The settings of an app that dies at the journaled step `step`.
    static PlayerMachine::Settings diesAt(const QString& step)
    {
        return { { QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable), step } };
    }

    // Whether the trade journal of the player's character keeps no open trade.
    static bool journalSettled(const PlayerMachine& player)
    {
        const auto character = player.characterFolder();
        if (!character)
            return false;
        const auto root
            = QUrl::fromLocalFile(QString::fromStdString((*character / "Tellurim" / "Trades").string()));
        try {
            return pryltradestorage::TradeJournal(root.toString().toStdString())
                .inspectActiveRecovery()
                .empty();
        } catch (const std::exception&) {
            return false;
        }
    }

    // Whether the app's process stands stopped, as a stop signal left it.
    static bool stopped(PlayerMachine& player)
    {
        std::ifstream stat("/proc/" + std::to_string(player.processId()) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the parenthesised name.
        const auto named = line.rfind(')');
        return named != std::string::npos && named + 2 < line.size() && line[named + 2] == 'T';
    }

    // Whether the player's app shows the game's picture, in time, looking at the `watched` words meanwhile: a
    // word told as the game starts covers part of the picture for as long as it shows, so a word looked for
    // only once the picture shows may have come and gone.
    static bool showsTheGame(PlayerMachine& player, const std::vector<WordAppearances*>& watched = {})
    {
        const bool shown = watchWords(
            watched, [&] { return gamePicture(player).has_value(); }, deadline);
        if (!shown)
            player.keepScreenshot(QStringLiteral("no-game"));
        return shown;
    }

    // The player, facing the region ferry's clerk, opens its menu with A, picks `destination` and boards on
    // its review: the game leaves for the lobby, and comes back in the destination once the journey arrived.
    static void sailByRegionFerry(PlayerMachine& player, prylservices::ServiceGameRegion destination)
    {
        const auto region = QString::fromStdString(destination.rawValue());
        ASSERT_TRUE(meetWithA(player, "clerkPresses"));
        ASSERT_TRUE(player.chooseInMenu(QStringLiteral("transport"))) << player.errors().toStdString();
        ASSERT_TRUE(player.chooseInMenu(region)) << player.errors().toStdString();
        ASSERT_TRUE(player.click(QStringLiteral("region-ferry-board-") + region))
            << player.errors().toStdString();
        ASSERT_TRUE(waitFor([&] { return !player.locate(QStringLiteral("gameDisplay")).has_value(); }))
            << "the game stayed on screen";
        ASSERT_TRUE(backInTheGame(player)) << player.errors().toStdString();
    }

    // Ash walks up to Misty side by side and meets her with A.
    void walkUpAndMeet()
    {
        ASSERT_NO_FATAL_FAILURE(walkSideBySide());
        ASSERT_TRUE(meetWithA(*players[0].machine, "meetingPresses"));
    }

    // Ash turns east and steps, Misty steps south twice and turns west, and Ash turns south, steps twice and
    // turns west to face her: both stand on one row, Ash east of her.
    void walkSideBySide()
    {
        auto& ash = *players[0].machine;
        auto& misty = *players[1].machine;
        for (const auto* key : { "Right", "Right" })
            ASSERT_TRUE(ash.hold(QString::fromLatin1(key)));
        for (const auto* key : { "Down", "Down", "Left" })
            ASSERT_TRUE(misty.hold(QString::fromLatin1(key)));
        for (const auto* key : { "Down", "Down", "Down", "Left" })
            ASSERT_TRUE(ash.hold(QString::fromLatin1(key)));
        ASSERT_TRUE(toldStanding(players[1].id, 11, 13, west)) << misty.errors().toStdString();
        ASSERT_TRUE(toldStanding(players[0].id, 12, 13, west)) << ash.errors().toStdString();
    }

    // Each of the two side by side sees the other on his own row, as he stands himself.
    void expectEachSeesTheOtherOnHisRow()
    {
        struct Sight {
            PlayerMachine& viewer;
            int other;
        };
        for (const auto& sight : { Sight { *players[0].machine, -1 }, Sight { *players[1].machine, 1 } }) {
            std::optional<GamePicture> seen;
            EXPECT_TRUE(waitFor([&] {
                seen = gamePicture(sight.viewer);
                return seen && seen->feetOnPlayersRow(0) && seen->feetOnPlayersRow(sight.other);
            })) << "the other player is not drawn on the player's row";
            if (seen)
                sight.viewer.keepPicture(seen->window, QStringLiteral("side-by-side"));
        }
    }

    // The player `requester`, whose meeting menu with another player is open, offers his Pokémon named `own`
    // for the other's named `wanted` with the keys, as a player does: TRADE, his Pokémon, then the other's;
    // the request goes out once both games saved for it. `confirmed` runs as the games save.
    static void offerTradeFrom(PlayerMachine& requester, const QString& own, const QString& wanted,
        const std::function<void()>& confirmed = {})
    {
        ASSERT_TRUE(requester.chooseInMenu(QStringLiteral("TRADE"))) << requester.errors().toStdString();
        const auto ownRow = rowNaming(requester, QStringLiteral("own:"), own);
        ASSERT_FALSE(ownRow.isEmpty()) << requester.errors().toStdString();
        ASSERT_TRUE(requester.chooseInMenu(ownRow));
        ASSERT_TRUE(requester.chooseInMenu(QStringLiteral("confirm-own")));
        const auto wantedRow = rowNaming(requester, QStringLiteral("peer:"), wanted);
        ASSERT_FALSE(wantedRow.isEmpty()) << requester.errors().toStdString();
        ASSERT_TRUE(requester.chooseInMenu(wantedRow));
        ASSERT_TRUE(requester.chooseInMenu(QStringLiteral("confirm-peer")));
        if (confirmed)
            ASSERT_NO_FATAL_FAILURE(confirmed());
    }

    // Ash, whose meeting menu with Misty is open, offers his Pokémon named `own` for hers named `wanted`.
    void offerTrade(const QString& own, const QString& wanted)
    {
        offerTradeFrom(*players[0].machine, own, wanted);
    }

    // Ash offers his Pikachu for Misty's Charmander, and Misty's menu opens on the request. `confirmed` runs
    // as the games save for it.
    void offerPikachuForCharmander(const std::function<void()>& confirmed = {})
    {
        auto& ash = *players[0].machine;
        auto& misty = *players[1].machine;
        ASSERT_NO_FATAL_FAILURE(
            offerTradeFrom(ash, QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER"), confirmed));
        ASSERT_TRUE(menuTitled(ash, QStringLiteral("REQUEST SENT"))) << ash.errors().toStdString();
        ASSERT_TRUE(menuTitled(misty, tradeRequestTitle)) << misty.errors().toStdString();
        EXPECT_EQ(misty.menu().value_or(PlayerMachine::Menu {}).info.value(0),
            QString::fromStdString(players[0].username) + QStringLiteral(" wants to trade."));
    }

    // Both players join, meet, and Ash asks Misty for her Charmander for his Pikachu.
    void joinMeetAndRequest()
    {
        ASSERT_TRUE(service.profile()) << service.errors().toStdString();
        ServiceAccounts accounts(*service.profile());
        ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
        ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
        ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    }

    inline static const QString tradeRequestTitle = QStringLiteral("TRADE REQUEST");

    // Whether the player's window draws the keyboard's focus mark on his button `name`, and on no other of
    // `buttons`, in time.
    static bool marksAlone(PlayerMachine& player, const QString& name, const QStringList& buttons)
    {
        const auto mark
            = [&](const QString& button) { return player.locate(button + QStringLiteral("-focus-mark")); };
        return waitFor([&] {
            const auto marked = mark(name);
            return marked && quorhost::testing::showsFocusMark(player.screenshot(), marked->box)
                && std::ranges::none_of(
                    buttons, [&](const QString& other) { return other != name && mark(other).has_value(); });
        });
    }

    // Tab walks the player's `buttons` round twice from the first, which holds the focus, each marked as it
    // takes it and shown whole in the window, and never anything beneath them: the game's menu and its chat
    // stay shut.
    static ::testing::AssertionResult tabWalks(PlayerMachine& player, const QStringList& buttons)
    {
        for (qsizetype step = 0; step <= 2 * buttons.size(); ++step) {
            const QString& next = buttons[step % buttons.size()];
            if (step > 0 && !player.press(QStringLiteral("Tab")))
                return ::testing::AssertionFailure() << "Tab could not be pressed";
            const bool marked = marksAlone(player, next, buttons);
            const auto shown = player.locate(next);
            const QRect window(QPoint(), player.screenshot().size());
            if (!marked || !shown || !window.contains(shown->box)) {
                player.keepScreenshot(QStringLiteral("unmarked-") + next);
                return ::testing::AssertionFailure()
                    << next.toStdString() << " shows no focus mark, not alone, or not whole";
            }
        }
        if (player.locate(QStringLiteral("game-menu-sheet-page")))
            return ::testing::AssertionFailure() << "the game's menu opened beneath";
        if (player.locate(QStringLiteral("game-chat-panel")))
            return ::testing::AssertionFailure() << "the game's chat opened beneath";
        return ::testing::AssertionSuccess();
    }

    // Whether the player's window shows its item `name` on top, under nothing else, in time: a click on its
    // middle lands in it.
    static ::testing::AssertionResult showsOnTop(PlayerMachine& player, const QString& name)
    {
        std::optional<QStringList> onTop;
        if (waitFor([&] {
                onTop = player.onTopOf(name);
                return onTop && onTop->contains(name);
            }))
            return ::testing::AssertionSuccess();
        player.keepScreenshot(QStringLiteral("not-on-top"));
        return ::testing::AssertionFailure()
            << name.toStdString() << " is "
            << (onTop ? "under " + onTop->join(QStringLiteral(" < ")).toStdString()
                      : std::string("not shown"));
    }

    // Whether the player's menu offers a request to accept.
    static bool offersARequest(PlayerMachine& machine)
    {
        const auto menu = machine.menu();
        return menu && std::ranges::any_of(menu->rows, [](const auto& row) {
            return row.id == QStringLiteral("accept");
        });
    }

    // Whether a word tells that the other player withdrew a request.
    static bool toldWithdrawn(const QString& word)
    {
        return word.endsWith(QStringLiteral(" withdrew the trade request."));
    }

    // Whether a word tells that a trade did not happen: withdrawn, or ended with nothing traded.
    static bool toldNotTraded(const QString& word)
    {
        return toldWithdrawn(word) || word.contains(QStringLiteral("nothing was traded"));
    }

    // Ash and Misty watched until each was told `ashWord` and `mistyWord`, and a while after: each told it
    // once, and neither told anything `untrue` holds of.
    void expectEachToldOnce(WordAppearances& ashWords, const QString& ashWord, WordAppearances& mistyWords,
        const QString& mistyWord, const std::function<bool(const QString&)>& untrue)
    {
        const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
        EXPECT_TRUE(watchWords(
            watched, [&] { return ashWords.count(ashWord) > 0 && mistyWords.count(mistyWord) > 0; },
            deadline))
            << "Ash: " << ashWords.all().toStdString() << "; Misty: " << mistyWords.all().toStdString()
            << "\nAsh's app: " << players[0].machine->errors().toStdString()
            << "\nMisty's app: " << players[1].machine->errors().toStdString();
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(15));
        EXPECT_EQ(ashWords.count(ashWord), 1) << ashWords.all().toStdString();
        EXPECT_EQ(mistyWords.count(mistyWord), 1) << mistyWords.all().toStdString();
        for (const auto* words : watched)
            EXPECT_FALSE(std::ranges::any_of(words->appeared(), untrue)) << words->all().toStdString();
    }

    // Whether the player read a word over his game that `told` accepts, in time: his app logged it told, as
    // it does once the word stayed in sight long enough to read.
    static bool readOverTheGame(PlayerMachine& player, const std::function<bool(const QString&)>& told)
    {
        const QString logged = QStringLiteral("Told over the game: ");
        return waitFor([&] {
            return std::ranges::any_of(player.tellingsSinceStart(), [&](const QString& line) {
                return line.startsWith(logged) && told(line.mid(logged.size()));
            });
        });
    }

    // Each of `players`, killed and started again once more after everything was told, tells nothing over
    // the game while watched as long as a word took to come after a start.
    void expectNothingToldAtOneMoreStart(std::initializer_list<Player*> started)
    {
        std::vector<std::unique_ptr<WordAppearances>> words;
        std::vector<WordAppearances*> watched;
        for (Player* player : started) {
            player->machine->kill();
            ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(*player));
            watched.push_back(words.emplace_back(std::make_unique<WordAppearances>(*player->machine)).get());
            ASSERT_TRUE(showsTheGame(*player->machine, watched)) << player->machine->errors().toStdString();
        }
        watchWords(
            watched, [] { return false; }, std::chrono::seconds(15));
        for (std::size_t index = 0; index < watched.size(); ++index)
            EXPECT_EQ(watched[index]->all(), QString()) << started.begin()[index]->login << " was told again";
    }

    // Whether the player is back in the game, in time: the menu closed and the game's picture shows on top,
    // under no cover.
    static ::testing::AssertionResult backInTheGame(PlayerMachine& player)
    {
        if (!waitFor([&] { return !player.locate(QStringLiteral("pryl-menu")).has_value(); }))
            return ::testing::AssertionFailure() << "the menu stayed open";
        return showsOnTop(player, QStringLiteral("gameDisplay"));
    }

    // The start of a menu row's title that lists the Pokémon of the species `name`, as the exchange names it.
    static QString exchangeListing(const QString& name) { return name + QStringLiteral(" \u00B7"); }

    // Ash, whose meeting menu with Misty is open, offers his Pokémon of the species `given` for hers of the
    // species `received`, or as a gift without it, with the keys: GIVE / EXCHANGE, his Pokémon, then the side
    // he receives and hers, and he sends the request, which goes out once both games saved for it. Each
    // choice shows on the menu before the next is made. Misty's menu then opens on the request by itself,
    // saying what goes each way.
    void offerExchange(const QString& given, const std::optional<QString>& received)
    {
        offerExchangeFrom(players[0], players[1], given, received);
    }

    // The same between any two players: `requester`, whose meeting menu with `receiver` is open, offers.
    static void offerExchangeFrom(
        Player& requester, Player& receiver, const QString& given, const std::optional<QString>& received)
    {
        auto& asking = *requester.machine;
        auto& asked = *receiver.machine;
        ASSERT_NO_FATAL_FAILURE(sendExchange(asking, given, received));
        ASSERT_TRUE(menuSays(asking, QStringLiteral("Request sent. Waiting for the other player to accept.")))
            << asking.errors().toStdString();

        ASSERT_TRUE(
            menuTitled(asked, QStringLiteral("EXCHANGE WITH ") + QString::fromStdString(requester.username)))
            << asked.errors().toStdString();
        const auto offer = asked.menu().value_or(PlayerMachine::Menu {}).info;
        EXPECT_TRUE(offer.value(0).startsWith(QStringLiteral("You give: ")
            + (received ? exchangeListing(*received) : QStringLiteral("Nothing"))))
            << offer.join(QStringLiteral(" / ")).toStdString();
        EXPECT_TRUE(offer.value(1).startsWith(QStringLiteral("You receive: ") + exchangeListing(given)))
            << offer.join(QStringLiteral(" / ")).toStdString();
        EXPECT_FALSE(offer.contains(QStringLiteral("Exchange complete. Saved and synchronized.")))
            << "a new request tells of an earlier exchange";
    }

    // In the meeting menu `ash` shows, the player opens GIVE / EXCHANGE, picks `given`, and `received`
    // unless that is none (a gift), and sends the request.
    static void sendExchange(PlayerMachine& ash, const QString& given, const std::optional<QString>& received)
    {
        ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("GIVE / EXCHANGE"))) << ash.errors().toStdString();
        const auto chosen = [](const QString& title) { return title.endsWith(QStringLiteral(" \u2713")); };
        const auto givenRow = rowNaming(ash, QStringLiteral("pokemon:"), exchangeListing(given));
        ASSERT_FALSE(givenRow.isEmpty()) << ash.errors().toStdString();
        ASSERT_TRUE(ash.chooseInMenu(givenRow));
        ASSERT_TRUE(rowShows(ash, givenRow, chosen));
        if (received) {
            ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("side")));
            ASSERT_TRUE(rowShows(ash, QStringLiteral("side"),
                [](const QString& title) { return title == QStringLiteral("EDIT WHAT YOU GIVE"); }));
            const auto receivedRow = rowNaming(ash, QStringLiteral("pokemon:"), exchangeListing(*received));
            ASSERT_FALSE(receivedRow.isEmpty()) << ash.errors().toStdString();
            ASSERT_TRUE(ash.chooseInMenu(receivedRow));
            ASSERT_TRUE(rowShows(ash, receivedRow, chosen));
        }
        const QString send
            = received ? QStringLiteral("SEND EXCHANGE REQUEST") : QStringLiteral("SEND GIFT REQUEST");
        ASSERT_TRUE(
            rowShows(ash, QStringLiteral("send"), [&](const QString& title) { return title == send; }));
        ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("send")));
    }

    // Each of `traders` is told `complete` by the menu over the game, on top, and returns to the game.
    static void seeAndReturn(std::initializer_list<Player*> traders, const QString& complete)
    {
        for (Player* player : traders) {
            SCOPED_TRACE(player->login);
            auto& machine = *player->machine;
            ASSERT_TRUE(menuSays(machine, complete)) << machine.errors().toStdString();
            EXPECT_TRUE(showsOnTop(machine, QStringLiteral("pryl-menu")));
            ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("exit")));
            ASSERT_TRUE(backInTheGame(machine)) << machine.errors().toStdString();
        }
    }

    // `requester`, facing `receiver`, meets him and offers his `own` for the other's `wanted`; the other's
    // menu opens on the request and he accepts it.
    void trade(Player& requester, Player& receiver, const QString& own, const QString& wanted)
    {
        auto& asking = *requester.machine;
        auto& asked = *receiver.machine;
        ASSERT_TRUE(meetWithA(asking, requester.login + "MeetingPresses"));
        ASSERT_NO_FATAL_FAILURE(offerTradeFrom(asking, own, wanted));
        ASSERT_TRUE(menuTitled(asking, QStringLiteral("REQUEST SENT"))) << asking.errors().toStdString();
        ASSERT_TRUE(menuTitled(asked, tradeRequestTitle)) << asked.errors().toStdString();
        ASSERT_TRUE(asked.chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(seeAndReturn({ &requester, &receiver }, QStringLiteral("Trade complete.")));
    }

    // `requester`, facing `receiver`, meets him and offers his `given` for the other's `received`; the
    // other's menu opens on the request and he accepts it.
    void exchange(Player& requester, Player& receiver, const QString& given, const QString& received)
    {
        ASSERT_TRUE(meetWithA(*requester.machine, requester.login + "ExchangeMeetingPresses"));
        ASSERT_NO_FATAL_FAILURE(offerExchangeFrom(requester, receiver, given, received));
        ASSERT_TRUE(receiver.machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_NO_FATAL_FAILURE(seeAndReturn(
            { &requester, &receiver }, QStringLiteral("Exchange complete. Saved and synchronized.")));
    }

    // Whether the fake's ledger committed one trade whose sides both collected.
    static bool oneTradeCollected(const fakeservice::FakeLedgerState& ledger)
    {
        return ledger.trades.size() == 1 && std::ranges::all_of(ledger.trades, [](const auto& trade) {
            return trade.second["from"]["collected"] == true && trade.second["to"]["collected"] == true;
        });
    }

    // Whether the fake's ledger holds no trade and the one request, cancelled.
    static bool cancelledUntraded(const fakeservice::FakeLedgerState& ledger)
    {
        return ledger.trades.empty() && ledger.requests.size() == 1
            && ledger.requests.begin()->second["state"] == "cancelled";
    }

    // Each game's save holds the party it had before the request, and the service admitted that save: the
    // ledger trades the same party from it, holds no trade and the request cancelled.
    void expectNothingTraded()
    {
        namespace game = veskcore::worldcartridge;
        for (const auto& kept : { Holding { players[0], { game::pikachu.species, game::bulbasaur.species } },
                 Holding { players[1], { game::squirtle.species, game::charmander.species } } }) {
            SCOPED_TRACE(kept.player.login);
            EXPECT_TRUE(savedAndAdmitted(*kept.player.machine, kept.player.id, kept.party, cancelledUntraded,
                "no trade and the request cancelled"));
        }
    }

    // Each game's save holds the other's Pokémon in the slot it gave, and the service admitted that save:
    // the ledger trades the same party from it, and committed one trade whose sides both collected.
    void expectPikachuAndCharmanderTraded()
    {
        namespace game = veskcore::worldcartridge;
        for (const auto& traded :
            { Holding { players[0], { game::charmander.species, game::bulbasaur.species } },
                Holding { players[1], { game::squirtle.species, game::pikachu.species } } }) {
            SCOPED_TRACE(traded.player.login);
            EXPECT_TRUE(savedAndAdmitted(*traded.player.machine, traded.player.id, traded.party,
                oneTradeCollected, "one trade collected"));
            traded.player.machine->keepScreenshot(QStringLiteral("traded"));
        }
    }

    // The word over the game of player `index`'s trade finished as he played.
    QString tradedWord(std::size_t index) const
    {
        const char* const pokemon[] { "PIKACHU", "CHARMANDER" };
        return QStringLiteral("Your trade with %1 was completed: you gave %2 and received %3.")
            .arg(QString::fromStdString(players[1 - index].username), QString::fromLatin1(pokemon[index]),
                QString::fromLatin1(pokemon[1 - index]));
    }

    // How each player is told the finished trade: as each app logs it told it, by a menu that stayed long
    // enough to be read or by a word over the game, and each word over the game that tells it, watched over
    // the whole time from the first look.
    class TradeTellings {
    public:
        explicit TradeTellings(TwoPlayersTest& test)
            : m_test(test)
            , m_words { WordAppearances(*test.players[0].machine, QStringLiteral("Trade complete.")),
                WordAppearances(*test.players[1].machine, QStringLiteral("Trade complete.")) }
        {
        }

        void look()
        {
            for (std::size_t index = 0; index < 2; ++index) {
                // An app held still answers nothing.
                if (stopped(*m_test.players[index].machine))
                    continue;
                m_words[index].look();
            }
        }

        // How many times the player of `index` was told, as his app logged it: by a menu he could read, by
        // the word of a trade finished as he played, or by the word of a menu that had closed.
        int told(std::size_t index) const
        {
            const QStringList logged = m_test.players[index].machine->tellings();
            return static_cast<int>(std::ranges::count_if(logged, [&](const QString& told) {
                return told.startsWith(QStringLiteral("Told by a menu: trade "))
                    || told == QStringLiteral("Told over the game: ") + m_test.tradedWord(index)
                    || told.startsWith(QStringLiteral("Told over the game: Trade complete. "));
            }));
        }

        // How many times the player of `index` was shown a word over the game of the trade.
        int wordsShown(std::size_t index) const
        {
            return m_words[index].count(m_test.tradedWord(index))
                + static_cast<int>(std::ranges::count_if(m_words[index].appeared(),
                    [](const QString& word) { return word.startsWith(QStringLiteral("Trade complete. ")); }));
        }

        // Every word the player of `index` was shown over the game, in order, for a failure's message.
        QString words(std::size_t index) const { return m_words[index].all(); }
        const WordAppearances& seen(std::size_t index) const { return m_words[index]; }

        // Looks until both are told, then as long again as a word took to come: each told once, and neither
        // that the trade did not happen.
        ::testing::AssertionResult eachOnce()
        {
            const auto bothTold = [&] {
                look();
                return told(0) > 0 && told(1) > 0;
            };
            waitFor(bothTold, 2 * deadline);
            waitFor([&] { return look(), false; }, std::chrono::seconds(15));
            for (std::size_t index = 0; index < 2; ++index)
                if (told(index) != 1 || wordsShown(index) > 1)
                    return ::testing::AssertionFailure()
                        << m_test.players[index].login << " was told " << told(index) << " times ("
                        << m_test.players[index].machine->tellings().join(QStringLiteral(" | ")).toStdString()
                        << "), shown a word " << wordsShown(index) << " times, the menu "
                        << m_words[index].menuCount() << " times: " << m_words[index].all().toStdString();
            for (std::size_t index = 0; index < 2; ++index)
                if (std::ranges::any_of(m_words[index].appeared(), toldNotTraded))
                    return ::testing::AssertionFailure()
                        << m_test.players[index].login
                        << " was told the trade did not happen: " << m_words[index].all().toStdString();
            return ::testing::AssertionSuccess();
        }

    private:
        TwoPlayersTest& m_test;
        std::array<WordAppearances, 2> m_words;
    };

    ServiceFakeProcess service { folder() / "service" };
};

} // namespace quorhost::twoapps
