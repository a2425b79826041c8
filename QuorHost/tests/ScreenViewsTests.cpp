/*
 * Shows the player's QML screens in windows and drives them by mouse and key events, by invoking
 * the items' signals and functions and by setting the model, then checks the model, the items'
 * geometry and pixels of grabbed frames. ScreenViews opens the main window over a PlayerModel, and
 * its tests find items by object name; LibraryScreenFixture extends it with the library screen
 * alone in a window of its own. Layouts, imports and sheets finish in the event loop, so a test
 * waits for a state before it measures. The model is declared before the engine and so outlives
 * the items bound to it.
 */
#include "LoggedMessages.hpp"
#include "MarkupProbe.hpp"
#include "ShownObjects.hpp"
#include "SyntheticSoulSilver.hpp"

#include "QuorHost/display/DisplayClock.hpp"
#include "QuorHost/screens/GameControlsItem.hpp"
#include "QuorHost/screens/GameplayPressHaptics.hpp"
#include "QuorHost/screens/LibraryGames.hpp"
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"
#include "QuorHost/screens/PrivateControls.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/PlayerWindow.hpp"
#include "QuorHost/tests/TestPictures.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoro/QCoroTimer>

#include <cmath>
#include <set>

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;
using testsupport::runTask;
using testsupport::waitUntil;

// The helpers that return a value hand back null or an empty struct on failure instead of
// asserting: GoogleTest's ASSERT macros return void and do not compile in such a function. The
// test that calls them therefore has to assert the result before it uses it.
class ScreenViews : public PlayerFixture {
protected:
    // The main window over `player` at its own size; every warning of the engine fails the test.
    static QQuickWindow* showMain(QQmlApplicationEngine& engine, PlayerModel& player)
    {
        return showPlayerWindow(engine, player);
    }

    // The size is given to a window that already exists, so it arrives as a resize and the items
    // follow later. A test that reads geometry has to wait for the layout first, for example until
    // landscape() has the expected value.
    QQuickWindow* showMain(QQmlApplicationEngine& engine, PlayerModel& player, QSize size)
    {
        QQuickWindow* window = showMain(engine, player);
        if (window)
            window->resize(size);
        return window;
    }

    // Grabs the window until the controls item has its final size and the picture shows the cartridge.
    QImage settledScreen(QQuickWindow& window, const GameControlsItem& controls, QSizeF controlsSize)
    {
        QImage screen;
        waitUntil([&] {
            screen = window.grabWindow();
            return controls.size() == controlsSize && !screen.isNull();
        });
        return screen;
    }

    // Maps the point from the item to the scene and from there to the grab's physical pixels. With
    // a device pixel ratio of 2, point (5, 5) of an item at scene position (10, 20) is read at
    // pixel (30, 50). Outside the image, or on a null grab, pixelColor() gives an invalid colour,
    // which equals no real one.
    static QColor pixelAt(const QImage& screen, const QQuickItem& item, QPointF point)
    {
        return screen.pixelColor((item.mapToScene(point) * screen.devicePixelRatio()).toPoint());
    }

    // Compares the whole label with its case, so "Select" is found and "select" is not. A missing
    // label throws, since a function returning a reference has nothing to return for it;
    // GoogleTest reports the escaped exception as a failure of the test.
    static const ControlLayout::Button& button(const GameControlsItem& controls, const QString& label)
    {
        for (const auto& candidate : controls.geometry().buttons) {
            if (candidate.label == label)
                return candidate;
        }
        throw std::runtime_error("no button " + label.toStdString());
    }

    // The game on the portrait screen, once its menu button takes presses: the button, its three-second hold
    // and the private controls it leads to.
    struct MenuHold {
        // The null defaults are what a failed start hands back as {}; the tests assert button,
        // hold and controls before they touch them.
        QQuickWindow* window = nullptr;
        QObject* button = nullptr;
        QObject* hold = nullptr;
        PrivateControls* controls = nullptr;
    };
    MenuHold showGameForTheHold(QQmlApplicationEngine& engine, PlayerModel& player)
    {
        QQuickWindow* window = showMain(engine, player, { 420, 860 });
        if (!window)
            return {};
        openTestCartridge(player);
        const MenuHold found { window, window->findChild<QObject*>("game-menu"),
            window->findChild<QObject*>("game-menu-hold"),
            window->findChild<PrivateControls*>("private-controls") };
        // EXPECT records a timeout under the calling test and still lets the function return what
        // it found. The null check keeps the wait from reading a property of a button that is not
        // there; the caller's own assert then reports it.
        if (found.button)
            EXPECT_TRUE(waitUntil([&] { return found.button->property("enabled").toBool(); }));
        return found;
    }

    // Sends the event synchronously, so that pressedKeys() can be read on the next line without a
    // wait. The scene point serves as the local one too, as the scene starts at the window's top
    // left corner.
    static void mouse(QQuickWindow& window, QEvent::Type type, QPointF scenePoint)
    {
        // The last two button arguments are the button that changed and the buttons held after the
        // event: Left is still held after a press, and nothing is held after its release.
        QMouseEvent event(type, scenePoint, scenePoint, window.mapToGlobal(scenePoint), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
};

TEST_F(ScreenViews, PortraitShowsThePictureOverTheControlsOnTheShell)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<GameControlsItem*>("game-controls");
    ASSERT_TRUE(controls);
    // The new size reaches the controls some time after the resize. The orientation alone could
    // hold before the panel has its room, so a height is asked for as well.
    ASSERT_TRUE(waitUntil([&] { return !controls->landscape() && controls->height() > 200; }));
    QImage screen;
    // The picture counts 240 by 160 pixels, and 30.5 aims at the middle of pixel (30, 30), so that
    // rounding cannot move the probe to a neighbour. Drawn 420 wide the factor is 1.75: the probe
    // lies at 53.4, inside that pixel's stretch from 52.5 to 54.25. The window is grabbed anew on
    // each look, as an old image would not change.
    ASSERT_TRUE(waitUntil([&] {
        screen = window->grabWindow();
        auto* display = window->findChild<QQuickItem*>("game-overlays");
        return display
            && pixelAt(screen, *display, { display->width() * 30.5 / 240, display->height() * 30.5 / 160 })
            == QColor(255, 0, 0);
    })) << "the picture shows the cartridge's first background";
    keepPicture(screen, "QuorHostTests-portrait.png");

    // The picture sits above the controls panel, which starts where it ends.
    auto* display = window->findChild<QQuickItem*>("game-overlays");
    const QRectF picture = display->mapRectToScene(display->boundingRect());
    const QRectF panel = controls->mapRectToScene(controls->boundingRect());
    // The picture takes the window's whole width and keeps its 3:2 shape: 420 × 160 / 240 = 280.
    // The bottom edge may exceed the panel's top by a rounding error, but not by a visible
    // overlap.
    EXPECT_NEAR(picture.width(), 420, 1);
    EXPECT_NEAR(picture.height(), 280, 1);
    EXPECT_LE(picture.bottom(), panel.top() + 1e-6);

    // Raised keys: the faces of A, B, Select and Start are light and grey, away from their labels.
    for (const char* label : { "A", "B", "Select", "Start" }) {
        const QRectF face = button(*controls, label).frame;
        // A fifth of the way down the face, at half its width: high enough to miss the label, low
        // enough to miss the rim.
        const QColor colour
            = pixelAt(screen, *controls, { face.center().x(), face.top() + face.height() * 0.2 });
        // Lightness runs from 0 to 255, so above 170 is the lightest third. Red and blue less than
        // 40 apart stands for grey and leaves room for shading: (210, 205, 190) passes with 20,
        // (230, 200, 150) fails with 80.
        EXPECT_GT(colour.lightness(), 170) << label;
        EXPECT_LT(std::abs(colour.red() - colour.blue()), 40) << label;
    }
    // Between the shoulders and Select/Start the shell shows, in the player's shell colour, beside the
    // connection avatar at the badge spot.
    const QRectF badge = controls->geometry().badge;
    auto* pryl = window->findChild<QQuickItem*>("controls-connection-pryl");
    ASSERT_TRUE(pryl && pryl->isVisible());
    // Both rectangles are compared in the scene, as the avatar is an item of its own and not drawn
    // by the controls: it has to be placed on the spot that the controls' layout keeps for it.
    EXPECT_EQ(controls->mapRectToScene(badge), pryl->mapRectToScene(pryl->boundingRect()));
    // Six units left of the badge and level with its centre the avatar no longer covers the panel.
    // The limit of 60 for each channel below allows for shading on the shell while a shell of
    // another colour still fails.
    const QColor shell = pixelAt(screen, *controls, { badge.left() - 6, badge.center().y() });
    const QColor expectedShell = player->shellColor();
    EXPECT_LT(std::abs(shell.red() - expectedShell.red()), 60);
    EXPECT_LT(std::abs(shell.green() - expectedShell.green()), 60);
    EXPECT_LT(std::abs(shell.blue() - expectedShell.blue()), 60);
}

TEST_F(ScreenViews, LandscapeDrawsTheControlsOverThePictureAndTheMousePressesThem)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 960, 680 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<GameControlsItem*>("game-controls");
    ASSERT_TRUE(controls);
    // Landscape tells that the layout followed the resize, and controlsEnabled() that presses are
    // taken. Without the second condition the first press below could come too early and leave
    // pressedKeys() at 0.
    ASSERT_TRUE(waitUntil([&] { return controls->landscape() && controls->controlsEnabled(); }));
    QImage screen;
    auto* display = window->findChild<QQuickItem*>("game-overlays");
    ASSERT_TRUE(waitUntil([&] {
        screen = window->grabWindow();
        return pixelAt(screen, *display, { display->width() * 30.5 / 240, display->height() * 30.5 / 160 })
            == QColor(255, 0, 0);
    }));
    const QRectF aFrame = button(*controls, "A").frame;
    // Near the top of the key, clear of its label. The same point is read released and pressed, so
    // a difference between the two colours can only come from the press.
    const QPointF aProbe(aFrame.center().x(), aFrame.top() + aFrame.height() * 0.15);
    const QColor released = pixelAt(screen, *controls, aProbe);
    keepPicture(screen, "QuorHostTests-landscape.png");

