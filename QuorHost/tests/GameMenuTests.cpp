/*
 * Checks the in-game menu from both ends: the player model that feeds it and the QML rows that
 * show and change that model. `PlayerMenuTest` supplies players with scripted trade peers and a
 * save store that can be made to fail. `GameMenuView` builds on it, loads the menu over a player,
 * reads the visible rows as text and triggers them by object name. Model work runs as tasks, so
 * tests either run a task to its end or wait for the state a click leads to.
 */
#include "QuorHost/screens/PlayerScreenState.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <filesystem>
#include <fstream>

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;
using testsupport::runTask;
using testsupport::waitUntil;

// Compared whole with the model's notice and message and with the menu's row, so a change of
// wording there has to be made here as well.
constexpr const char* unfinishedSaveText
    = "The save did not finish. Return to the game and try again before changing characters.";

class PlayerMenuTest : public PlayerFixture {
protected:
    // Keeps plain pointers to the scripted meeting and hub before their ownership moves on, so a
    // test can still change what they offer after the player is made.
    std::unique_ptr<PlayerModel> makeTradingPlayer()
    {
        auto scripted = std::make_unique<ScriptedMeeting>();
        trades = scripted.get();
        meeting = std::move(scripted);
        auto hub = std::make_unique<ScriptedSaveHub>(log);
        saveHub = hub.get();
        return makePlayer(std::nullopt, std::move(hub));
    }

    // The save store's folder becomes a plain file, so storing the game's save fails until it is restored.
    // Done before the game saves, so that no tick stores the save first.
    std::filesystem::path blockSaveStore()
    {
        // The folder has to go first, as a file cannot be opened for writing where a directory
        // stands. The stream is a temporary that closes at the end of its statement, so the file
        // is complete on return. The path is returned so the caller can remove the file and let a
        // later save succeed.
        const auto saves = supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves";
        std::filesystem::remove_all(saves);
        std::ofstream(saves) << "not a folder";
        return saves;
    }

    // Neither pointer owns its object, and each stays null until a maker sets it:
    // `makeTradingPlayer` sets both, while `makeMenuPlayer` sets `trades` and `heldHub` but not
    // `saveHub`.
    ScriptedMeeting* trades = nullptr;
    ScriptedSaveHub* saveHub = nullptr;
};

// The game menu with lobby actions that record their calls.
constexpr const char* recordingMenuSource = R"(
import QtQuick
import Quor

GameMenu {
    property var calls: []
    profileHomeAction: () => calls.push("profile home")
    reconnectProfileAction: () => calls.push("reconnect")
    ferryQAAction: region => calls.push("travel " + region)
    onAreaTrackerChosen: calls.push("area tracker")
}
)";

enum class MenuCharacter { none, ordinary, nuzlocke };

class GameMenuView : public PlayerMenuTest {
protected:
    // Makes a player with a hub whose renewal stays open until the test releases it, which is how
    // a test holds the model busy. With `none` the joined character stays empty; `ordinary` and
    // `nuzlocke` differ in the profile's flag, its versions and the owner.
    std::unique_ptr<PlayerModel> makeMenuPlayer(
        MenuCharacter character, ServiceGameRegion region = ServiceGameRegion::kanto)
    {
        auto scripted = std::make_unique<ScriptedMeeting>();
        trades = scripted.get();
        meeting = std::move(scripted);
        auto hub = std::make_unique<HeldRenewalHub>(log);
        heldHub = hub.get();
        std::optional<JoinedCharacter> joined;
        if (character != MenuCharacter::none) {
            joined = joinedCharacter(testCartridgeROMID(), folder() / "character");
            joined->profile.nuzlockeFlag = character == MenuCharacter::nuzlocke;
            joined->profile.region = region;
        }
        // A run the test cartridge can play: under the current rules, with an owner that needs no seed.
        if (character == MenuCharacter::nuzlocke) {
            joined->profile.seedVersion = 1;
            joined->profile.rulesVersion = 1;
            nuzlockeOwner = [](const JoinedCharacter&) { return std::make_shared<ScriptedNuzlockeOwner>(); };
        }
        return makePlayer(joined, std::move(hub));
    }

