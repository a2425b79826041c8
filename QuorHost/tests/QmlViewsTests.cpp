/*
 * Loads the app's QML and checks what a player would meet: that views and dialogs open without
 * warnings, that texts are readable, that game colours reach the right pixels and that startup
 * errors are explained. Most tests build a player model and show it in an engine inside the test
 * process. Those about starting up run the built app as a child process, whose home and data lie
 * in the test's own folder, and judge it by its exit, its output and the files it leaves. Imports,
 * layout and drawing finish later than the calls that begin them, so the tests wait for a visible
 * result before they check.
 */
#include "MarkupProbe.hpp"
#include "ReadableText.hpp"
#include "ViewDialogs.hpp"

#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/screens/PlayerScreenState.hpp"
#include "QuorHost/tests/OtherFileSystemFolder.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "ShownObjects.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <fstream>
#include <set>

// Links in the statically built QML module; without a reference like this the linker may drop it,
// and its types would be missing. The macro declares a function at global scope, so it has to stay
// outside the namespaces.
Q_IMPORT_QML_PLUGIN(QuorPlugin)

namespace quorhost::testing {
namespace {

using testsupport::runTask;
namespace cartridge = veskcore::testcartridge;

class QmlViews : public PlayerFixture {
protected:
    // The app as a child process: offscreen, with its home and data in this test's folder.
    QProcessEnvironment appEnvironment() const
    {
        // Starts from the inherited environment so the child still finds its libraries, then
        // replaces only what decides the platform and the folders. With these values the app's
        // data folder is data/Tellurim below folder(), which is where the tests look.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString(folder().string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((folder() / "data").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder() / "config").string()));
        return environment;
    }