    // The button is tinted with the shell colour over the picture: neither the picture's colour nor black.
    const QColor underneath = pixelAt(screen, *controls, { aFrame.left() - 30, aFrame.top() - 30 });
    EXPECT_NE(released, underneath);

    // New presses of gameplay keys ask for a tap; the engine is never reached, as the queue is never run.
    GameplayHapticDiagnostics taps;
    // The callbacks below write to this vector and to the diagnostics by reference or address.
    // Both are locals of the test, which is why the haptics have to be taken from the controls
    // again before the test ends.
    std::vector<GameplayPressHaptics::Task> tapQueue;
    controls->setPressHaptics(GameplayPressHaptics::make({
        .makeEngine = [] { return std::unique_ptr<GameplayHapticBackend>(); },
        .enqueue = [&](GameplayPressHaptics::Task task) { tapQueue.push_back(std::move(task)); },
        .diagnostics = &taps,
    }));

    // The frame is in the controls' own coordinates while mouse() takes scene points, so the
    // centre is mapped first.
    const QPointF aCentre = controls->mapToScene(aFrame.center());
    mouse(*window, QEvent::MouseButtonPress, aCentre);
    EXPECT_EQ(controls->pressedKeys(), GBAKeys::a.rawValue);
    // The request is counted as the press comes in and not when its task runs, so the counter can
    // be checked while the task still lies in the queue.
    EXPECT_EQ(taps.counter("core_requests"), 1u);
    // The key is held by now, but its lighter face needs another frame, so the window is grabbed
    // until the probe changes.
    ASSERT_TRUE(waitUntil([&] {
        screen = window->grabWindow();
        return pixelAt(screen, *controls, aProbe) != released;
    })) << "a pressed key is drawn lighter";
    // The wait ended on a difference of whatever kind; this asks that the difference be towards
    // lighter.
    EXPECT_GT(pixelAt(screen, *controls, aProbe).lightness(), released.lightness());
    mouse(*window, QEvent::MouseButtonRelease, aCentre);
    EXPECT_EQ(controls->pressedKeys(), 0);
    const QPointF selectCentre = controls->mapToScene(button(*controls, "Select").frame.center());
    mouse(*window, QEvent::MouseButtonPress, selectCentre);
    EXPECT_EQ(controls->pressedKeys(), GBAKeys::select.rawValue);
    mouse(*window, QEvent::MouseButtonRelease, selectCentre);
    // Still the one request of A's press: neither the two releases nor the press of Select added
    // to it.
    EXPECT_EQ(taps.counter("core_requests"), 1u) << "Select gives no tap";
    // The window outlives this test's queue.
    controls->setPressHaptics(nullptr);

    // A press outside every touch area presses nothing and is not taken by the controls.
    const QPointF middle = controls->mapToScene({ controls->width() / 2, controls->height() / 2 });
    // Qt Quick asks contains() before it offers an item a press. Answering false between the keys
    // lets the press go on to what lies beneath the controls, although their rectangle spans the
    // screen.
    EXPECT_FALSE(controls->contains(controls->mapFromScene(middle)));
    mouse(*window, QEvent::MouseButtonPress, middle);
    EXPECT_EQ(controls->pressedKeys(), 0);
    mouse(*window, QEvent::MouseButtonRelease, middle);
}

// A player who opens the app and a game sees the whole picture, at least at its own size, and every control
// inside the window beside or below it, off the toolbar: at the window's own size, at 690 × 680 and at its
// minimum, in a game without a character and in a joined character's game, whose chat feed never lies over
// the picture or a control.
TEST_F(ScreenViews, ThePictureKeepsItsSizeAndTheControlsAndTheChatKeepOffItAtEverySize)
{
    for (const bool joined : { false, true }) {
        SCOPED_TRACE(joined ? "a joined character's game" : "a game without a character");
        // The character's folder lies under the fixture's own folder. Both rounds make a fresh
        // player, engine and window, so that nothing of the first game's layout is left for the
        // second.
        auto player = joined ? makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"))
                             : makePlayer();
        QQmlApplicationEngine engine;
        QQuickWindow* window = showMain(engine, *player);
        ASSERT_TRUE(window);
        const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
        // A window's size is in whole units while the smallest screen may end in a fraction, so it
        // is rounded up: 320.2 has to give 321, as 320 would be too small for the layout. The
        // height also holds the game bar, which lies outside the player screen.
        EXPECT_EQ(window->minimumWidth(), std::ceil(smallest.width()));
        EXPECT_EQ(
            window->minimumHeight(), std::ceil(smallest.height()) + PlayerLayoutGeometry::gameBarHeight);
        openTestCartridge(*player);
        auto* controls = window->findChild<GameControlsItem*>("game-controls");
        auto* display = window->findChild<QQuickItem*>("game-overlays");
        auto* toolbar = window->findChild<QQuickItem*>("game-toolbar");
        auto* feed = window->findChild<QQuickItem*>("game-passive-chat");
        ASSERT_TRUE(controls && display && toolbar && feed);
        // The list is built before the first resize, so window->size() is the size at which the
        // app opened and not one set by this loop.
        for (const QSize size : { window->size(), QSize(690, 680), window->minimumSize() }) {
            SCOPED_TRACE(::testing::PrintToString(std::pair(size.width(), size.height())));
            window->resize(size);
            // The window was in landscape at the size before too, so that condition alone could
            // pass on the old layout. The width equal to the new one tells that the resize has
            // arrived.
            ASSERT_TRUE(
                waitUntil([&] { return controls->landscape() && controls->width() == size.width(); }));
            // The rectangle of the window in scene coordinates. What is compared with it and with
            // one another below is mapped to the scene first, as the items lie in different
            // parents.
            const QRectF inside(QPointF(0, 0), QSizeF(size));
            const QRectF picture = display->mapRectToScene(display->boundingRect());
            EXPECT_GE(picture.width(), 240) << "the picture is drawn smaller than the handheld's own";
            EXPECT_GE(picture.height(), 160) << "the picture is drawn smaller than the handheld's own";
            EXPECT_TRUE(inside.contains(picture));
            const QRectF bar = toolbar->mapRectToScene(toolbar->boundingRect());
            for (const char* name :
                { "game-menu", "game-chat", "game-stats", "game-friends", "game-high-scores" }) {
                auto* button = window->findChild<QQuickItem*>(name);
                ASSERT_TRUE(button) << name;
                // A button may be hidden, as the chat's is in a game without a character; the
                // place of a hidden one does not matter.
                if (button->isVisible())
                    EXPECT_TRUE(inside.contains(button->mapRectToScene(button->boundingRect()))) << name;
            }
            const ControlLayout& layout = controls->geometry();
            // Names and rectangles of the controls, still in their own coordinates, gathered so
            // that one loop can hold them against the window, the picture, the toolbar and the
            // chat. The name goes into the failure's text.
            std::vector<std::pair<std::string, QRectF>> areas { { "the direction pad", layout.pad } };
            for (const auto& direction : layout.directions())
                areas.emplace_back(direction.label.toStdString(), direction.frame);
            for (const auto& button : layout.buttons) {
                areas.emplace_back(button.label.toStdString(), button.frame);
                // The touch area is listed beside the drawn frame, because a key may look clear of
                // the picture while the area that takes its presses reaches over it.
                areas.emplace_back(button.label.toStdString() + "'s touch area", button.hitRect());
            }
            const QRectF chat = feed->mapRectToScene(feed->boundingRect());
            // Beside a picture of this size the feed has its room.
            if (joined && size.width() >= 690)
                EXPECT_TRUE(feed->isVisible()) << "no chat feed";
            // Where the feed is hidden for want of room, its rectangle says nothing and is not
            // checked.
            if (feed->isVisible()) {
                EXPECT_FALSE(chat.intersects(picture)) << "the chat feed lies over the picture";
                EXPECT_TRUE(inside.contains(chat)) << "the chat feed leaves the window";
            }
            for (const auto& [name, area] : areas) {
                const QRectF shown = controls->mapRectToScene(area);
                EXPECT_TRUE(inside.contains(shown)) << name << " leaves the window";
                // QRectF::intersects() is false for rectangles that merely share an edge, so a
                // control may touch the picture or the bar but not lie over it.
                EXPECT_FALSE(shown.intersects(picture)) << name;
                EXPECT_FALSE(shown.intersects(bar)) << name;
                if (feed->isVisible())
                    EXPECT_FALSE(shown.intersects(chat)) << "the chat feed lies over " << name;
            }
            // One picture for each case and size, for example QuorHostTests-joined-690x680.png, so
            // that no round overwrites another's.
            keepPicture(window->grabWindow(),
                QString("QuorHostTests-%1-%2x%3.png")
                    .arg(joined ? "joined" : "alone")
                    .arg(size.width())
                    .arg(size.height()));
        }
    }
}