    // The menu over `player`; `recording` gives it lobby actions that record their calls. Every warning of
    // the engine fails the test.
    std::unique_ptr<QObject> makeMenu(PlayerModel& player, bool recording, QVariantMap properties = {})
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        screenState.setPlayer(&player);
        QQmlComponent component(&engine);
        // The inline source gets a URL in the same folder as `GameMenu.qml`, which Qt uses as the
        // base for relative look-ups and in error messages.
        if (recording)
            component.setData(recordingMenuSource, QUrl("qrc:/Quor/qml/RecordingGameMenu.qml"));
        else
            component.loadUrl(QUrl("qrc:/Quor/qml/GameMenu.qml"));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // Passed as initial properties, so that the menu's bindings have the player and the screen
        // state from their first evaluation. Setting them after creation would let bindings run
        // against null and raise warnings, which fail the test.
        properties.insert("player", QVariant::fromValue(&player));
        properties.insert("screenState", QVariant::fromValue(&screenState));
        std::unique_ptr<QObject> menu(component.createWithInitialProperties(properties));
        EXPECT_TRUE(menu) << component.errorString().toStdString();
        return menu;
    }

    // The visible headings, rows and footers of the sections before the presentation settings, in order;
    // a disabled row is marked so.
    static std::vector<std::string> leadingRows(const QObject& menu)
    {
        std::vector<std::string> rows;
        const auto* sections = menu.findChild<QQuickItem*>("gameMenuSections");
        // Only direct children named with the "-section" ending are read, so a hidden section
        // drops out with all its rows and other items in the column are passed over.
        for (QQuickItem* section : sections->childItems()) {
            if (section->objectName().endsWith("-section") && section->isVisible())
                collectRows(*section, rows);
        }
        return rows;
    }

    // Walks the items depth first in child order. An item with a `text` property is one row and is
    // not searched further, so a button's inner label is not listed twice; an item without one is
    // only a container. `isEnabled` takes in the parents, so a row in a disabled container is
    // marked as well.
    static void collectRows(const QQuickItem& item, std::vector<std::string>& rows)
    {
        for (QQuickItem* child : item.childItems()) {
            if (!child->isVisible())
                continue;
            const QVariant text = child->property("text");
            if (!text.isValid()) {
                collectRows(*child, rows);
                continue;
            }
            rows.push_back(text.toString().toStdString() + (child->isEnabled() ? "" : " (disabled)"));
        }
    }

    // The item of that name under `item`, also among repeated rows (which are not its QObject children).
    static QQuickItem* findItem(const QQuickItem& item, const QString& name)
    {
        // Depth first, so the first match wins, and null when there is none. Hidden items are
        // found too, which lets a test look up a section and check that it is not visible.
        for (QQuickItem* child : item.childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(*child, name))
                return found;
        }
        return nullptr;
    }

    // Raises the row's `clicked` signal directly, so no shown window or mouse position is needed.
    // That would also work on a disabled row, hence the check before it. A failed assertion here
    // leaves only this helper; the test itself goes on.
    static void click(const QObject& menu, const char* name)
    {
        QQuickItem* row = findItem(*qobject_cast<const QQuickItem*>(&menu), name);
        ASSERT_TRUE(row) << name;
        ASSERT_TRUE(row->isEnabled()) << name;
        QMetaObject::invokeMethod(row, "clicked");
    }

    // Gives the recorded calls in the order they were made. A menu without the `calls` property
    // gives an empty list.
    static std::vector<std::string> calls(const QObject& menu)
    {
        std::vector<std::string> made;
        for (const QVariant& call : menu.property("calls").toList())
            made.push_back(call.toString().toStdString());
        return made;
    }

    // Held by the fixture, so it outlives the menus, which are locals of the tests.
    QQmlEngine engine;
    PlayerScreenState screenState;
    HeldRenewalHub* heldHub = nullptr;
};

// The adjacent literals join into one string, which is compared as a single row.
constexpr const char* tradeFooter
    = "Online players in another region. Their Pokémon arrive translated for your "
      "game, and every change is shown before you send.";

