// Two players on two machines: the service fake and two processes of the tests' build of the app, each on a
// display, with a keychain and folders of its own, driven by the keys a player presses and the clicks a
// player gives, and judged by what their screens show, the files they leave and the fake's state.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "PrylRuntime/library/GameLibrary.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <QPoint>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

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

std::string describe(const std::vector<PlayerMachine::ShownBubble>& bubbles)
{
    QStringList shown;
    for (const auto& bubble : bubbles)
        shown.append(bubble.name + QStringLiteral(": ") + bubble.texts.join(QStringLiteral(" / ")));
    return shown.isEmpty() ? std::string("none") : shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(TwoPlayersTest, EachAppRunsOnItsOwnDisplayAndFoldersWithBothWorldCartridgesAmongItsGames)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    PlayerMachine first(folder() / "first", *service.profile());
    PlayerMachine second(folder() / "second", *service.profile());
    EXPECT_NE(first.display().name(), second.display().name());
    for (auto* player : { &first, &second }) {
        ASSERT_FALSE(player->window().isEmpty()) << "no window: " << player->errors().toStdString();
        EXPECT_TRUE(waitFor([&] { return showsSomething(player->display().screenshot()); }));
        const auto games = prylruntime::GameLibrary(player->dataFolder() / "Tellurim" / "Library").games();
        // The world cartridge and its second region build: the region ferry's two regions' games.
        for (const auto& romSHA1 : { worldprofile::romSHA1(), worldprofile::secondregion::romSHA1() })
            EXPECT_TRUE(std::ranges::any_of(games, [&](const auto& game) { return game.romSHA1 == romSHA1; }))
                << romSHA1;
        EXPECT_TRUE(
            std::filesystem::exists(player->dataFolder() / "Tellurim" / "RequiredGameFiles" / "SoulSilver"));
    }
}

// The tests' build started as the README starts it, with the user's own data folder: it keeps its test
// cartridges in a folder of its own there, and the user's own app finds its library as it left it.
TEST_F(TwoPlayersTest, TheTestsBuildLeavesTheUsersOwnLibraryAsItWas)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const auto home = folder() / "user";
    const auto ownLibrary = home / "data" / "Tellurim" / "Library";
    const auto romsOf = [](const std::filesystem::path& library) {
        std::set<std::string> roms;
        for (const auto& game : prylruntime::GameLibrary(library).games())
            roms.insert(game.romSHA1);
        return roms;
    };
    prylruntime::GameLibrary(ownLibrary).importGame(veskcore::linkbattlecartridge::battleImageFile());
    const auto before = romsOf(ownLibrary);
    ASSERT_EQ(before.size(), 1u);

    PlayerMachine app(home, *service.profile());
    ASSERT_FALSE(app.window().isEmpty()) << app.errors().toStdString();
    EXPECT_EQ(app.dataHome(), home / "data");
    EXPECT_TRUE(romsOf(app.dataFolder() / "Tellurim" / "Library").contains(worldprofile::romSHA1()));
    EXPECT_EQ(romsOf(ownLibrary), before);
    // The renderer probe, the same build started again, keeps to the same data folder.
    EXPECT_FALSE(std::filesystem::exists(app.dataFolder() / worldtestbuild::ownFolderName));
}

// The tests' build started with the user's own configuration folder, joined, played and closed: the
// settings it keeps (its window's place among them) are its own, and the user's own app's file is left byte
// for byte as it was.
TEST_F(TwoPlayersTest, TheTestsBuildLeavesTheUsersOwnSettingsAsTheyWere)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    const auto ownFolder = folder() / player.login / "config" / "Tellurim";
    std::filesystem::create_directories(ownFolder);
    // Without a window's place, which the app would add as it closes.
    const std::string own = "[General]\nreadAloudEnabled=false\n";
    std::ofstream(ownFolder / "Tellurim.conf", std::ios::binary) << own;
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    auto& machine = *player.machine;
    ASSERT_EQ(machine.configHome(), folder() / player.login / "config");
    ASSERT_TRUE(machine.hold(QString::fromLatin1(player.partnerKey))) << machine.errors().toStdString();
    ASSERT_TRUE(machine.closeWindow()) << "the app did not quit by itself after its window was closed";

    std::ifstream kept(ownFolder / "Tellurim.conf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), own);
    std::ifstream apart(machine.settingsFile(), std::ios::binary);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(apart), {}).find("geometry="), std::string::npos)
        << "the app kept its window's place nowhere in " << machine.settingsFile();
}