// What "Read Screen Now" tells over the game shows, and nothing is logged on the way.
TEST_F(ScreenViews, TheReadingNoticeShowsOverTheGameWithoutAWarning)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player);
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* notice = window->findChild<QQuickItem*>("game-reading-notice");
    ASSERT_TRUE(notice);
    // Made once the cartridge is open, so that the check at the end is about the reading and its
    // notice and not about the start of the window.
    LoggedMessages logged;
    // The outcome is set before the reading is asked for. The notice therefore follows from the
    // outcome alone, whatever the cartridge's screen holds.
    recorded->screenReadingOutcome = ScreenReadingOutcome::nothingToRead;
    runTask(player->readScreenNow());
    EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->property("text").toString(), "Nothing to read on this screen.");
    // A frame is drawn before the log is read, since layout and drawing can still warn after the
    // notice turned visible.
    ASSERT_TRUE(waitUntil([&] { return !window->grabWindow().isNull(); }));
    EXPECT_EQ(logged.take().join("\n").toStdString(), "");
}

// The shown rectangles under `item` whose opaque fill covers all of `area` (scene coordinates).
void collectOpaqueFills(QQuickItem& item, const QRectF& area, QStringList& found)
{
    // Qt Quick passes hiding and opacity on to an item's children, so below a hidden or
    // translucent item nothing can be an opaque fill, and the walk ends there.
    if (!item.isVisible() || item.opacity() < 1)
        return;
    // Rectangle's C++ class is private to Qt Quick, so it is known by its class name. The fill
    // counts when it is fully opaque and holds the whole area, edges included. A fill without an
    // object name is told by its parent's class; the parent exists, as the walk starts at the
    // window's content item, which is no Rectangle.
    if (item.inherits("QQuickRectangle") && item.property("color").value<QColor>().alpha() == 255
        && item.mapRectToScene(item.boundingRect()).contains(area))
        found << QString("%1 at %2 x %3")
                     .arg(item.objectName().isEmpty() ? item.parentItem()->metaObject()->className()
                                                      : item.objectName())
                     .arg(item.width())
                     .arg(item.height());
    // The children are looked at whether or not the parent covers the area: Qt Quick lets a child
    // reach beyond its parent.
    for (QQuickItem* child : item.childItems())
        collectOpaqueFills(*child, area, found);
}

// The chat feed in the top left corner starts below the shoulder buttons, at the app's window sizes.
TEST_F(ScreenViews, LandscapeKeepsTheChatFeedOffTheShoulderButtons)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 1080, 680 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<GameControlsItem*>("game-controls");
    auto* feed = window->findChild<QQuickItem*>("game-passive-chat");
    ASSERT_TRUE(controls && feed);
    // Wide, smallest, large and low windows. The first is the size the window already has, so the
    // wait passes there as soon as the layout is done.
    for (const auto size : { QSize(1080, 680), window->minimumSize(), QSize(1600, 900), QSize(900, 400) }) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(size.width(), size.height())));
        window->resize(size);
        ASSERT_TRUE(waitUntil([&] { return controls->landscape() && controls->width() == size.width(); }));
        // Built from the feed's width and height, whether or not the feed has a line to show at
        // the moment.
        const QRectF shown = feed->mapRectToScene(QRectF(0, 0, feed->width(), feed->height()));
        // An empty rectangle intersects nothing, so without a width the two checks below would
        // pass without having compared anything.
        ASSERT_GT(shown.width(), 0);
        for (const char* shoulder : { "L", "R" }) {
            // The touch area is what counts here: a feed over it would lie where the player's
            // finger presses the shoulder.
            const QRectF touched = controls->mapRectToScene(button(*controls, shoulder).hitRect());
            EXPECT_FALSE(shown.intersects(touched)) << shoulder;
        }
    }
}

TEST_F(ScreenViews, LandscapeLeavesTheBlackAroundThePictureToTheWindowsClear)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    // Without the extended view, so that black shows beside the picture.
    player->setExtendedViewEnabled(false);
    QQuickWindow* window = showMain(engine, *player, { 1000, 680 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<GameControlsItem*>("game-controls");
    auto* display = window->findChild<QQuickItem*>("gameDisplay");
    ASSERT_TRUE(controls && display);
    // The display has to be visible and the controls in landscape before the tree is walked, as
    // the walk passes over hidden items.
    ASSERT_TRUE(waitUntil([&] { return controls->landscape() && display->isVisible(); }));
    // In landscape the controls span the player screen.
    const QRectF screenArea = controls->mapRectToScene(controls->boundingRect());
    // An opaque fill the size of the screen is drawn at every frame under the picture for nothing.
    QStringList fills;
    // Starts at the content item, the root of what the window draws, and collects the names of the
    // offenders, so that a failure tells which item to look at.
    collectOpaqueFills(*window->contentItem(), screenArea, fills);
    EXPECT_TRUE(fills.isEmpty()) << fills.join(", ").toStdString();

    // Beside the picture the screen is still black.
    const QRectF picture = display->mapRectToScene(display->boundingRect());
    // The probe below reads two units left of the picture. With a black border of more than four
    // units it lies well inside the black, away from the picture's smoothed edge.
    ASSERT_GT(picture.left() - screenArea.left(), 4);
    QImage screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = window->grabWindow();
        return !screen.isNull();
    }));
    // The probe is already a scene point, so it needs no mapping, just the step to the grab's
    // physical pixels.
    EXPECT_EQ(
        screen.pixelColor(
            ((QPointF(picture.left() - 2, picture.center().y())) * screen.devicePixelRatio()).toPoint()),
        QColor(Qt::black));
}

TEST_F(ScreenViews, TheMenuButtonOpensTheGameMenuAndThePanelButtonsTheirPanels)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    // Invokes the button's clicked signal instead of sending a mouse event. A signal can be
    // invoked on a disabled item as well, so the enabled state is asserted first. A failed ASSERT
    // leaves the lambda and not the test, which then stops at the next wait.
    const auto clickNamed = [&](const char* name) {
        auto* item = window->findChild<QObject*>(name);
        ASSERT_TRUE(item) << name;
        ASSERT_TRUE(item->property("enabled").toBool()) << name;
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked"));
    };
    auto* sheet = window->findChild<QObject*>("game-menu-sheet");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->property("visible").toBool());

    clickNamed("game-menu");
    ASSERT_TRUE(waitUntil([&] { return player->menuPresented(); }));
    // The model says at once that the menu is presented, while its rows may come later with the
    // sheet's content. The lookups below use the rows without a null check, so one of them is
    // awaited first.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QObject*>("menu-return-to-game") != nullptr; }));
    EXPECT_TRUE(sheet->property("visible").toBool());
    // Rows of the first section, in order, and the current game's title.
    EXPECT_EQ(
        window->findChild<QObject*>("menu-return-to-game")->property("text").toString(), "Return to Game");
    EXPECT_EQ(
        window->findChild<QObject*>("menu-leave-game")->property("text").toString(), "Return to Library");
    EXPECT_EQ(window->findChild<QObject*>("menu-game-title")->property("text").toString(), player->title());

    // A toggle writes the model's setting.
    auto* readAloud = window->findChild<QObject*>("read-aloud-toggle");
    // The setting is read first and compared with its opposite later, so the test holds whichever
    // way the setting starts.
    const bool wasReading = player->readAloudEnabled();
    EXPECT_EQ(readAloud->property("checked").toBool(), wasReading);
    // toggle() changes the checked state but does not send toggled, which Qt Quick Controls keeps
    // for a user's action. The two calls in this order stand for a click: the handler of toggled
    // finds the new state in place.
    QMetaObject::invokeMethod(readAloud, "toggle");
    QMetaObject::invokeMethod(readAloud, "toggled");
    EXPECT_EQ(player->readAloudEnabled(), !wasReading);

    clickNamed("game-menu-done");
    // The model changes before the sheet is gone. Both are awaited, so that the first panel below
    // opens from a closed sheet.
    ASSERT_TRUE(waitUntil([&] { return !player->menuPresented() && !sheet->property("visible").toBool(); }));

    struct PanelCase {
        const char* button;
        const char* title;
    };
    for (const PanelCase panel : { PanelCase { "game-stats", "Stats" },
             PanelCase { "game-friends", "Friends" }, PanelCase { "game-high-scores", "High Scores" } }) {
        // The toolbar's buttons take no clicks while the sheet is presented, so every round first
        // waits for its button to be enabled again.
        ASSERT_TRUE(waitUntil(
            [&] { return window->findChild<QObject*>(panel.button)->property("enabled").toBool(); }));
        clickNamed(panel.button);
        // The title is looked up on each look, as the sheet's content changes from panel to panel
        // and a pointer kept from before could belong to the last one.
        ASSERT_TRUE(waitUntil([&] {
            auto* title = window->findChild<QObject*>("gameplay-sheet-title");
            return player->menuPresented() && title && title->property("text").toString() == panel.title;
        })) << panel.title;
        // The game was opened without a character, so the three panels have nothing of their own
        // to show and say the same thing.
        EXPECT_EQ(window->findChild<QObject*>("gameplay-sheet-unavailable")->property("text").toString(),
            "Join a character");
        // Closed through the model here, not by a button, and awaited until the sheet is hidden: a
        // title left from this round must not meet the next one's check.
        runTask(player->setMenuPresented(false));
        ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
    }
}

// "Reading & Voice" stands pushed on the game menu: its way back returns to the menu, which stays open.
TEST_F(ScreenViews, TheVoiceSettingsLeadBackToTheGameMenu)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    // findShown() asks that the item be on show and not merely that it exist. On a stack of pages
    // the menu can live on below the voice settings, so a plain search by name could not tell
    // which page is in front.
    const auto clickNamed = [&](const char* name) {
        auto* item = findShown({ window }, name);
        ASSERT_TRUE(item) << name << " is not shown";
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked"));
    };
    clickNamed("game-menu");
    ASSERT_TRUE(waitUntil([&] { return findShown({ window }, "menu-voice-settings"); }));
    clickNamed("menu-voice-settings");
    ASSERT_TRUE(waitUntil([&] { return findShown({ window }, "voice-settings-back"); }));
    EXPECT_FALSE(findShown({ window }, "game-menu-done")) << "the page has no Done of its own";
    clickNamed("voice-settings-back");
    // The menu's row is shown again, so the way back removed the page; that the menu is still
    // presented tells that it did not close the sheet along with it.
    ASSERT_TRUE(waitUntil([&] { return findShown({ window }, "menu-voice-settings"); }));
    EXPECT_TRUE(player->menuPresented());
}