TEST_F(GameMenuView, SectionsRowsAndTheirEnablementFollowTheModel)
{
    const CrossRegionTradePeer misty { "peer-1", "Misty", "Johto" };
    const CrossRegionTradePeer brock { "peer-2", "Brock", "Hoenn" };
    struct Case {
        const char* name;
        MenuCharacter character;
        ServiceGameRegion region;
        std::vector<CrossRegionTradePeer> peers;
        bool busy;
        bool ferryValidation;
        bool ferryAction;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> joinedExits { "Return to Game", "Select Character", "Reconnect Server" };
    // Copies the three exits a joined character has and appends the case's own rows: with "Area
    // Catch Tracker" the result has four rows.
    const auto joinedThen = [&](std::vector<std::string> more) {
        std::vector<std::string> rows = joinedExits;
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    const ServiceGameRegion kanto = ServiceGameRegion::kanto;
    // The travel rows leave out the character's own region: a Johto character is offered Kanto and
    // Hoenn, and without a character all three are listed. Being busy disables the trade and
    // travel rows but leaves the exits enabled.
    const std::vector<Case> cases {
        { "no character", MenuCharacter::none, kanto, {}, false, false, true,
            { "Return to Game", "Return to Library" } },
        { "ordinary character", MenuCharacter::ordinary, kanto, {}, false, false, true, joinedExits },
        { "nuzlocke character", MenuCharacter::nuzlocke, kanto, {}, false, false, true,
            joinedThen({ "Area Catch Tracker" }) },
        { "trade peers", MenuCharacter::ordinary, kanto, { misty, brock }, false, false, true,
            joinedThen({ "Trade with another region", "Misty · Johto", "Brock · Hoenn", tradeFooter }) },
        { "trade peers while busy", MenuCharacter::nuzlocke, kanto, { misty }, true, false, true,
            joinedThen({ "Area Catch Tracker", "Trade with another region", "Misty · Johto (disabled)",
                tradeFooter }) },
        { "delivered build", MenuCharacter::ordinary, kanto, {}, false, false, true, joinedExits },
        { "validation ferry of a Johto character", MenuCharacter::ordinary, ServiceGameRegion::johto, {},
            false, true, true,
            joinedThen({ "Isolated Ferry QA", "Travel to Classic Kanto", "Travel to Classic Hoenn" }) },
        { "validation ferry without a character", MenuCharacter::none, kanto, {}, false, true, true,
            { "Return to Game", "Return to Library", "Isolated Ferry QA", "Travel to Classic Kanto",
                "Travel to Classic Johto", "Travel to Classic Hoenn" } },
        { "validation ferry while busy", MenuCharacter::ordinary, kanto, {}, true, true, true,
            joinedThen({ "Isolated Ferry QA", "Travel to Classic Johto (disabled)",
                "Travel to Classic Hoenn (disabled)" }) },
        { "validation build whose server has no ferry", MenuCharacter::ordinary, kanto, {}, false, true,
            false, joinedExits },
    };
    for (const Case& menuCase : cases) {
        SCOPED_TRACE(menuCase.name);
        auto player = makeMenuPlayer(menuCase.character, menuCase.region);
        // Set before the menu opens, because the model takes the offered peers at that moment.
        trades->peers = menuCase.peers;
        runTask(player->setMenuPresented(true));
        std::optional<QCoro::Task<>> pausing;
        if (menuCase.busy) {
            // The renewal starts here but cannot end while the hub holds it, so the player stays
            // busy while the rows are read.
            pausing.emplace(player->pauseForProfileRenewal());
            ASSERT_TRUE(waitUntil([&] { return player->busy(); }));
        }
        QVariantMap properties { { "ferryJourneyValidation", menuCase.ferryValidation } };
        // A null action replaces the one the recording menu defines and stands for a server
        // without a ferry; the section must then be missing even in a validation build.
        if (!menuCase.ferryAction)
            properties.insert("ferryQAAction", QVariant::fromValue(nullptr));
        auto menu = makeMenu(*player, true, properties);
        ASSERT_TRUE(menu);
        EXPECT_EQ(leadingRows(*menu), menuCase.rows);
        if (pausing) {
            // The held task works on `player`, which is destroyed at the end of this pass, so it
            // is released and run to its end first.
            heldHub->release->finish();
            runTask(std::move(*pausing));
        }
    }
}

TEST_F(GameMenuView, TheRowsRunTheirActionsAndAMissingLobbyActionDoesNothing)
{
    auto player = makeMenuPlayer(MenuCharacter::nuzlocke, ServiceGameRegion::johto);
    const CrossRegionTradePeer misty { "peer-1", "Misty", "Hoenn" };
    trades->peers = { misty };
    runTask(player->setSceneActive(true));
    runTask(player->setMenuPresented(true));
    auto menu = makeMenu(*player, true, { { "ferryJourneyValidation", true } });
    ASSERT_TRUE(menu);

    click(*menu, "menu-leave-game");
    click(*menu, "menu-reconnect");
    click(*menu, "menu-area-tracker");
    click(*menu, "menu-travel-hoenn");
    EXPECT_EQ(calls(*menu),
        (std::vector<std::string> { "profile home", "reconnect", "area tracker", "travel hoenn" }));
    // None of the four recorded actions closes the menu by itself.
    EXPECT_TRUE(player->menuPresented());

    // No game runs, so the start is refused and the offered players are taken again.
    trades->peers.clear();
    click(*menu, "menu-trade-peer-1");
    ASSERT_TRUE(waitUntil([&] { return player->crossRegionTradePeers().empty(); }));
    EXPECT_TRUE(player->menuPresented());
    runTask(player->setMenuPresented(false));

    runTask(player->setMenuPresented(true));
    // This menu is the plain one, without recording actions, so leaving and reconnecting have
    // nothing to call. The row that returns to the game needs no lobby action and still works,
    // which also shows that the two clicks before it broke nothing.
    auto bare = makeMenu(*player, false);
    ASSERT_TRUE(bare);
    click(*bare, "menu-leave-game");
    click(*bare, "menu-reconnect");
    EXPECT_FALSE(findItem(*qobject_cast<QQuickItem*>(bare.get()), "menu-travel-section")->isVisible());
    click(*bare, "menu-return-to-game");
    ASSERT_TRUE(waitUntil([&] { return !player->menuPresented(); }));
    EXPECT_TRUE(player->wantsPlayback());
}

TEST_F(GameMenuView, WithoutACharacterLeavingReturnsToTheLibraryAndClosesTheMenu)
{
    auto player = makeMenuPlayer(MenuCharacter::none);
    openTestCartridge(*player);
    runTask(player->setMenuPresented(true));
    auto menu = makeMenu(*player, true);
    ASSERT_TRUE(menu);

    click(*menu, "menu-leave-game");
    ASSERT_TRUE(waitUntil([&] { return player->showingLibrary() && !player->menuPresented(); }));
    // The same row calls the profile home action for a joined character. Without one it must go to
    // the library through the model, so nothing is recorded.
    EXPECT_TRUE(calls(*menu).empty());
}

TEST_F(GameMenuView, TheSaveNoticeShowsBetweenTheExitsAndTheTrackerWhileItIsSet)
{
    auto player = makeMenuPlayer(MenuCharacter::nuzlocke);
    openTestCartridge(*player);
    // A joined character saves under its own folder, so the blocked path differs from the one in
    // `blockSaveStore`. The block comes after the cartridge is opened and before the game saves.
    const auto saves = folder() / "character" / "Tellurim" / "Saves";
    std::filesystem::remove_all(saves);
    std::ofstream(saves) << "not a folder";
    ASSERT_TRUE(pressStartUntilBatterySave(*player));
    runTask(player->setMenuPresented(true));
    auto menu = makeMenu(*player, true);
    ASSERT_TRUE(menu);

    runTask(player->returnToLibrary());
    ASSERT_TRUE(player->saveExitNotice());
    EXPECT_EQ(leadingRows(*menu),
        (std::vector<std::string> { "Return to Game", "Select Character", "Reconnect Server",
            "Progress kept open", unfinishedSaveText, "Area Catch Tracker" }));

    // Only the blocking file is removed and no folder is put back. The second attempt can then
    // store the save, and the notice and its heading leave the rows.
    std::filesystem::remove(saves);
    runTask(player->returnToLibrary());
    EXPECT_EQ(leadingRows(*menu),
        (std::vector<std::string> {
            "Return to Game", "Select Character", "Reconnect Server", "Area Catch Tracker" }));
}

TEST_F(PlayerMenuTest, TradePeersAreTakenEachTimeTheMenuOpens)
{
    auto player = makeTradingPlayer();
    const CrossRegionTradePeer misty { "peer-1", "Misty", "Johto" };
    const CrossRegionTradePeer brock { "peer-2", "Brock", "Hoenn" };
    trades->peers = { misty, brock };
    // Changing what the meeting offers does not reach the model until the menu opens.
    EXPECT_TRUE(player->crossRegionTradePeers().empty());

    runTask(player->setMenuPresented(true));
    EXPECT_EQ(player->crossRegionTradePeers(), trades->peers);
    // QML sees each peer as a map with the keys `id`, `name` and `region`, in the order offered.
    const QVariantList listed = player->property("crossRegionTradePeers").toList();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(
        listed[1].toMap(), (QVariantMap { { "id", "peer-2" }, { "name", "Brock" }, { "region", "Hoenn" } }));

    // The meeting now offers one peer, but the open menu keeps its two. Closing and opening it
    // again takes the new list.
    trades->peers = { brock };
    EXPECT_EQ(player->crossRegionTradePeers().size(), 2u);
    runTask(player->setMenuPresented(false));
    runTask(player->setMenuPresented(true));
    EXPECT_EQ(player->crossRegionTradePeers(), trades->peers);
}

TEST_F(PlayerMenuTest, LeavingWithAnUnfinishedSaveKeepsTheGameOpenWithANoticeUntilTheNextAttempt)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    const auto saves = blockSaveStore();
    ASSERT_TRUE(pressStartUntilBatterySave(*player));

    // The task ends normally although the save failed. The failure shows only in the state: the
    // game stays loaded, the library stays hidden and the notice is set.
    runTask(player->returnToLibrary());
    EXPECT_FALSE(player->showingLibrary());
    EXPECT_TRUE(player->loaded());
    ASSERT_EQ(player->saveExitNotice(), unfinishedSaveText);
    EXPECT_EQ(player->message(), unfinishedSaveText);
    EXPECT_EQ(player->saveStatus(), "Your current progress is still open");

    std::filesystem::remove(saves);
    runTask(player->returnToLibrary());
    EXPECT_TRUE(player->showingLibrary());
    EXPECT_FALSE(player->saveExitNotice());
}

TEST_F(PlayerMenuTest, ClosingTheCartridgeClearsTheSaveNotice)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // The returned path is not needed, as the save stays blocked: closing the cartridge has to
    // clear the notice without a successful save.
    blockSaveStore();
    ASSERT_TRUE(pressStartUntilBatterySave(*player));
    runTask(player->returnToLibrary());
    ASSERT_TRUE(player->saveExitNotice());

    player->clearCartridgePresentation();
    EXPECT_FALSE(player->saveExitNotice());
    EXPECT_EQ(player->property("saveExitNotice").toString(), "");
}