    // Loads the main window over `player`; every warning of the engine fails the test.
    QQuickWindow* loadMain(QQmlApplicationEngine& engine, PlayerModel& player)
    {
        // Connected before load(), since warnings raised while the window is being created would
        // otherwise be missed.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        // Initial properties are applied when the root object is created, so they must be set
        // before load().
        engine.setInitialProperties({ { "player", QVariant::fromValue(&player) } });
        engine.load(QUrl("qrc:/Quor/qml/Main.qml"));
        // A failed load shows only as an empty list of root objects. The result is null then, and
        // also when the root isn't a window, so callers assert on it. The engine owns the window,
        // which is valid only as long as the engine.
        return engine.rootObjects().isEmpty() ? nullptr
                                              : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    }
};

TEST_F(QmlViews, EveryViewLoadsWithAModel)
{
    // Declared before the engines here and in the tests below, so that it is destroyed last: the
    // QML objects refer to this model until their engine is gone.
    auto player = makePlayer();
    QQmlEngine engine;
    PlayerScreenState screenState;
    screenState.setPlayer(player.get());
    const QVariant model = QVariant::fromValue(player.get());
    const QVariantMap noMargins { { "left", 0 }, { "right", 0 }, { "top", 0 }, { "bottom", 0 } };
    // A stage of exactly 240 by 160, the size of the game's picture, so one game pixel is one unit
    // and no margins come into play.
    const QVariantMap stageLayout { { "area", QRectF(0, 0, 240, 160) }, { "canvas", QRectF(0, 0, 240, 160) },
        { "core", QRectF(0, 0, 240, 160) }, { "sides", noMargins }, { "pins", noMargins } };
    // A list of pairs rather than a map, because GameplaySheet is loaded twice, with a different
    // panel each time.
    const std::vector<std::pair<const char*, QVariantMap>> views = {
        { "PlayerScreen", { { "player", model } } },
        { "LibraryScreen", { { "player", model } } },
        { "StatusLine", {} },
        { "GameToolbar", { { "player", model }, { "screenState", QVariant::fromValue(&screenState) } } },
        { "GameStage", { { "player", model }, { "layout", stageLayout } } },
        { "GameConnectionOverlay", { { "player", model } } },
        { "GameUnresponsiveOverlay", { { "player", model } } },
        { "QuorConnectionPryl", { { "player", model } } },
        { "LandscapeStatusMessage", { { "screenWidth", 480.0 } } },
        { "HandheldShell", { { "baseColor", QColor(Qt::red) } } },
        { "GameMenu", { { "player", model }, { "screenState", QVariant::fromValue(&screenState) } } },
        { "GameplaySheet", { { "player", model }, { "panel", QString("Stats") } } },
        { "ChatPanel", { { "player", model }, { "availableHeight", 300.0 } } },
        { "PassiveChatFeed", { { "player", model } } },
        { "ChatBubbleLayer", { { "player", model }, { "core", QRectF(0, 0, 240, 160) } } },
        { "LibraryPlayer", { { "player", model } } },
        { "QuorAreaTrackerPanel", { { "player", model } } },
        { "GameplaySheet", { { "player", model }, { "panel", QString("Area Catch Tracker") } } },
    };
    for (const auto& [view, properties] : views) {
        QQmlComponent component(&engine, QUrl(QString("qrc:/Quor/qml/%1.qml").arg(view)));
        // Local qrc files load at once, so the component is either ready here or has failed; there
        // is no loading state to wait for.
        ASSERT_TRUE(component.isReady()) << view << ": " << component.errorString().toStdString();
        // The properties are handed over at creation, since a required property that is set only
        // afterwards makes the creation fail.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        EXPECT_TRUE(object) << view << ": " << component.errorString().toStdString();
    }
    QQmlApplicationEngine application;
    QQuickWindow* window = loadMain(application, *player);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Tellurim");
    EXPECT_EQ(window->width(), 1080);
}

// The non-native dialogs load modules of their own only when they open: a missing one shows only then.
TEST_F(QmlViews, EveryDialogOfThePlayerScreensOpensAndCloses)
{
    auto player = makePlayer();
    importTestCartridge(*player);
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMain(engine, *player);
    ASSERT_TRUE(window);
    // The import has to show up in the list before the dialogs are opened, so that they open over
    // a library that holds a game.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !player->busy() && player->gameList()->rowCount() > 0; }));

    std::set<QString> opened;
    for (QObject* dialog : declaredDialogs(window)) {
        // An empty string means the dialog opened and closed without a complaint; anything else is
        // the reason and appears in the failure.
        EXPECT_EQ(openAndClose(dialog).toStdString(), "");
        opened.insert(describe(dialog));
    }
    // Guards the loop above, which would pass without checking anything if no dialogs were found.
    // Each name here must have been among those opened.
    for (const QString& expected :
        { "library-import-picker", "renameDialog", "removeDialog", "game-actions", "game-menu-sheet",
            "follower-artwork-picker", "follower-artwork-alert", "owner-password-prompt", "unlock-failure" })
        EXPECT_TRUE(opened.contains(expected)) << expected.toStdString();
}

// Under the library, the game, and every sheet and dialog over them: the style's colours included.
TEST_F(QmlViews, EveryTextOfThePlayerScreensIsReadable)
{
    auto player = makePlayer();
    const auto game = importTestCartridge(*player);
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMain(engine, *player);
    ASSERT_TRUE(window);
    // Scans the whole window as it stands at the moment of the call. Every unreadable text is
    // added as a failure of its own, so one run reports them all, each with the screen it was
    // found on.
    const auto expectReadable = [&](const std::string& what) {
        for (const QString& text : unreadableTexts(*window))
            ADD_FAILURE() << what << ": " << text.toStdString();
    };
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !player->busy() && player->gameList()->rowCount() > 0; }));
    expectReadable("library");
    // The check is passed in as a callback so that it runs while the dialog is showing; after
    // openAndClose() returns there would be only the library to look at again.
    for (QObject* dialog : declaredDialogs(window))
        openAndClose(dialog, [&] { expectReadable(describe(dialog).toStdString()); });

    runTask(player->setSceneActive(true));
    runTask(player->playLibraryGame(game));
    ASSERT_TRUE(player->loaded()) << player->message().toStdString();
    expectReadable("game");
    // The panel property belongs to the parent of the library's face, so that item is reached
    // through its child.
    auto* screen = window->findChild<QQuickItem*>("library-face")->parentItem();
    auto* sheet = findShown({ window }, "game-menu-sheet");
    ASSERT_TRUE(sheet);
    // The panel is chosen before the sheet opens, so each round reads a different content: first
    // the sheet with no panel, then the one with "Stats".
    for (const char* panel : { "", "Stats" }) {
        screen->setProperty("gameplayPanel", panel);
        openAndClose(sheet, [&] { expectReadable(std::string("sheet ") + panel); });
    }
}