TEST_F(ScreenViews, EscapeClosesTheGameMenuAndEachPanel)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* sheet = window->findChild<QObject*>("game-menu-sheet");
    ASSERT_TRUE(sheet);
    for (const char* name : { "game-menu", "game-stats", "game-friends", "game-high-scores" }) {
        auto* button = window->findChild<QObject*>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(waitUntil([&] { return button->property("enabled").toBool(); })) << name;
        QMetaObject::invokeMethod(button, "clicked");
        // A popup is opened once its enter transition has ended, whereas visible is true from the
        // transition's start. Escape is thus sent to a sheet that stands still.
        ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); })) << name;
        // A whole keystroke, press and release, sent to the window and not to the sheet: the sheet
        // has to receive the key by itself, as it does from a keyboard.
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        // Waits for the model and the sheet. A sheet that closed while the model still held the
        // menu as presented would leave the next round's button disabled.
        EXPECT_TRUE(waitUntil([&] {
            return !player->menuPresented() && !sheet->property("visible").toBool();
        })) << name;
    }
}

TEST_F(ScreenViews, AGameWithoutACharacterShowsNoChatAndACharactersGameShowsItConnecting)
{
    struct Case {
        const char* name;
        bool character;
    };
    for (const Case entry : { Case { "without a character", false }, Case { "of a character", true } }) {
        SCOPED_TRACE(entry.name);
        auto player = entry.character
            ? makePlayer(joinedCharacter(testCartridgeROMID(), folder() / entry.name))
            : makePlayer();
        QQmlApplicationEngine engine;
        QQuickWindow* window = showMain(engine, *player, { 420, 860 });
        ASSERT_TRUE(window);
        openTestCartridge(*player);
        auto* chatButton = window->findChild<QObject*>("game-chat");
        auto* feed = window->findChild<QObject*>("game-passive-chat");
        auto* stats = window->findChild<QObject*>("game-stats");
        ASSERT_TRUE(chatButton && feed && stats);
        // The stats button exists in both cases and is enabled once the game runs, so it tells
        // when the toolbar has settled. Checked earlier, a missing chat button could just be one
        // that had not come yet.
        ASSERT_TRUE(waitUntil([&] { return stats->property("enabled").toBool(); }));
        EXPECT_EQ(chatButton->property("visible").toBool(), entry.character);
        EXPECT_EQ(feed->property("visible").toBool(), entry.character);
        if (entry.character) {
            EXPECT_EQ(window->findChild<QObject*>("chat-feed-placeholder")->property("text").toString(),
                "Chat · Connecting…");
            EXPECT_TRUE(chatButton->property("enabled").toBool());
            // Under the game's menu it takes no click, and looks so; once the menu closed it takes one again.
            for (const bool menu : { true, false }) {
                // The button's state is the opposite of the menu's: with the menu presented the
                // wait is for enabled to be false, with the menu closed for it to be true.
                player->presentMenu(menu);
                EXPECT_TRUE(waitUntil([&] { return chatButton->property("enabled").toBool() != menu; }));
                // Half opacity is the border between the two looks: below it under the menu, at or
                // above it over the game.
                EXPECT_EQ(chatButton->property("opacity").toDouble() < 0.5, menu);
                keepPicture(
                    window->grabWindow(), menu ? "toolbar-under-the-menu.png" : "toolbar-over-the-game.png");
            }
        }
    }
}

// The feed sizes itself by its lines: once a line came it shows that line, as wide as it needs or as the
// room allows, never an empty capsule.
TEST_F(ScreenViews, TheChatFeedShowsTheNewestLineOnceOneCame)
{
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 1080, 680 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* feed = window->findChild<QQuickItem*>("game-passive-chat");
    ASSERT_TRUE(feed);
    ASSERT_TRUE(waitUntil([&] { return feed->isVisible() && feed->width() > 18; }));

    prylservices::PresenceChatMessage message;
    message.id = "1";
    message.player = "other";
    message.name = "Misty";
    message.channel = prylservices::PresenceChatChannel::local;
    message.text = "hello there";
    // The snapshot goes straight to the chat, so no connection is needed. It carries the context,
    // the capabilities and then the messages, each with its time.
    player->chat().receive(prylservices::PresenceChatSnapshot {
        prylservices::PresenceContext { 1, "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", "me", 1 },
        prylservices::PresenceChatCapabilities { true, true, 280, 2 }, { { message, 1.0 } }, std::nullopt,
        false });
    QQuickItem* line = nullptr;
    // Looked up again on each look, as the line's item comes with the message; until then the feed
    // shows its placeholder.
    ASSERT_TRUE(waitUntil([&] {
        line = qobject_cast<QQuickItem*>(findShown({ feed }, "chat-feed-line"));
        return line && line->property("text").toString().contains("hello there");
    }));
    // The implicit width is what the text needs to stand uncut, so a narrower item would shorten
    // it.
    EXPECT_GE(line->width(), line->property("implicitWidth").toDouble()) << "the line is cut";
    // The feed grows to its line as the layout settles.
    EXPECT_TRUE(waitUntil([&] {
        // The line's rectangle is brought into the feed's own coordinates, in which the feed
        // starts at (0, 0), and has to lie inside as a whole.
        return QRectF(0, 0, feed->width(), feed->height())
            .contains(line->mapRectToItem(feed, line->boundingRect()));
    })) << "the line lies outside the feed";
    // The upper bound keeps the feed close to its short line: it must not spread over the 1080
    // units of the window.
    EXPECT_LE(feed->width(), 290);
}

// In a portrait window a little taller than wide the chat line finds its room between the shoulders, where
// the connection avatar gives way for it.
TEST_F(ScreenViews, APortraitWindowJustTallerThanWideShowsTheChatAboveTheAvatar)
{
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 502, 700 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<GameControlsItem*>("game-controls");
    auto* feed = window->findChild<QQuickItem*>("game-passive-chat");
    auto* avatar = window->findChild<QQuickItem*>("controls-connection-pryl");
    auto* display = window->findChild<QQuickItem*>("game-overlays");
    ASSERT_TRUE(controls && feed && avatar && display);
    // A feed without height would intersect nothing and pass the checks below untested, so a
    // height is awaited along with the layout.
    ASSERT_TRUE(waitUntil([&] { return !controls->landscape() && feed->isVisible() && feed->height() > 0; }))
        << "no chat line";
    const QRectF chat = feed->mapRectToScene(feed->boundingRect());
    EXPECT_FALSE(chat.intersects(avatar->mapRectToScene(avatar->boundingRect())));
    EXPECT_FALSE(chat.intersects(display->mapRectToScene(display->boundingRect())));
    // Measured against the touch areas and not the drawn frames, so that the line takes no room
    // from a press on the shoulders beside it.
    for (const auto& button : controls->geometry().buttons)
        EXPECT_FALSE(chat.intersects(controls->mapRectToScene(button.hitRect())))
            << button.label.toStdString();
}

// At the window's minimum size the game menu scrolls, and scrolled to its end it shows its last line whole.
TEST_F(ScreenViews, AtTheMinimumSizeTheGameMenuScrollsToItsLastLine)
{
    auto player = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "character"));
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player);
    ASSERT_TRUE(window);
    window->resize(window->minimumSize());
    openTestCartridge(*player);
    runTask(player->setMenuPresented(true));
    QQuickItem* scroll = nullptr;
    QQuickItem* sections = nullptr;
    // A popup's items hang under the window's overlay and not under the item that declares the
    // popup, so the search starts from the window and its content item. The sections have to be
    // taller than the view, or the scrolling below would prove nothing.
    ASSERT_TRUE(waitUntil([&] {
        scroll = qobject_cast<QQuickItem*>(findShown({ window, window->contentItem() }, "game-menu-scroll"));
        sections
            = qobject_cast<QQuickItem*>(findShown({ window, window->contentItem() }, "gameMenuSections"));
        return scroll && sections && sections->height() > scroll->height();
    })) << "the menu fits the smallest window: nothing to scroll";
    // The scroll view keeps its Flickable in the contentItem property, and the position belongs to
    // that Flickable.
    auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(flickable);
    // The furthest position is the content's height less the view's: content 900 high in a view of
    // 300 ends at 600.
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    flickable->setProperty("contentY", end);
    // The position is compared again after the event loop ran: had the Flickable moved back from
    // it, the content would end elsewhere. At the end the sections' bottom, taken in the view's
    // coordinates, must not lie below the view; in the example above 900 - 600 = 300 just fits.
    EXPECT_TRUE(waitUntil([&] {
        const QRectF shown = sections->mapRectToItem(scroll, sections->boundingRect());
        return flickable->property("contentY").toDouble() == end && shown.bottom() <= scroll->height();
    })) << "the menu's last line is cut";
}