// A joined character's app, closed as a player closes its window: it saves, quits by itself and tears its
// views down before what they show, so that none of them speaks of a model it lost.
TEST_F(TwoPlayersTest, ClosingTheWindowOfAJoinedGameQuitsWithoutAWarningOfItsViews)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    auto& machine = *player.machine;
    ASSERT_TRUE(machine.hold(QString::fromLatin1(player.partnerKey))) << machine.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
    // What the app wrote until now is not what closing it writes.
    machine.errors();

    const auto written = machine.closeWindow();
    ASSERT_TRUE(written) << "the app did not quit by itself after its window was closed";
    const auto warnings = viewWarningsIn(*written);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.size() << " warnings of the views as the app closed:\n"
                                    << warnings.join(QLatin1Char('\n')).toStdString();
}

// A player leaves for the characters both ways the app offers and joins again each time, then reconnects
// from the game menu: the game shows again every time, and no view of the app speaks of a game that has
// gone or is not there yet (the fixture fails a test whose apps printed any warning of their views).
TEST_F(TwoPlayersTest, JoiningAgainAndReconnectingShowTheGameEachTime)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    auto& machine = *player.machine;
    const auto id = character(accounts, player.login, player.username)->id;
    const auto tile = QStringLiteral("tile-") + QString::fromStdString(id);
    // A saved game back in its field: the save before leaving has a game it can save.
    ASSERT_TRUE(machine.hold(QString::fromLatin1(player.partnerKey))) << machine.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
    ASSERT_TRUE(closeTheStartMenu(machine)) << machine.errors().toStdString();
    // The player leaves once the game menu says that the service holds the game's save, as the save before
    // leaving starts from it.
    const auto openMenuOnceSynchronized = [&] {
        ASSERT_TRUE(machine.click(QStringLiteral("game-menu"))) << machine.errors().toStdString();
        ASSERT_TRUE(draws(machine, QStringLiteral("gameMenuSections"),
            [](const QString& text) { return text == QStringLiteral("Server save synchronized"); }));
    };

    // Select Character in the game menu, then ‹ Characters on the bar over the game.
    for (const bool fromTheMenu : { true, false }) {
        SCOPED_TRACE(fromTheMenu ? "Select Character" : "‹ Characters");
        ASSERT_NO_FATAL_FAILURE(openMenuOnceSynchronized());
        if (!fromTheMenu) {
            ASSERT_TRUE(machine.press(QStringLiteral("Escape")));
            ASSERT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("gameMenuSections")); }))
                << "the game menu stayed open";
        }
        ASSERT_TRUE(machine.click(
            fromTheMenu ? QStringLiteral("menu-leave-game") : QStringLiteral("profileHomeButton")))
            << machine.errors().toStdString();
        ASSERT_TRUE(machine.click(tile)) << machine.errors().toStdString();
        ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile"))) << machine.errors().toStdString();
        ASSERT_TRUE(showsTheGame(machine)) << machine.errors().toStdString();
    }

    // The renewal joins the character once more, with the game hidden until it is back.
    const auto joined = service.joinsOf(id);
    ASSERT_TRUE(joined);
    ASSERT_NO_FATAL_FAILURE(openMenuOnceSynchronized());
    ASSERT_TRUE(machine.click(QStringLiteral("menu-reconnect"))) << machine.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return service.joinsOf(id).value_or(0) > *joined; }))
        << "the service was not asked to join again";
    EXPECT_TRUE(showsTheGame(machine)) << machine.errors().toStdString();
}

// Whether one of the emulator threads of the process `pid` is running or ready to run now.
bool emulatorThreadRuns(qint64 pid)
{
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code listing;
    for (const auto& task : std::filesystem::directory_iterator(tasks, listing)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Tellurim.Emulat")
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the parenthesised name.
        const auto named = line.rfind(')');
        if (named != std::string::npos && named + 2 < line.size() && line[named + 2] == 'R')
            return true;
    }
    return false;
}