// Needs no player, only a bare engine and a local probe that counts connections.
TEST(NetworkRefusal, TheEngineFetchesNothingItself)
{
    MarkupProbe probe;
    QQmlEngine engine;
    // Must come before the component is created, because the image starts to load as soon as it
    // exists.
    refuseNetworkAccess(engine);
    QQmlComponent component(&engine);
    component.setData(
        QString("import QtQuick\n"
                "Image { readonly property bool failed: status === Image.Error; source: \"%1\" }")
            .arg(probe.imageURL("refused"))
            .toUtf8(),
        QUrl("qrc:/Quor/qml/NetworkRefusalTest.qml"));
    std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << component.errorString().toStdString();
    // Two things are checked: the image must fail, and the probe must have seen no connection even
    // after a grace period. The failure alone would prove little, since a request that went out
    // and was answered badly also ends in an error.
    EXPECT_TRUE(testsupport::waitUntil([&] { return image->property("failed").toBool(); }));
    EXPECT_EQ(probe.connectionsAfterGrace(), 0);
}

TEST_F(QmlViews, ThePlayerScreenShowsTheTestCartridgesColours)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = loadMain(engine, *player);
    ASSERT_TRUE(window);
    runTask(player->setSceneActive(true));
    runTask(player->playLibraryGame(importTestCartridge(*player)));
    ASSERT_TRUE(player->loaded()) << player->message().toStdString();
    // The handheld's own screen: the core of the display's canvas, which the overlays cover exactly.
    auto* display = window->findChild<QQuickItem*>("game-overlays");
    ASSERT_TRUE(display);

    // The game's own clock: frames reach the display without the test ticking.
    QImage screen;
    // Turns a game pixel into a pixel of the grabbed picture; the half steps aim at its centre,
    // away from blended edges. With the display 720 by 480 at (180, 60) and a pixel ratio of 2,
    // game pixel (30, 30) lies at 30.5 * 3 = 91.5 within the display, at (271.5, 151.5) in the
    // window and at (543, 303) in the picture. It reads the latest grab, so `screen` must have
    // been filled first.
    const auto pictureAt = [&](int x, int y) {
        const QPointF point = display->mapToScene(
            QPointF((x + 0.5) * display->width() / 240, (y + 0.5) * display->height() / 160));
        return screen.pixelColor((point * screen.devicePixelRatio()).toPoint());
    };
    // The window settles its layout over its first frames: grab between frames of its own until the picture
    // sits where the item is.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The condition is never true, so this merely lets 50 ms pass between grabs. With 100
        // attempts the picture gets at least five seconds to settle; if it never does, the loop
        // ends quietly and the expectations below report the colours.
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        screen = window->grabWindow();
        if (pictureAt(30, 30) == QColor(255, 0, 0) && pictureAt(1, 122) == QColor(255, 255, 0))
            break;
    }
    // Kept before the checks, so the picture is there to look at when one of them fails.
    keepPicture(screen, "QuorHostTests-player-screen.png");
    const QRectF placed = display->mapRectToScene(display->boundingRect());
    // Adds the display's place and the picture's size to each failure below, which helps tell a
    // wrong colour from a wrong position.
    SCOPED_TRACE(QString("display at %1,%2 %3x%4 in a %5x%6 picture")
                     .arg(placed.x())
                     .arg(placed.y())
                     .arg(placed.width())
                     .arg(placed.height())
                     .arg(screen.width())
                     .arg(screen.height())
                     .toStdString());

    EXPECT_EQ(pictureAt(30, 30), QColor(255, 0, 0)) << "first background";
    EXPECT_EQ(pictureAt(120, 90), QColor(0, 255, 0)) << "second background";
    EXPECT_EQ(pictureAt(1, 122), QColor(255, 255, 0)) << "stripe";
    // Twelve pixels in from the sprite's start in both directions, so the point lies inside the
    // sprite and not on its edge.
    EXPECT_EQ(pictureAt(cartridge::spriteStartX + 12, cartridge::spriteStartY + 12), QColor(255, 255, 255))
        << "sprite";
    // The backdrop is checked loosely: no red, no green, and any blue from 151 to 255.
    const QColor backdrop = pictureAt(190, 30);
    EXPECT_EQ(backdrop.red(), 0);
    EXPECT_EQ(backdrop.green(), 0);
    EXPECT_GT(backdrop.blue(), 150);
}