TEST_F(ScreenViews, HoldingTheMenuButtonReachesThePrivateControlsOnlyOnAnOperatorsScreen)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    const MenuHold game = showGameForTheHold(engine, *player);
    ASSERT_TRUE(game.button && game.hold && game.controls);

    // Without an operator console the hold does nothing, and the press that ends it is no tap.
    ASSERT_TRUE(QMetaObject::invokeMethod(game.hold, "triggered"));
    // The click that follows when the finger lifts after the hold. It arrives with the hold
    // already triggered, so it must not open the menu as a plain tap would.
    ASSERT_TRUE(QMetaObject::invokeMethod(game.button, "clicked"));
    EXPECT_FALSE(player->menuPresented());

    // The flag is written by the check's coroutine and read by the wait below, so it tells that
    // the check was really asked and not just that the menu opened.
    bool checked = false;
    // From here on the screen has someone to ask for the operator role; the same hold that did
    // nothing above now leads on.
    game.controls->setOperatorCheck([&checked]() -> QCoro::Task<bool> {
        checked = true;
        co_return true;
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(game.hold, "triggered"));
    // The menu opens at once and the service is asked for the operator role.
    EXPECT_TRUE(waitUntil([&] { return player->menuPresented() && checked; }));
}

// The hold's checks take a while (the service's, the password, then the owner check itself): meanwhile the
// sheet says that the unlock runs, with no game menu behind the prompt; once the service refuses, the menu
// shows.
TEST_F(ScreenViews, WhileTheUnlockRunsTheSheetSaysSoInsteadOfShowingTheGameMenu)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    const MenuHold game = showGameForTheHold(engine, *player);
    ASSERT_TRUE(game.button && game.hold && game.controls);
    // Both the checking page and the game menu belong to the sheet, so the tests below tell them
    // apart by which named item is on show.
    const auto shown = [&](const char* name) {
        return findShown({ game.window, game.window->contentItem() }, name) != nullptr;
    };

    // The service answers once the test lets it.
    bool answered = false;
    // Waits in steps of 5 ms by co_await, which gives control back to the event loop. The sheet
    // can so be drawn and examined while the check is pending; a blocking sleep would freeze both.
    game.controls->setOperatorCheck([&answered]() -> QCoro::Task<bool> {
        while (!answered)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return false;
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(game.hold, "triggered"));
    // The menu is presented from the hold on, before the answer is known, so menuPresented() alone
    // does not tell whether the sheet shows the menu or the running check.
    ASSERT_TRUE(waitUntil([&] { return player->menuPresented() && shown("unlock-checking"); }));
    EXPECT_TRUE(game.controls->unlock()->isAuthenticating());
    EXPECT_FALSE(shown("menu-leave-game")) << "the game menu shows while the unlock runs";
    answered = true;
    // The refusal has to be worked through before the sheet is judged: the coroutine sees the flag
    // after its current sleep, and the unlock ends after that.
    ASSERT_TRUE(waitUntil([&] { return !game.controls->unlock()->isAuthenticating(); }));
    EXPECT_TRUE(waitUntil([&] { return shown("menu-leave-game") && !shown("unlock-checking"); }));
    // A refusal closes nothing: the player is left in the ordinary game menu, and the private
    // controls stay locked.
    EXPECT_TRUE(player->menuPresented());
    EXPECT_FALSE(game.controls->unlock()->isUnlocked());
}

TEST_F(ScreenViews, AFailedUnlockIsShownUntilAcknowledged)
{
    auto player = makePlayer();
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    auto* controls = window->findChild<PrivateControls*>("private-controls");
    auto* alert = window->findChild<QObject*>("unlock-failure");
    ASSERT_TRUE(controls && alert);
    EXPECT_FALSE(alert->property("visible").toBool());

    const QString failure = QString::fromUtf8(QuorAdminUnlock::failureText);
    // The message is set on the unlock itself, so the alert is tested without going through an
    // unlock that fails. The alert has to follow from the message alone.
    controls->unlock()->setErrorMessage(failure);
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), QString::fromUtf8("Couldn’t unlock"));
    auto* message = window->findChild<QObject*>("unlock-failure-message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), failure);

    auto* ok = window->findChild<QObject*>("unlock-failure-ok");
    ASSERT_TRUE(ok);
    // The acknowledgement has to reach the model too: the alert shows while there is a message, so
    // hiding it without clearing the message would leave the two at odds.
    ASSERT_TRUE(QMetaObject::invokeMethod(ok, "clicked"));
    EXPECT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_TRUE(controls->unlock()->errorMessage().isEmpty());
}