// A playing app stopped for 8 s (Ctrl-Z, a debugger) and let go on is not taken for a stuck game: the watch
// times the game's own running time, which stands still while the process is stopped. The stop is sent
// while an emulator thread runs, so that it most likely lands inside a frame, as a debugger's break does.
TEST_F(TwoPlayersTest, APlayingAppStoppedForEightSecondsAndResumedIsNotTakenForAStuckGame)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    auto& player = players[0];
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, player));
    auto& machine = *player.machine;
    const auto before = machine.frameShown();
    ASSERT_TRUE(before);

    const auto pid = static_cast<pid_t>(machine.processId());
    waitFor([&] { return emulatorThreadRuns(pid); }, std::chrono::seconds(5));
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_EQ(kill(pid, SIGCONT), 0);

    // The game plays on, two seconds of its frames after the stop, and nothing says it stopped responding.
    EXPECT_TRUE(waitFor([&] {
        const auto shown = machine.frameShown();
        return shown && *shown > *before + 120;
    })) << "the game's frames did not go on";
    EXPECT_FALSE(machine.locate(QStringLiteral("game-unresponsive")));
    EXPECT_TRUE(machine.closeWindow()) << "the app did not quit by itself after its window was closed";
}

TEST_F(TwoPlayersTest, BothJoinSeeEachOtherWhereTheyWalkedChatInPlainTextMeetTradeAndExchange)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(toldStanding(player.id, 11, 11, south)) << player.machine->errors().toStdString();
    }

    // Ash turns east and steps; Misty steps south twice and turns west.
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
    const auto relayedBefore = service.chatLines().size();
    chat(ash, line);
    const auto relayed = relayedChat(players[0].id, relayedBefore);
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
    // Z (B) leaves the meeting menu as its EXIT does: the game shows on top again, and A meets her anew.
    ASSERT_TRUE(ash.press(QStringLiteral("z")));
    EXPECT_TRUE(waitFor([&] { return !ash.locate(QStringLiteral("pryl-menu")).has_value(); }))
        << "the meeting menu stayed after B";
    EXPECT_TRUE(showsOnTop(ash, QStringLiteral("gameDisplay")));
    ASSERT_TRUE(meetWithA(ash, "meetingAgainPresses"));

    // Ash trades his Pikachu for Misty's Charmander, and she accepts. She has met him too, and her game takes
    // up no trade under her meeting menu: his menu says what his trade waits for until she leaves hers.
    ASSERT_TRUE(misty.hold(QStringLiteral("Right")));
    ASSERT_TRUE(meetWithA(misty, "mistyMeetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander([&] {
        ASSERT_TRUE(menuSays(ash,
            QStringLiteral(
                "Waiting for %1’s game to save for the trade: it does as soon as it plays with no menu open.")
                .arg(QString::fromStdString(players[1].username))))
            << ash.errors().toStdString();
        ash.keepScreenshot(QStringLiteral("trade-waits-for-her-menu"));
        ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("EXIT")));
    }));
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept")));
    expectPikachuAndCharmanderTraded();
    // Each menu says the trade is complete until the player returns to the game.
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(menuSays(*player.machine, QStringLiteral("Trade complete.")))
            << player.machine->errors().toStdString();
        ASSERT_TRUE(player.machine->chooseInMenu(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return !player.machine->locate(QStringLiteral("pryl-menu")).has_value(); }))
            << "the menu stayed open after the trade";
    }

    // Ash, still facing Misty, meets her again and exchanges his Bulbasaur for her Squirtle. The service
    // names each Pokémon by its species' name in the game, as it names them for the trade.
    namespace game = veskcore::worldcartridge;
    ASSERT_TRUE(meetWithA(ash, "exchangeMeetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerExchange(QStringLiteral("BULBASAUR"), QStringLiteral("SQUIRTLE")));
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
        // Nothing is left to check: the cursor rests on RETURN TO GAME, which A chooses.
        EXPECT_TRUE(menuShows(
            machine,
            [](const PlayerMachine::Menu& menu) {
                return menu.highlighted >= 0 && menu.rows.at(std::size_t(menu.highlighted)).id == "exit";
            },
            "the cursor on RETURN TO GAME"));
        EXPECT_TRUE(machine.press(QStringLiteral("x")));
        EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }))
            << "the menu stayed open after the exchange";
        EXPECT_TRUE(savedAndAdmitted(
            machine, exchanged.player.id, exchanged.party, oneExchangeCollected, "one exchange collected"));
    }

    // The service's output, over the chat, the trade and the exchange, says who came into the world and
    // never what they wrote.
    const auto told = service.output() + service.errors();
    EXPECT_FALSE(told.contains(QStringLiteral("<b>hi</b>"))) << told.toStdString();
    for (const auto& player : players)
        EXPECT_TRUE(told.contains(
            QStringLiteral("Join: %1 (%2) entered the world")
                .arg(QString::fromStdString(player.username), QString::fromStdString(player.id))))
            << told.toStdString();
}

} // namespace
} // namespace quorhost::twoapps