// Plays the test cartridge in the app until its first frame is on screen; what the app wrote to its standard
// error stream.
QString playUntilFirstFrame(const QProcessEnvironment& environment)
{
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(TELLURIM_APP_PATH, { "--quit-after-first-frame", cartridge::imagePath });
    // The limit is two minutes. After a timeout the function goes on, so the output gathered so
    // far still appears in the failures, and QProcess kills a child that is still running when it
    // is destroyed.
    if (!app.waitForFinished(120'000))
        ADD_FAILURE() << "the app did not quit";
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    // Checked before the exit code, which means something only after a normal exit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(output.contains("First game frame on screen after")) << output.toStdString();
    return errors;
}

TEST_F(QmlViews, TheAppStartsPlaysAndQuitsCleanly)
{
    playUntilFirstFrame(appEnvironment());
    // The library must appear below the folder named by XDG_DATA_HOME, which shows that the app
    // took its data folder from the environment.
    EXPECT_TRUE(std::filesystem::exists(folder() / "data" / "Tellurim" / "Library"));
}

// The data folder linked to another disk, a common set-up: on the same file system the earlier folders
// beside the link move in; on another (a tmpfs) they stay whole where they are and the player is told.
TEST_F(QmlViews, TheAppStartsWithItsDataFolderASymbolicLink)
{
    namespace fs = std::filesystem;
    const OtherFileSystemFolder tmpfs;
    struct LinkCase {
        const char* name;
        // Empty when the machine offers no folder on another file system; the case is then
        // skipped.
        std::optional<fs::path> disk;
        bool moved;
    };
    // The order matters: skipping ends the whole test, so the case that can run everywhere comes
    // first and has been checked by then.
    const std::vector<LinkCase> cases { { "a disk of the same file system", folder() / "disk", true },
        { "a disk of another file system", tmpfs.apartFrom(folder()), false } };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        if (!step.disk)
            GTEST_SKIP() << "no folder on another file system than " << folder();
        // Clears the previous case. The link in this folder is removed as a link; what it points
        // to stays untouched.
        fs::remove_all(folder() / "data");
        // An old save in a folder beside the link, not behind it, so it reaches the other disk
        // only if the app moves it there.
        const fs::path earlier = folder() / "data" / "GameProfiles" / "d1" / "Tellurim" / "Saves" / "s";
        fs::create_directories(earlier.parent_path());
        std::ofstream(earlier) << "earlier";
        fs::create_directories(*step.disk / "Tellurim");
        fs::create_symlink(*step.disk / "Tellurim", folder() / "data" / "Tellurim");

        const QString errors = playUntilFirstFrame(appEnvironment());
        EXPECT_TRUE(fs::is_directory(*step.disk / "Tellurim" / "Library"));
        EXPECT_TRUE(fs::is_symlink(folder() / "data" / "Tellurim"));
        // The place below the link's target that keeps the old relative path:
        // data/GameProfiles/d1/Tellurim/Saves/s becomes Tellurim/GameProfiles/d1/Tellurim/Saves/s
        // on the disk.
        const fs::path moved = *step.disk / "Tellurim" / fs::relative(earlier, folder() / "data");
        // Together these two lines demand that the save exists in exactly one of the two places,
        // so neither a loss nor a leftover copy passes.
        EXPECT_EQ(fs::exists(moved), step.moved);
        EXPECT_NE(fs::exists(earlier), step.moved);
        EXPECT_EQ(errors.contains("is on another file system"), !step.moved) << errors.toStdString();
    }
}

TEST_F(QmlViews, TheStartupErrorWindowShowsTheReasonAndQuits)
{
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    bool quitAsked = false;
    // A plain QQmlEngine only emits this signal and ends nothing by itself, so the request to quit
    // can be observed without stopping the test.
    QObject::connect(&engine, &QQmlEngine::quit, [&] { quitAsked = true; });
    QQmlComponent component(&engine, QUrl("qrc:/Quor/qml/StartupError.qml"));
    // The markup in the reason is there on purpose: the text item must hold the message unchanged,
    // tags included.
    const QString reason = "The service profile /nowhere/profile.json does not exist. <b>Check</b> the path.";
    std::unique_ptr<QObject> window(component.createWithInitialProperties({ { "message", reason } }));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* text = window->findChild<QObject*>("startupErrorText");
    auto* quit = window->findChild<QObject*>("startupErrorQuit");
    ASSERT_TRUE(text && quit);
    EXPECT_EQ(text->property("text").toString(), reason);
    EXPECT_TRUE(window->property("visible").toBool());
    // Emits the button's signal directly, so no mouse event or button position is needed.
    QMetaObject::invokeMethod(quit, "clicked");
    EXPECT_TRUE(testsupport::waitUntil([&] { return quitAsked; }));
}

// The reason's lines break only between words, at every width the window takes, so that an option is never
// split at its hyphens; Copy puts the reason on the clipboard exactly as it reads.
TEST_F(QmlViews, TheStartupErrorKeepsEachOptionOnOneLineAndCopiesTheExactReason)
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl("qrc:/Quor/qml/StartupError.qml"));
    const QString reason
        = "The service profile /home/someone/a-long-folder-name/profile.json does not exist. Check "
          "the path given to --service-profile, or start Tellurim without it to use the built-in "
          "service.";
    std::unique_ptr<QObject> root(component.createWithInitialProperties({ { "message", reason } }));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    auto* text = window->findChild<QQuickItem*>("startupErrorText");
    ASSERT_TRUE(text);
    const QStringList words = reason.split(' ');
    // The list is built before the first resize, so its middle entry is the width the window
    // opened with.
    for (const int width : { window->minimumWidth(), window->width(), 900 }) {
        SCOPED_TRACE(width);
        window->resize(width, window->minimumHeight());
        QStringList shown;
        // True once the layout has caught up with the new width: the text is narrower than the
        // window, each word ends within the text, and the words read in order are exactly those of
        // the reason. An option split at its hyphens would give an extra entry and fail the
        // comparison. The list is rebuilt on each try, because waitUntil() calls this repeatedly.
        const auto laidOut = [&] {
            shown.clear();
            bool inside = text->width() > 0 && text->width() < width;
            for (auto* word : text->childItems()) {
                // Children without a text property also give an empty string here, so they are
                // passed over as well.
                if (word->property("text").toString().isEmpty())
                    continue;
                shown.push_back(word->property("text").toString());
                inside = inside && word->x() + word->width() <= text->width();
            }
            return inside && shown == words;
        };
        EXPECT_TRUE(testsupport::waitUntil(laidOut)) << shown.join('|').toStdString();
        // The first word of a line sits at x = 0, so counting those words counts the lines. Below
        // a width of 900 at least three are expected, at 900 at least two.
        const auto lines = std::ranges::count_if(text->childItems(), [](const QQuickItem* word) {
            return word->x() == 0 && !word->property("text").toString().isEmpty();
        });
        EXPECT_GE(lines, width < 900 ? 3 : 2) << "the reason does not wrap";
    }
    // Emptied first, so that text left there earlier can't pass for the copied reason.
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(window->findChild<QObject*>("startupErrorCopy"), "clicked");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reason);
}