TEST_F(ScreenViews, OutsideTextShowsAsWrittenAndFetchesNothing)
{
    // Gives a marked-up text for each name, such as "peer" or "banner", so that a text found on
    // the screen can be traced to the place it was put in.
    MarkupProbe probe;
    // A joined character's game, connected to presence, where another player chats and offers a trade.
    auto scriptedMeeting = std::make_unique<ScriptedMeeting>();
    // The reference is taken before the pointer is moved into the fixture. Moving a unique_ptr
    // changes the owner and not the object's address, so trades stays valid and its peers can
    // still be set.
    ScriptedMeeting& trades = *scriptedMeeting;
    meeting = std::move(scriptedMeeting);
    trades.peers = { { "peer-1", probe.markup("peer").toStdString(), "Johto" } };
    const std::string rom = testCartridgeROMID();
    storeServiceCredential();
    presenceROMs = { rom };
    auto player = makePlayer(joinedCharacter(rom, folder() / "character"));
    // The account connects once the stored credential meets a usable network, so the credential
    // comes before this line and the wait after it.
    network(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(waitUntil([&] {
        return player->services()->account()->state() == prylservices::ServiceAccount::State::connected;
    }));
    QQmlApplicationEngine engine;
    QQuickWindow* window = showMain(engine, *player, { 420, 860 });
    ASSERT_TRUE(window);
    openTestCartridge(*player);
    // A frame has to exist first, as setGame() below is given the generation of player->frame().
    ASSERT_TRUE(tickUntilFrame(*player));
    player->services()->setWorldPlaybackActive(true);
    player->services()->presence()->setGame(rom, player->frame()->generation());
    // Presence opens its session on its own time. The report that follows needs the session and
    // has to carry that session's own context back, so its start is awaited; the count of 1 also
    // tells that it started once.
    ASSERT_TRUE(waitUntil([&] { return presenceSession && presenceSession->starts == 1; }));
    presenceSession->report(prylservices::PresenceStatus::connected, presenceSession->context);
    // The chat's snapshots in say() read the session out of this context without a check, so it
    // has to be there before the first case runs.
    ASSERT_TRUE(waitUntil([&] { return player->services()->presence()->context().has_value(); }));
    // The anchor and the line in say() agree in the player "ann" and in the numbers 3 and 4, which
    // the line carries as mapGroup and mapNum.
    recorded->chatAnchors = { { std::string("ann"), 20, 30, 3, 4 } };

    // A server notice and a local line of "ann", new each time, so that the banner and the bubble show
    // for their full time whenever a case asks.
    int said = 0;
    const auto say = [&] {
        const std::string id = std::to_string(++said);
        prylservices::PresenceChatMessage notice;
        notice.id = "notice-" + id;
        notice.player = "server";
        notice.system = "notice";
        notice.text = probe.markup("banner").toStdString();
        prylservices::PresenceChatMessage line;
        line.id = "line-" + id;
        line.player = "ann";
        line.name = probe.markup("sender").toStdString();
        line.text = probe.markup("line").toStdString();
        line.rom = rom;
        line.mapGroup = 3;
        line.mapNum = 4;
        // Stamped with the display clock's present time, the same for both messages, so that their
        // time on the screen starts with this call.
        const double now = displayClockSeconds();
        player->chat().receive({ player->services()->presence()->context()->session,
            prylservices::PresenceChatCapabilities { true, true, 280, 2 }, { { notice, now }, { line, now } },
            std::nullopt, false });
    };
    const auto openChat = [&] { player->setChatExpanded(true); };
    // The cases run in the order of the table, and each way of opening clears the one before: the
    // menu closes the open chat, and the removal question closes the menu. A new case has to fit
    // into that order or clean up likewise.
    const auto openMenu = [&] {
        player->setChatExpanded(false);
        runTask(player->setMenuPresented(true));
    };
    // The library's removal question, over the screen.
    QQmlComponent libraryView(&engine, QUrl("qrc:/Quor/qml/LibraryScreen.qml"));
    std::unique_ptr<QObject> library;
    const QString title = probe.markup("title");
    const auto askToRemove = [&] {
        runTask(player->setMenuPresented(false));
        player->renameGameAt(0, title);
        // The rename is worked off in the background. The question is asked after the list holds
        // the new title, so that the dialog and the library speak of the same one.
        ASSERT_TRUE(waitUntil([&] {
            return !player->libraryBusy() && player->gameList()->games().front().title == title.toStdString();
        }));
        // The player is passed as an initial property, so it is set before the screen's bindings
        // are first evaluated; set afterwards, they would run once without it.
        library.reset(
            libraryView.createWithInitialProperties({ { "player", QVariant::fromValue(player.get()) } }));
        ASSERT_TRUE(library) << libraryView.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(library.get());
        // This makes the screen a visual child of the window and sizes it by hand. The unique_ptr
        // remains its owner, and as a local declared after the engine it is destroyed before it.
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
        QMetaObject::invokeMethod(library.get(), "startRemoval", Q_ARG(QVariant, 0), Q_ARG(QVariant, title));
    };

    // Each row gives the case's name, the object to look in, the text expected there and the
    // action that brings it on show.
    expectShownAsWritten(*window, probe,
        {
            { "a chat line over the game", "chat-bubble-ann", probe.markup("line"), say },
            { "the server's banner", "game-server-banner", probe.markup("banner"), say },
            { "a sender in the passive feed", "game-passive-chat", probe.markup("sender"), say },
            { "a chat line in the passive feed", "game-passive-chat", probe.markup("line"), say },
            { "a sender in the open chat", "chat-lines", probe.markup("sender"), openChat },
            { "a chat line in the open chat", "chat-lines", probe.markup("line"), openChat },
            { "a trade peer in the game menu", "menu-trade-peer-1", probe.markup("peer"), openMenu },
            { "a game's title in the removal question", "removeConfirm", title, askToRemove },
        });
}

// Loads the library screen by itself, so its tests need no game running. The window stays hidden
// until a test calls showWindow(): bindings, dialogs and imports work without it, while tests of
// layout and pixels need it shown.
class LibraryScreenFixture : public ScreenViews {
protected:
    void SetUp() override
    {
        ScreenViews::SetUp();
        player = makePlayer();
        runTask(player->refreshLibrary());
        // Connected before the component is loaded, so that warnings from loading count as well.
        // ADD_FAILURE marks the test as failed and lets it run on, so one run can list several
        // warnings.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        component = std::make_unique<QQmlComponent>(&engine, QUrl("qrc:/Quor/qml/LibraryScreen.qml"));
        screen.reset(
            component->createWithInitialProperties({ { "player", QVariant::fromValue(player.get()) } }));
        ASSERT_TRUE(screen) << component->errorString().toStdString();
        // Its dialogs open in the window that shows it.
        auto* item = qobject_cast<QQuickItem*>(screen.get());
        item->setParentItem(window.contentItem());
        item->setSize({ 480, 720 });
        window.resize(480, 720);
    }
    void TearDown() override
    {
        // The screen goes first, while the player it is bound to and the engine that made it are
        // still there; the base class cleans up after that.
        screen.reset();
        ScreenViews::TearDown();
    }

    // A missing item gives a text with its name instead of a crash. A comparison then fails and
    // says which object was not found, and a wait for a certain text just goes on waiting.
    QString text(const char* objectName) const
    {
        auto* item = screen->findChild<QObject*>(objectName);
        return item ? item->property("text").toString() : QString("<missing %1>").arg(objectName);
    }
    // A void function, so that ASSERT can be used; a failure ends this call and not the test
    // around it. The signal is sent without a look at whether the item is enabled or shown.
    void click(const char* objectName)
    {
        auto* item = screen->findChild<QObject*>(objectName);
        ASSERT_TRUE(item) << objectName;
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked"));
    }
    void importThroughTheScreen(const std::vector<std::filesystem::path>& files)
    {
        QList<QUrl> chosen;
        for (const auto& file : files)
            chosen.append(QUrl::fromLocalFile(QString::fromStdString(file)));
        // Calls the function that the screen runs for chosen files, past the picker. QML functions
        // take their arguments as QVariant, hence the wrapped list. The import is not finished on
        // return: callers wait for the count or the message and for libraryBusy() to be false.
        QMetaObject::invokeMethod(screen.get(), "importChosen", Q_ARG(QVariant, QVariant::fromValue(chosen)));
    }
    void importThroughTheScreen(const std::filesystem::path& file)
    {
        // The vector is written out with its type. In plain braces a single path would match this
        // overload again, and the call would recurse without end.
        importThroughTheScreen(std::vector<std::filesystem::path> { file });
    }
    // Copies of the test cartridge, each a game of its own, with the files' names as titles.
    std::vector<std::filesystem::path> gameFiles(const std::vector<std::string>& titles)
    {
        auto image = readBytes(veskcore::testcartridge::imagePath);
        std::vector<std::filesystem::path> files;
        for (const auto& title : titles) {
            // Counted up before each copy is written, so the first file already differs from the
            // test cartridge and the next ones from one another: last byte b gives b + 1, b + 2
            // and so on. The image is read anew on every call, so a second call repeats the same
            // contents under its own names. A folder within a title has to exist beforehand.
            ++image.back();
            files.push_back(writeFile(title + ".gba", image));
        }
        return files;
    }
    // Shows the window and waits for its first frame.
    void showWindow()
    {
        window.show();
        ASSERT_TRUE(waitUntil([&] { return !window.grabWindow().isNull(); }));
    }
    // Nothing binds the screen's size to the window here, so both are set; resizing the window
    // alone would leave the screen as it was.
    void resizeTo(QSize size)
    {
        window.resize(size);
        qobject_cast<QQuickItem*>(screen.get())->setSize(size);
    }
    // Resizes and waits for a frame drawn after the change: every polish it asked for has run.
    void layOutAt(QSize size)
    {
        resizeTo(size);
        ASSERT_TRUE(waitUntil([&] { return !window.grabWindow().isNull(); }));
    }

    // Members are destroyed from the last to the first: screen, component, window and engine go
    // before the player. Their order here is what keeps the model alive for as long as something
    // is bound to it.
    std::unique_ptr<PlayerModel> player;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QObject> screen;
};

TEST_F(LibraryScreenFixture, ImportRenameAndRemoveThroughTheScreensActions)
{
    EXPECT_EQ(text("libraryCount"), "0 games on this computer");
    EXPECT_TRUE(screen->findChild<QObject*>("libraryEmpty")->property("visible").toBool());

    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    // A copy, since the rename and the removal below change the list that front() refers to.
    const auto game = player->gameList()->games().front();
    EXPECT_EQ(text("library-message"), QString::fromStdString(game.title) + " is in your library.");
    EXPECT_EQ(text("libraryCount"), "1 game on this computer");

    QMetaObject::invokeMethod(
        screen.get(), "startRename", Q_ARG(QVariant, 0), Q_ARG(QVariant, QString::fromStdString(game.title)));
    EXPECT_EQ(text("renameField"), QString::fromStdString(game.title));
    // Writes the text in place of typing. Saving then has to take the title from the field and not
    // from the one startRename was given.
    screen->findChild<QObject*>("renameField")->setProperty("text", "Renamed Adventure");
    click("renameSave");
    ASSERT_TRUE(waitUntil([&] {
        return player->gameList()->count() == 1
            && player->gameList()->games().front().title == "Renamed Adventure";
    }));

    QMetaObject::invokeMethod(
        screen.get(), "startRemoval", Q_ARG(QVariant, 0), Q_ARG(QVariant, QString("Renamed Adventure")));
    // The confirming button names the game, so the player sees what goes; the explanation says
    // what stays.
    EXPECT_EQ(text("removeConfirm"), "Remove Renamed Adventure");
    EXPECT_EQ(text("removeExplanation"), "Your saved progress stays on this computer.");
    click("removeConfirm");
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 0; }));
    EXPECT_EQ(text("library-message"), "Game removed. Its save data is kept on this device.");
    EXPECT_EQ(text("libraryCount"), "0 games on this computer");
}

// A click on a folder opens it, a click on a file selects it, and Open imports what is selected; every
// warning Qt logs on the way, also those of the library's grid, fails the test.
TEST_F(LibraryScreenFixture, ThePickerImportsEveryFileChosenAndOpenNeverEntersAFolder)
{
    std::filesystem::create_directories(folder() / "Picks" / "More");
    gameFiles({ "Picks/Alpha", "Picks/Beta", "Picks/More/Gamma" });
    showWindow();
    LoggedMessages logged;
    auto* picker = screen->findChild<QObject*>("library-import-picker");
    ASSERT_TRUE(picker);
    picker->setProperty("folder", QUrl::fromLocalFile(QString::fromStdString((folder() / "Picks").string())));
    click("importGames");
    ASSERT_TRUE(waitUntil([&] { return picker->property("opened").toBool(); }));
    // Finds an entry only while it is shown, so a null tells that the folder in view does not hold
    // it.
    const auto entry = [&](const QString& name) { return findShown({ picker }, name); };
    // Waits for the entry, as a folder's listing comes in its own time. The null check lets a
    // missing entry be reported by its name instead of being passed on to invokeMethod.
    const auto press = [&](const QString& name) {
        QObject* shown = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (shown = entry(name)) != nullptr; })) << name.toStdString();
        if (shown)
            QMetaObject::invokeMethod(shown, "clicked");
    };

    press("picker-entry-More");
    // Gamma in view and Alpha gone: the list was replaced by the folder's own, not added to.
    EXPECT_TRUE(waitUntil([&] {
        return entry("picker-entry-Gamma.gba") && !entry("picker-entry-Alpha.gba");
    })) << "the folder opened";
    press("library-import-picker-up");
    press("picker-entry-Alpha.gba");
    press("picker-entry-Beta.gba");
    press("picker-entry-Alpha.gba");
    press("picker-entry-Alpha.gba");
    // Alpha was clicked three times and Beta once. Whether a repeated click takes a file out or
    // leaves it in, Alpha has to end up chosen, and once, not listed again for its third click.
    EXPECT_EQ(picker->property("selectedFiles").toList().size(), 2);
    press("library-import-picker-open");

    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 2 && !player->libraryBusy(); }));
    // A set, as the order in which the two games come in is not part of the check. Gamma's absence
    // shows that merely visiting its folder chose nothing.
    std::set<std::string> titles;
    for (const auto& game : player->gameList()->games())
        titles.insert(game.title);
    EXPECT_EQ(titles, (std::set<std::string> { "Alpha", "Beta" }));
    EXPECT_FALSE(picker->property("opened").toBool());
    ASSERT_TRUE(waitUntil([&] { return !window.grabWindow().isNull(); }));
    EXPECT_EQ(logged.take().join("\n").toStdString(), "");
}