TEST_F(GameMenuView, OnThePlayerScreenTheAreaTrackerRowShowsItsPanelInTheSheet)
{
    auto player = makeMenuPlayer(MenuCharacter::nuzlocke);
    // Loads the whole player screen in an engine of its own, so the fixture's warning handler does
    // not apply here. Declared after `player`, it is destroyed first, while the model its items
    // use still exists.
    QQmlApplicationEngine application;
    application.setInitialProperties({ { "player", QVariant::fromValue(player.get()) } });
    application.load(QUrl("qrc:/Quor/qml/Main.qml"));
    ASSERT_FALSE(application.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(application.rootObjects().first());
    ASSERT_TRUE(window);
    runTask(player->setMenuPresented(true));
    QQuickItem* trackerRow = nullptr;
    // The single equals sign is meant: each poll stores what it found, so the wait ends once the
    // row exists and `trackerRow` then points to it.
    ASSERT_TRUE(
        waitUntil([&] { return (trackerRow = findItem(*window->contentItem(), "menu-area-tracker")); }));

    QMetaObject::invokeMethod(trackerRow, "clicked");
    // The title is looked up again at each poll, since it may not exist until the sheet has
    // switched to the tracker.
    ASSERT_TRUE(waitUntil([&] {
        auto* title = window->findChild<QObject*>("gameplay-sheet-title");
        return title && title->property("text").toString() == "Area Catch Tracker";
    }));
    EXPECT_TRUE(player->menuPresented());
}

} // namespace
} // namespace quorhost::testing