// What the app started in `app` writes to its standard error stream, until that holds `text`.
QString errorsUntil(QProcess& app, const QString& text)
{
    QString errors;
    testsupport::waitUntil(
        [&] {
            // Waits up to 50 ms for output, then adds whatever has come. The text is collected
            // across rounds because a message may arrive in pieces. After two minutes the function
            // returns what it has, and the caller's expectations report what is missing.
            app.waitForReadyRead(50);
            errors += QString::fromUtf8(app.readAllStandardError());
            return errors.contains(text);
        },
        std::chrono::seconds(120));
    return errors;
}

TEST_F(QmlViews, AnUnusableServiceProfileIsExplainedOnTheErrorStreamAndInAWindow)
{
    QProcess app;
    app.setProcessEnvironment(appEnvironment());
    // Only a path: nothing creates this file, and the message must name it in full.
    const auto missing = folder() / "missing.json";
    app.start(TELLURIM_APP_PATH, { "--service-profile", QString::fromStdString(missing.string()) });
    const QString errors = errorsUntil(app, "does not exist.");
    EXPECT_TRUE(errors.contains("does not exist.")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromStdString(missing.string()))) << errors.toStdString();
    // The reason stays on screen until the window is closed, rather than the process ending unseen.
    EXPECT_EQ(app.state(), QProcess::Running);
    // The app wouldn't end by itself while its window is open, so it is asked to, and must then be
    // gone within a minute.
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(60'000));
}

TEST_F(QmlViews, ADataFolderThatCannotBeWrittenIsExplainedInsteadOfAborting)
{
    // A file where the data home belongs: no folder can be made there, whoever runs the test.
    std::ofstream(folder() / "data") << "not a folder";
    QProcess app;
    app.setProcessEnvironment(appEnvironment());
    app.start(TELLURIM_APP_PATH, {});
    // Waits for the name of the variable, so the message has to tell the player which setting to
    // change as well as which folder failed.
    const QString errors = errorsUntil(app, "XDG_DATA_HOME");
    const auto dataFolder = QString::fromStdString((folder() / "data" / "Tellurim").string());
    EXPECT_TRUE(errors.contains("Tellurim cannot use its data folder " + dataFolder + ": "))
        << errors.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "the reason is shown in a window until it is closed";
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(60'000));
}

} // namespace
} // namespace quorhost::testing