TEST_F(LibraryScreenFixture, ARefusedTitleKeepsTheRenameDialogOpenWithTheTypedTextAndSaysTheLimit)
{
    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    const auto original = player->gameList()->games().front().title;
    auto* dialog = screen->findChild<QObject*>("renameDialog");
    auto* field = screen->findChild<QObject*>("renameField");
    ASSERT_TRUE(dialog && field);

    struct Case {
        const char* name;
        QString typed;
    };
    // One character above the limit of 80, and a title that has length but holds nothing except a
    // newline, a tab and spaces.
    for (const Case& entry :
        { Case { "81 characters", QString(81, 'x') }, Case { "only blanks", " \n\t " } }) {
        SCOPED_TRACE(entry.name);
        // In the second round the dialog is still open from the first refusal; starting again puts
        // the original title back before the next text is typed.
        QMetaObject::invokeMethod(screen.get(), "startRename", Q_ARG(QVariant, 0),
            Q_ARG(QVariant, QString::fromStdString(original)));
        ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        field->setProperty("text", entry.typed);
        click("renameSave");
        // Read straight after the click and without a wait: the refusal comes from the click
        // itself, before a rename is sent on its way.
        EXPECT_TRUE(dialog->property("opened").toBool()) << "the dialog stays open";
        EXPECT_EQ(field->property("text").toString(), entry.typed);
        EXPECT_EQ(text("renameError"), "Enter a game title between 1 and 80 characters.");
        EXPECT_EQ(player->gameList()->games().front().title, original);
    }

    // Exactly 80 characters are taken: the dialog closes and the title changes.
    const QString longest(80, 'y');
    // Goes on in the dialog that the last refusal left open, so a refused title must not keep a
    // good one from being saved.
    field->setProperty("text", longest);
    click("renameSave");
    ASSERT_TRUE(waitUntil([&] {
        return !dialog->property("visible").toBool()
            && player->gameList()->games().front().title == longest.toStdString();
    }));
}

TEST_F(LibraryScreenFixture, TheRenameDialogOpensWithItsFieldReadyForTyping)
{
    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    auto* dialog = screen->findChild<QObject*>("renameDialog");
    auto* field = qobject_cast<QQuickItem*>(screen->findChild<QObject*>("renameField"));
    ASSERT_TRUE(dialog && field);
    QMetaObject::invokeMethod(
        screen.get(), "startRename", Q_ARG(QVariant, 0), Q_ARG(QVariant, QString("Old")));
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    // Active focus is counted within the window's scene, so it can be held although the window
    // itself is not shown or active on the desktop.
    EXPECT_TRUE(field->hasActiveFocus());
    // The selected text is the whole of the title handed over, so the first key typed takes its
    // place.
    EXPECT_EQ(field->property("selectedText").toString(), "Old") << "typing replaces the title";
}

// Each good file of a selection comes in, whatever fails before it; the message names each file that did not.
TEST_F(LibraryScreenFixture, ImportingSeveralFilesBringsInEveryGoodOneAndNamesEachBadOne)
{
    const auto notACartridge = writeFile("notes.gba", std::vector<std::uint8_t>(64, 'x'));
    const auto missing = folder() / "Gone.gba";
    // Another game: the test cartridge with a different last byte.
    auto image = readBytes(veskcore::testcartridge::imagePath);
    // Flipping all bits of the byte gives another value whatever it was, so the two images cannot
    // be equal.
    image.back() ^= 0xff;
    const auto other = writeFile("Other.gba", image);
    // Bad and good files by turns, so that a good one follows each kind of failure: a file that is
    // no cartridge and a file that does not exist.
    importThroughTheScreen({ notACartridge, veskcore::testcartridge::imagePath, missing, other });
    // Four files give four lines and so three line breaks. Waiting for the count of breaks instead
    // of a game count covers the failures too.
    ASSERT_TRUE(waitUntil([&] { return text("library-message").count('\n') == 3 && !player->libraryBusy(); }))
        << text("library-message").toStdString();
    EXPECT_EQ(player->gameList()->count(), 2);
    // A game's title is its file's name.
    const auto cartridgeTitle
        = QString::fromStdString(std::filesystem::path(veskcore::testcartridge::imagePath).stem());
    // The lines stand in the order of the selection, good and bad mixed, and each names its file
    // or its title.
    EXPECT_EQ(text("library-message").toStdString(),
        ("“notes.gba”: Choose a valid Game Boy Advance (.gba) game file.\n" + cartridgeTitle
            + " is in your library.\n"
              "“Gone.gba” could not be found. Check that it still exists, then choose it again.\n"
              "Other is in your library.")
            .toStdString());
}

TEST_F(LibraryScreenFixture, ASuccessfulRenameClearsAnEarlierFailure)
{
    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    const auto game = player->gameList()->games().front();
    // Run to its end by runTask, so the message can be read on the next line. The refused title
    // leaves the game as it was, and the same copy of it serves for the second try.
    runTask(player->renameGame(game, std::string(81, 'x')));
    ASSERT_EQ(text("library-message"), "Enter a game title between 1 and 80 characters.");
    runTask(player->renameGame(game, "Good Title"));
    EXPECT_EQ(player->gameList()->games().front().title, "Good Title");
    EXPECT_EQ(text("library-message"), "");
}

TEST_F(LibraryScreenFixture, AFileThatIsNotACartridgeShowsTheRefusalAndChangesNothing)
{
    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    // A copy of the list, held against the list after the refusal, so that a change to a title or
    // the order would show as well as a new game.
    const auto before = player->gameList()->games();
    const auto notACartridge = writeFile("notes.gba", std::vector<std::uint8_t>(64, 'x'));

    importThroughTheScreen(notACartridge);
    // The message of the first import still stands here, and libraryBusy() can be false before the
    // second one has begun. Waiting for that message to go tells that the second import has given
    // its answer.
    ASSERT_TRUE(waitUntil(
        [&] { return !player->libraryBusy() && !text("library-message").endsWith(" is in your library."); }));
    EXPECT_FALSE(text("library-message").isEmpty());
    EXPECT_EQ(text("library-message"), player->libraryMessage());
    auto* sign = screen->findChild<QObject*>("library-message-error");
    ASSERT_TRUE(sign);
    EXPECT_TRUE(sign->property("visible").toBool()) << "the refusal reads as an error";
    EXPECT_EQ(player->gameList()->games(), before);
    EXPECT_EQ(text("libraryCount"), "1 game on this computer");
}

// The library laid out in a shown window, at the app's window sizes, empty and with games in one row or
// several, shown and hidden: its layouts settle without looping (a loop is only warned of, which fails the
// test).
TEST_F(LibraryScreenFixture, LaysOutWithoutAPolishLoopAtTheWindowsSizes)
{
    // Titles short and long, with and without room to wrap, as the files' names give them.
    const auto games = gameFiles({ "Ruby", "WorldCartridgeSecondRegion", "tellurim-link-battle-123456",
        "A Very Long Adventure Title That Takes Two Lines", "Emerald" });
    auto* item = qobject_cast<QQuickItem*>(screen.get());
    // First hidden, as the player screen makes it under a joined game.
    item->setVisible(false);
    // No size at all, to go with the hidden state: the first layout the screen sees is an empty
    // one, and the later sizes have to recover from it.
    item->setSize({ 0, 0 });
    showWindow();
    item->setVisible(true);
    // The empty library first, so that the sizes are passed through once without cards and, after
    // the import, again with them.
    for (const auto size : { QSize(0, 0), QSize(1080, 636), QSize(480, 320), QSize(1600, 900) })
        layOutAt(size);
    importThroughTheScreen(games);
    ASSERT_TRUE(waitUntil([&] {
        return static_cast<std::size_t>(player->gameList()->count()) == games.size()
            && !player->libraryBusy();
    }));
    for (const auto size : { QSize(1080, 636), QSize(480, 320), QSize(700, 900), QSize(1600, 900) })
        layOutAt(size);
    layOutAt({ 1080, 636 });
    keepPicture(window.grabWindow(), "library-long-titles.png");
    // Every card as high as the others, whether its title takes one line or two.
    std::set<double> heights;
    // A std::function and not auto, as the lambda calls itself for the children. Cards are known
    // by object names that begin with "game-"; hidden ones are left out.
    const std::function<void(const QQuickItem*)> measure = [&](const QQuickItem* shown) {
        if (shown->objectName().startsWith("game-") && shown->isVisible())
            heights.insert(shown->height());
        for (const auto* child : shown->childItems())
            measure(child);
    };
    measure(item);
    // One height in the set means that the cards agree, and also that cards were found, as none
    // would leave the set empty.
    EXPECT_EQ(heights.size(), 1u) << ::testing::PrintToString(heights);
    // With a game running, whose way back the library offers, hidden under the game as the player screen
    // keeps it and shown again.
    runTask(player->playGameFile(games.front()));
    ASSERT_TRUE(player->loaded()) << player->libraryMessage().toStdString();
    // Hidden, shown and hidden again, at sizes down to nothing, with the card or button for the
    // running game now part of the layout.
    for (const bool visible : { false, true, false }) {
        item->setVisible(visible);
        for (const auto size : { QSize(0, 0), QSize(1080, 636), QSize(480, 320) })
            layOutAt(size);
    }
}

// While the window first lays out, the library passes through every width, its height still 0: its dialogs'
// texts wrap at each of them without a binding loop (the fixture fails on the engine's warning).
TEST_F(LibraryScreenFixture, TheDialogsFollowEveryWidthWithoutABindingLoop)
{
    showWindow();
    for (const int height : { 0, 320 }) {
        // Steps of 3 from 0 to 699 give 234 widths for each of the two heights. No frame is waited
        // for in between: the bindings follow setSize() at once, and that is where a loop would be
        // warned of.
        for (int width = 0; width <= 700; width += 3) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            resizeTo({ width, height });
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !window.grabWindow().isNull(); }));
}

// The search field lies on its row's rounded fill, with no ground or outline of its own, in the library's
// colours wherever the screen is shown (it was a box of the style's in the row, white without the app's
// palette).
TEST_F(LibraryScreenFixture, TheSearchFieldLiesOnItsRowInTheLibrarysColours)
{
    importThroughTheScreen(veskcore::testcartridge::imagePath);
    ASSERT_TRUE(waitUntil([&] { return player->gameList()->count() == 1 && !player->libraryBusy(); }));
    showWindow();
    layOutAt({ 1080, 636 });
    auto* row = screen->findChild<QQuickItem*>("librarySearchRow");
    auto* field = screen->findChild<QQuickItem*>("librarySearch");
    ASSERT_TRUE(row && field);
    const QImage picture = window.grabWindow();
    keepPicture(picture, "library-search.png");
    // The colour is turned into its #rrggbb name, so that a failed comparison prints two readable
    // colours.
    const auto colourAt = [&](QPointF scenePoint) {
        return picture.pixelColor((scenePoint * picture.devicePixelRatio()).toPoint()).name().toStdString();
    };
    // A text field's bounding rectangle is its text's, not its own.
    const auto areaOf = [](const QQuickItem* item) {
        return item->mapRectToScene({ QPointF(), item->size() });
    };
    const QRectF rowArea = areaOf(row);
    const QRectF fieldArea = areaOf(field);
    // In the row's inset, left of the magnifier.
    const auto rowFill = colourAt({ rowArea.left() + 7, rowArea.center().y() });
    // Seven units inside the row's left edge against seven outside it. Were the two alike, the row
    // would have no fill to see, and the comparisons below would not tell a bare field from a
    // boxed one.
    EXPECT_NE(rowFill, colourAt({ rowArea.left() - 7, rowArea.center().y() })) << "the row has a fill";
    struct Spot {
        const char* name;
        QPointF point;
    };
    // Three points on the field's edges, where an outline would show, and one inside it for the
    // ground. The right and bottom edges are read one unit in, as a field from 100 to 150 covers
    // the pixels 100 to 149.
    for (const Spot& spot :
        { Spot { "inside, past the placeholder", { fieldArea.right() - 20, fieldArea.center().y() } },
            Spot { "on the top edge", { fieldArea.right() - 20, fieldArea.top() } },
            Spot { "on the right edge", { fieldArea.right() - 1, fieldArea.center().y() } },
            Spot { "on the bottom edge", { fieldArea.right() - 20, fieldArea.bottom() - 1 } } })
        EXPECT_EQ(colourAt(spot.point), rowFill) << spot.name;
    // The colours are asked of the field's properties, since smoothed glyphs in the grab seldom
    // hold the pure colour.
    EXPECT_EQ(field->property("color").value<QColor>().name().toStdString(), "#ffffff");
    EXPECT_EQ(field->property("placeholderTextColor").value<QColor>().name().toStdString(), "#a0a4ad");
}

// The games change while the window is resized, the library shown or hidden as the player screen keeps it
// under a game. Every change replaces all the cards, and Qt 6.4's layouts read a replaced card at their
// next relayout (the app crashed on a resize). The cards stand in as many columns of at least 145 as the
// width holds, and nothing is logged.
TEST_F(LibraryScreenFixture, ResizingWhileGamesAreImportedAndRemovedKeepsTheCardsInColumns)
{
    const auto files = gameFiles({ "Game 1", "Game 2", "Game 3", "Game 4", "Game 5", "Game 6", "Game 7" });
    auto* item = qobject_cast<QQuickItem*>(screen.get());
    auto* games = screen->findChild<QObject*>("libraryGames");
    auto* grid = qobject_cast<QQuickItem*>(screen->findChild<QObject*>("libraryGrid"));
    ASSERT_TRUE(games && grid);
    const std::vector<QSize> sizes { { 1080, 636 }, { 480, 320 }, { 700, 900 }, { 1600, 900 } };
    // Counts on through the whole test, so that two looks in a row get different sizes and each
    // one causes a relayout.
    std::size_t resizes = 0;
    const auto resizeAgain = [&] {
        resizeTo(sizes[resizes++ % sizes.size()]);
        return !window.grabWindow().isNull();
    };
    const auto expectCardsInColumns = [&](int cards) {
        std::vector<const QQuickItem*> shown;
        // The grid may hold other children than the cards, such as what creates them, so the cards
        // are picked by name. Their order among the children is the order in which they are
        // expected to stand.
        for (const auto* child : grid->childItems())
            if (child->objectName().startsWith("game-"))
                shown.push_back(child);
        ASSERT_EQ(static_cast<int>(shown.size()), cards);
        // n columns of 145 with n - 1 gaps of 14 need 159 n - 14, so n is (width + 14) / 159
        // rounded down, and at least one. A grid 480 wide gives 494 / 159, so 3 columns, each (480
        // - 28) / 3 = 150.7 wide.
        const int columns = std::max(1, static_cast<int>((grid->width() + 14) / (145 + 14)));
        const double width = (grid->width() - 14 * (columns - 1)) / columns;
        for (std::size_t card = 0; card < shown.size(); ++card) {
            SCOPED_TRACE(
                "card " + std::to_string(card) + " of a grid " + std::to_string(grid->width()) + " wide");
            // Cards fill the rows from left to right: with 3 columns, card 4 stands in column 1 of
            // row 1, one card and one gap from the left and from the top. The gap is 14 between
            // columns and 16 between rows.
            const auto column = static_cast<int>(card) % columns;
            const auto row = static_cast<int>(card) / columns;
            EXPECT_GE(shown[card]->width(), 145);
            // A tolerance of one unit, as a layout may set items on whole units while the computed
            // width has a fraction.
            EXPECT_NEAR(shown[card]->width(), width, 1);
            EXPECT_NEAR(shown[card]->x(), column * (width + 14), 1);
            EXPECT_NEAR(shown[card]->height(), shown.front()->height(), 0.5);
            EXPECT_NEAR(shown[card]->y(), row * (shown.front()->height() + 16), 1);
        }
    };
    struct Change {
        const char* name;
        // Whether the library is visible while the change is made; it is shown again before the
        // cards are measured.
        bool shown;
        std::function<void()> make;
        // The number of cards expected once the change is done, counted over the changes before
        // it.
        int cards;
    };
    const auto importGames = [&](std::ptrdiff_t first, std::ptrdiff_t count) {
        // The returned function runs later, from the table, so it takes first and count by value;
        // they are gone when importGames returns. The files live as long as the test and are taken
        // by reference.
        return [&, first, count] {
            importThroughTheScreen(
                std::vector<std::filesystem::path>(files.begin() + first, files.begin() + first + count));
        };
    };
    const auto removeFirst = [&] { player->removeGameAt(0); };
    const auto searchFor = [&](QString text) { games->setProperty("search", text); };
    // A title no other contains, whichever games the removals left.
    const auto searchForTheLast
        = [&] { searchFor(QString::fromStdString(player->gameList()->games().back().title)); };
    // The changes build on one another: 3 and 3 make 6, two removals leave 4, the search shows 1
    // of them, clearing it brings back the 4, and the last file makes 5. Moving a row changes the
    // counts after it.
    const Change changes[] = {
        { "three imported", true, importGames(0, 3), 3 },
        { "three more imported under a game", false, importGames(3, 3), 6 },
        { "one removed", true, removeFirst, 5 },
        { "one removed under a game", false, removeFirst, 4 },
        { "searched for one", true, searchForTheLast, 1 },
        { "the search cleared under a game", false, [&] { searchFor(""); }, 4 },
        { "one more imported", true, importGames(6, 1), 5 },
    };
    showWindow();
    LoggedMessages logged;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        item->setVisible(change.shown);
        change.make();
        // Resized on every look, so that the cards change between relayouts.
        ASSERT_TRUE(waitUntil([&] {
            // The resize stands first in the condition, so it happens on each look; behind the
            // count it would be skipped for as long as the count is not reached.
            return resizeAgain() && games->property("count").toInt() == change.cards
                && !player->libraryBusy();
        }));
        // Once more through the four sizes with the change complete, still in the state it was
        // made in. For a hidden library these are the relayouts that would touch replaced cards.
        for (std::size_t size = 0; size < sizes.size(); ++size)
            ASSERT_TRUE(resizeAgain());
        item->setVisible(true);
        for (const QSize size : sizes) {
            layOutAt(size);
            expectCardsInColumns(change.cards);
        }
        // Read within the loop, so that a message is reported under the name of the change that
        // caused it.
        EXPECT_EQ(logged.take().join("\n").toStdString(), "");
    }
}

TEST(LibrarySearch, TitlesContainTheSearchTextIgnoringCaseOnly)
{
    struct SearchCase {
        const char* title;
        const char* search;
        bool visible;
    };
    // The text is neither trimmed nor stripped of accents. An empty search fits every title; a
    // single space fits the title with a space in it and not the one without; "fire " fails for
    // its last character; "POKÉ" matches "Poké" by case, while "pokemon" fails, as e is not é.
    for (const SearchCase sample : {
             SearchCase { "Pokémon Emerald", "", true },
             SearchCase { "Pokémon Emerald", "emerald", true },
             SearchCase { "Pokémon Emerald", "EMER", true },
             SearchCase { "Pokémon Emerald", "pokemon", false },
             SearchCase { "Pokémon Emerald", "POKÉ", true },
             SearchCase { "Pokémon Emerald", " ", true },
             SearchCase { "FireRed", " ", false },
             SearchCase { "FireRed", "fire ", false },
             SearchCase { "FireRed", "red", true },
         })
        EXPECT_EQ(LibraryGames::matches(QString::fromUtf8(sample.title), QString::fromUtf8(sample.search)),
            sample.visible)
            << sample.title << " / '" << sample.search << "'";
}

} // namespace
} // namespace quorhost::testing
