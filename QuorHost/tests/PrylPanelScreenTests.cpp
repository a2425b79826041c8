/*
 * Draws the touch panel in a real window and checks its pixels, its geometry and the answers it
 * gives to mouse, wheel and keys. The fixture loads a small QML scene whose handlers collect what
 * the panel selects and highlights, and the tests read those lists back. Rows are found by object
 * name among the drawn items. Layout follows a property change or resize only later, so tests wait
 * for `laidOut` before they measure or send input. Events are sent directly to the window and are
 * handled before the call returns.
 */
#include "PrylCore/GBAKeys.hpp"
#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"
#include "QuorHost/screens/PrylMeetingMenus.hpp"
#include "QuorHost/screens/PrylPanelView.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "tests/support/RunTask.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::waitUntil;

// A stand-in for the game picture under the panel: one known colour.
constexpr QRgb gamePicture = qRgb(40, 160, 80);

// The panel over a window filled with the game picture's colour; every warning of the engine fails the test.
const QByteArray panelScene = R"(
import QtQuick
import QtQuick.Window
import Quor

Window {
    width: 480
    height: 320
    visible: true
    color: "#28a050"
    PrylTouchPanel {
        objectName: "panel"
        // What the panel answered, in order.
        property var chosen: []
        property var announced: []
        onSelect: id => chosen = chosen.concat([id])
        onHighlight: text => announced = announced.concat([text])
        anchors.fill: parent
        title: "<b>MISTY</b>"
        info: ["$500"]
        compactActions: true
        options: [
            { id: "TRADE", title: "TRADE" },
            { id: "BATTLE", title: "BATTLE" },
            { id: "EXIT", title: "EXIT" },
        ]
    }
}
)";

// Each test gets its own engine, window and panel, so properties set by one test do not reach the
// next.
class PrylPanelScreen : public ::testing::Test {
protected:
    QQmlEngine engine;
    // Owns the created scene. It is declared after the engine so that it is destroyed first, while
    // the engine its items depend on still exists.
    std::unique_ptr<QQuickWindow> window;
    // Borrowed from the window, which owns it; valid only as long as the window lives.
    QQuickItem* panel = nullptr;

    void SetUp() override
    {
        // Connected before the scene is loaded, so warnings raised while loading count as failures
        // too.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        // Has to come before the component is created, so that the restriction already holds while
        // the scene loads.
        quorhost::refuseNetworkAccess(engine);
        QQmlComponent component(&engine);
        // The text comes from `panelScene`; the URL is the base against which relative names in it
        // are resolved.
        component.setData(panelScene, QUrl("qrc:/Quor/qml/PanelScene.qml"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The cast gives null if creation fails or the root is not a window, and the next line
        // then ends the test.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window);
        panel = window->findChild<QQuickItem*>("panel");
        ASSERT_TRUE(panel);
    }

    // Every item drawn under `root`, depth first; a repeater's items are visual children only.
    static std::vector<QQuickItem*> drawn(QQuickItem* root)
    {
        // Each item comes before its own descendants, so searches that stop at the first match
        // find the outermost one.
        std::vector<QQuickItem*> items;
        for (QQuickItem* child : root->childItems()) {
            items.push_back(child);
            const auto below = drawn(child);
            items.insert(items.end(), below.begin(), below.end());
        }
        return items;
    }

    QQuickItem* shown(const QString& name) const
    {
        // Visibility here includes that of the parents, so an item inside a hidden one is not
        // found. Items scrolled out of view still count, because clipping does not change their
        // visibility. The search runs anew at each call, so a test need not hold on to a row while
        // the options change.
        for (QQuickItem* item : drawn(panel))
            if (item->objectName() == name && item->isVisible())
                return item;
        return nullptr;
    }

    QQuickItem* row(const QString& id) const { return shown("pryl-choice-" + id); }
    QQuickItem* windowFrame() const { return shown("pryl-window"); }

    // The window has its size and the row is laid out in it.
    bool laidOut(const QString& id) const
    {
        // A row that does not exist yet gives false, so this can be polled while the options are
        // being replaced.
        const QQuickItem* item = row(id);
        return windowFrame()->width() > 0 && item && item->width() > 0 && item->height() > 0;
    }

    // Tests index this picture with scene coordinates, which requires one picture pixel per scene
    // unit.
    QImage screen() const { return window->grabWindow(); }

    QStringList chosen() const { return panel->property("chosen").toStringList(); }
    QStringList announced() const { return panel->property("announced").toStringList(); }

    void mouse(QEvent::Type type, QPointF at)
    {
        // On release no button is held any more, so the set of held buttons is empty while the
        // button that caused the event stays the left one.
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }

    void key(int qtKey)
    {
        // Press and release together make one full tap, so one call is one step of the cursor.
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent event(type, qtKey, Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &event);
        }
    }

    static QPoint centre(const QQuickItem& item)
    {
        return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    }
};

TEST_F(PrylPanelScreen, theWindowIsDrawnInTheGamesPaletteOverTheDimmedGame)
{
    // EXIT is the last row, so the wait covers the whole list.
    ASSERT_TRUE(waitUntil([&] { return laidOut("EXIT"); }));
    const QImage picture = screen();
    ASSERT_FALSE(picture.isNull());
    const QRectF frame
        = windowFrame()->mapRectToScene(QRectF(0, 0, windowFrame()->width(), windowFrame()->height()));
    // Compact metrics: window width min(420, 480 − 16), centred.
    EXPECT_EQ(frame.width(), 420);
    // What the window leaves free is split evenly: (480 − 420) / 2 = 30.
    EXPECT_EQ(frame.x(), 30);

    // Outside the window the game shows through, dimmed to 55 %.
    const QColor dimmed = picture.pixelColor(5, 5);
    // The scene's background is the game colour, so red should come to 40 × 0.55 = 22 and green to
    // 160 × 0.55 = 88. The tolerance of 3 absorbs rounding in the blending.
    EXPECT_NEAR(dimmed.red(), qRed(gamePicture) * 0.55, 3);
    EXPECT_NEAR(dimmed.green(), qGreen(gamePicture) * 0.55, 3);
    // The outermost border, then the white body where the content begins.
    const int middle = static_cast<int>(frame.center().y());
    EXPECT_EQ(picture.pixel(static_cast<int>(frame.x()) + 1, middle), qRgb(41, 49, 49));
    EXPECT_EQ(picture.pixel(static_cast<int>(frame.x()) + 11, middle + 40), qRgb(255, 255, 255));
    // The title bar.
    EXPECT_EQ(picture.pixel(static_cast<int>(frame.x()) + 14, static_cast<int>(frame.y()) + 12),
        qRgb(115, 106, 131));
    // Every text is plain: the markup in a name is shown as written.
    int texts = 0;
    for (const QQuickItem* item : drawn(panel)) {
        // The text class is private to Qt, so it is recognised by its name.
        if (!item->inherits("QQuickText"))
            continue;
        ++texts;
        EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
            << item->property("text").toString().toStdString();
    }
    // The title, one line of info and three answers make five. The count keeps the loop above from
    // passing because it found no text.
    EXPECT_GE(texts, 5);
}

TEST_F(PrylPanelScreen, aClickHighlightsTheRowAndChoosesItOnRelease)
{
    ASSERT_TRUE(waitUntil([&] { return laidOut("BATTLE"); }));
    const QPoint at = centre(*row("BATTLE"));
    const QPoint corner = row("BATTLE")->mapToScene(QPointF(4, 4)).toPoint();
    // White before the press, so the colour waited for below can only come from the press.
    EXPECT_EQ(screen().pixel(corner), qRgb(255, 255, 255));
    mouse(QEvent::MouseButtonPress, at);
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner) == qRgb(222, 213, 222); }))
        << "the pressed row takes the keyline colour";
    mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(chosen(), QStringList { "BATTLE" });
    // Press and release together announce the row once, and only the release chooses it.
    EXPECT_EQ(announced(), QStringList { "BATTLE" });
}

TEST_F(PrylPanelScreen, theKeyboardMapWalksTheRowsAndChooses)
{
    ASSERT_TRUE(waitUntil([&] { return laidOut("EXIT"); }));
    // The window hands key events to the item with active focus, so without this the keys would
    // not reach the panel.
    panel->forceActiveFocus();
    // The cursor starts on TRADE.
    key(Qt::Key_Down);
    key(Qt::Key_X);
    EXPECT_EQ(chosen(), QStringList { "BATTLE" });
    // One entry means that neither the starting row nor the choosing key is announced, only the
    // move to BATTLE.
    EXPECT_EQ(announced(), (QStringList { "BATTLE" }));
}

// A menu with a disabled row, as the ferry's destinations show the current region: it opens with the cursor
// on the first row that can be chosen, and the disabled row's text is plainly paler than the others'.
TEST_F(PrylPanelScreen, aDisabledRowIsPlainlyPalerAndTheCursorStartsPastIt)
{
    // Rows without an `enabled` entry count as enabled, which is why the cursor can land on johto.
    panel->setProperty("options",
        QVariantList {
            QVariantMap { { "id", "kanto" }, { "title", "KANTO · CURRENT REGION" }, { "enabled", false } },
            QVariantMap { { "id", "johto" }, { "title", "JOHTO" } },
            QVariantMap { { "id", "hoenn" }, { "title", "HOENN" } } });
    // These ids do not occur in the scene's own options, so the wait cannot be satisfied by the
    // old rows.
    ASSERT_TRUE(waitUntil([&] { return laidOut("kanto") && laidOut("hoenn"); }));
    EXPECT_TRUE(row("johto")->property("lit").toBool());
    EXPECT_FALSE(row("kanto")->property("lit").toBool());
    const QImage picture = screen();
    quorhost::testing::keepPicture(picture, "menu-disabled-row.png");
    // The darkest grey in the row: its text.
    const auto textGrey = [&](const QString& id) {
        const QRectF box = row(id)->mapRectToScene(QRectF(0, 0, row(id)->width(), row(id)->height()));
        // Starts at white and keeps the lowest grey found, so a higher result means paler text. If
        // the enabled row's text measures 50, the disabled one has to measure at least 110.
        int darkest = 255;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()) + 32; x < int(box.right()); ++x)
                darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        return darkest;
    };
    EXPECT_GE(textGrey("kanto"), textGrey("hoenn") + 60)
        << "disabled " << textGrey("kanto") << ", enabled " << textGrey("hoenn");
}

// A list longer than its window, walked down with the keys, as the exchange's picker lists a party and its
// items under its line: each row the cursor reaches shows whole, and so does the row at the top under the
// title, until the list's end leaves no whole row to start on; in windows whose list holds no whole number
// of rows.
TEST_F(PrylPanelScreen, aListWalkedDownScrollsByWholeRows)
{
    QVariantList options;
    for (int index = 0; index < 14; ++index)
        options.append(QVariantMap { { "id", QString("row%1").arg(index) },
            { "title", QString("BULBASAUR \u00B7 Lv. %1").arg(index) } });
    panel->setProperty("compactActions", false);
    panel->setProperty("info", QStringList { "Choose Pok\u00E9mon, items or TMs to give." });
    panel->setProperty("options", options);
    panel->forceActiveFocus();
    const auto sceneRect = [](const QQuickItem& item) {
        return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    };
    // The heights differ by amounts that leave a partial row at the bottom, where scrolling by
    // anything but whole rows would show.
    for (const int height : { 160, 173, 187 }) {
        SCOPED_TRACE(height);
        window->resize(QSize(240, height));
        // Both conditions are needed: the rows exist from the previous height, so only the panel's
        // size shows that the resize has arrived.
        ASSERT_TRUE(waitUntil([&] { return panel->size() == QSizeF(240, height) && laidOut("row13"); }));
        QQuickItem* list = nullptr;
        for (QQuickItem* item : drawn(panel))
            if (item->inherits("QQuickFlickable"))
                list = item;
        ASSERT_TRUE(list);
        // Thirteen Ups bring the cursor from row13, where the previous height left it, back to
        // row0. Up must stay put at the top: if it wrapped, thirteen Ups starting on row0 would
        // end on row1, and the first Down would light row2 instead of row1.
        for (int index = 1; index < 14; ++index)
            key(Qt::Key_Up);
        bool scrolled = false;
        for (int index = 1; index < 14; ++index) {
            SCOPED_TRACE(index);
            key(Qt::Key_Down);
            const QString id = QString("row%1").arg(index);
            ASSERT_TRUE(waitUntil([&] { return row(id)->property("lit").toBool(); }));
            const QRectF view = sceneRect(*list);
            // Half a unit of slack is allowed above and below, since scroll positions can be
            // fractional.
            EXPECT_TRUE(view.adjusted(0, -0.5, 0, 0.5).contains(sceneRect(*row(id))))
                << "the cursor's row is cut";
            // The furthest the list can scroll: with 420 of content in a view of 100 it is 320. At
            // that position the top row may be cut, because the list cannot move on to a whole
            // one, so the check below is skipped.
            const double end = list->property("contentHeight").toDouble() - list->height();
            scrolled = scrolled || list->property("contentY").toDouble() > 0;
            if (list->property("contentY").toDouble() >= end - 0.5)
                continue;
            for (int other = 0; other < 14; ++other) {
                // A row is cut when it starts above the view's top and ends below it. With the top
                // at 40, a row from 30 to 50 fails, while one from 20 to 40 is completely hidden
                // and passes.
                const QRectF shown = sceneRect(*row(QString("row%1").arg(other)));
                EXPECT_FALSE(shown.top() < view.top() - 0.5 && shown.bottom() > view.top() + 0.5)
                    << "row " << other << " is cut under the title";
            }
        }
        // In a list that never moved, the top row would be whole anyway and the checks above would
        // prove nothing.
        EXPECT_TRUE(scrolled) << "the list never scrolled: it shows no fault";
        quorhost::testing::keepPicture(screen(), QString("menu-scrolled-list-%1.png").arg(height));
    }
}

// A trade request in the smallest game picture the app draws (1×, 240 × 160) takes the tight form: who asks,
// what is given and received, and the answers show together; a further line that does not fit scrolls with
// the wheel above the answers, which stay; the keys walk the answers.
TEST_F(PrylPanelScreen, aRequestInTheSmallestPictureShowsWhatIsTradedWithItsAnswers)
{
    window->resize(240, 160);
    // The first three lines have to be visible together with the answers; the fourth may need
    // scrolling.
    const QStringList lines { "MISTY wants to trade.", "You give: PIKACHU  Level 10",
        "You receive: BULBASAUR  Level 8", "This request uses the saved Pok\u00E9mon shown here." };
    panel->setProperty("title", "TRADE REQUEST");
    panel->setProperty("info", lines);
    panel->setProperty("compactActions", false);
    panel->setProperty("options",
        QVariantList { QVariantMap { { "id", "accept" }, { "title", "ACCEPT TRADE" } },
            QVariantMap { { "id", "decline" }, { "title", "DECLINE" } },
            QVariantMap { { "id", "exit" }, { "title", "EXIT" } } });
    // Pinned answers are kept out of the scrolling list, which the intersection check below relies
    // on.
    panel->setProperty("pinnedActionIDs", QStringList { "accept", "decline", "exit" });
    // The old frame can be taller than the new window, so the wait also asks for a frame that fits
    // into 160.
    ASSERT_TRUE(waitUntil([&] { return laidOut("exit") && windowFrame()->height() <= 160; }));
    QQuickItem* list = nullptr;
    for (QQuickItem* item : drawn(panel))
        if (item->inherits("QQuickFlickable"))
            list = item;
    ASSERT_TRUE(list);
    const auto sceneRect = [](const QQuickItem& item) {
        return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    };
    const auto inView = [&](const QQuickItem& item) { return sceneRect(*list).contains(sceneRect(item)); };
    const auto inWindow
        = [&](const QQuickItem& item) { return QRectF(QPointF(), window->size()).contains(sceneRect(item)); };
    // Null until the panel has taken over the new lines. `shown` treats that as not yet shown, so
    // both can be used inside a wait.
    const auto line = [&](const QString& text) -> const QQuickItem* {
        for (const QQuickItem* item : drawn(panel))
            if (item->inherits("QQuickText") && item->property("text").toString() == text
                && item->isVisible())
                return item;
        return nullptr;
    };
    const auto shown = [&](int first, int last) {
        for (int index = first; index <= last; ++index)
            if (!line(lines[index]) || !inView(*line(lines[index])))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return shown(0, 2); }))
        << "the request does not show who asks and what is traded";
    for (const auto* id : { "accept", "decline", "exit" }) {
        EXPECT_TRUE(inWindow(*row(id))) << id;
        EXPECT_FALSE(sceneRect(*list).intersects(sceneRect(*row(id)))) << id << " scrolls with the lines";
    }
    quorhost::testing::keepPicture(screen(), "trade-request-smallest.png");

    // The wheel scrolls on to the last line, the answers staying where they are.
    const double acceptAt = sceneRect(*row("accept")).y();
    const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    // Stops as soon as the last line is whole in view, or after 20 notches, so a list that does
    // not scroll fails instead of looping forever. A delta of −120 is one notch downwards.
    for (int turn = 0; turn < 20 && !inView(*line(lines[3])); ++turn) {
        QWheelEvent wheel(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &wheel);
        // The list can go on gliding after the event, and measuring it before it rests would give
        // a passing position.
        waitUntil([&] { return !list->property("moving").toBool(); });
    }
    EXPECT_TRUE(inView(*line(lines[3]))) << "the wheel does not bring the last line";
    EXPECT_EQ(sceneRect(*row("accept")).y(), acceptAt);
    quorhost::testing::keepPicture(screen(), "trade-request-smallest-scrolled.png");

    // A gamepad's Down (handed on as the menu layer hands it) walks the cursor over the answers.
    for (int press = 0; press < 3 && !row("decline")->property("lit").toBool(); ++press) {
        QVariant used;
        // An untyped QML function takes and returns `QVariant`, hence the wrapping. If the call
        // fails, `used` stays empty and reads as false, so the assertion below catches that as
        // well.
        QMetaObject::invokeMethod(panel, "pressHandheldKeys", Q_RETURN_ARG(QVariant, used),
            Q_ARG(QVariant, QVariant(int(prylcore::GBAKeys::down.rawValue))));
        ASSERT_TRUE(used.toBool());
    }
    EXPECT_TRUE(row("decline")->property("lit").toBool());
    EXPECT_TRUE(inWindow(*row("decline")));
    quorhost::testing::keepPicture(screen(), "trade-request-smallest-decline.png");
}

// The menus over the game in the game pictures of the app's windows, 1080 × 680, 620 × 400 and the smallest
// it allows: each shows its title, every line (scrolling below the title when there is no room for all) and
// every answer whole, no text smaller than the tight form's type, and the meeting menu's answers unshrunk in
// one column; the keys walk the answers as they are drawn, Down from the first to the second as in every
// window, and choose the one lit.
TEST_F(PrylPanelScreen, everyMenuShowsItsTitleLinesAndAnswersInTheSmallWindows)
{
    using quorhost::PlayerLayoutGeometry;
    using quorhost::PrylPanelContent;
    // Works on its own copy and pins every option, as a menu whose answers must all stay visible.
    const auto pinnedAll = [](PrylPanelContent content) {
        for (const auto& option : content.options)
            content.pinnedActionIDs.insert(option.id);
        return content;
    };
    const auto rowsOf = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
        std::vector<quorhost::PrylTouchOption> options;
        for (const auto& [id, title] : rows)
            options.push_back({ id, QString::fromUtf8(title), true, std::nullopt });
        return options;
    };
    struct Menu {
        const char* name;
        PrylPanelContent content;
    };
    // The request and the card are written out with five and six lines, which puts pressure on the
    // smaller pictures. The other two come from the menu builders; the meeting menu is compact
    // with five answers, and the completion menu has a single one.
    const std::vector<Menu> menus {
        { "meeting", quorhost::PrylMeetingMenus::interaction("MISTY", { "MISTY", "\u20BD: 0" }, true) },
        { "request",
            pinnedAll({ "TRADE REQUEST",
                { "MISTY wants to trade.", "You give: PIKACHU  Level 10", "You receive: BULBASAUR  Level 8",
                    "MISTY left. If you accept, the trade reaches MISTY when they return.",
                    "This request uses the saved Pok\u00E9mon shown here." },
                rowsOf({ { "accept", "ACCEPT TRADE" }, { "decline", "DECLINE" }, { "exit", "EXIT" } }), false,
                QString("request"), {} }) },
        { "card",
            pinnedAll({ "YOUR POK\u00C9MON",
                { "PIKACHU  Level 10", "LV10  HARDY NATURE", "HOLDS NOTHING", "MOVES: THUNDERSHOCK, GROWL",
                    "HP 30  ATTACK 17  DEFENSE 14", "SP. ATK 18  SP. DEF 16  SPEED 25" },
                rowsOf({ { "confirm-own", "TRADE THIS ONE" }, { "back", "BACK" }, { "exit", "EXIT" } }),
                false, QString("card"), {} }) },
        { "complete", quorhost::PrylMeetingMenus::tradeResult("Trade complete.") },
    };
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    // Asks the app's own layout for the game picture within a given screen, so the tested sizes
    // follow any change in that geometry.
    const auto pictureOf = [](QSizeF screen) {
        return PlayerLayoutGeometry::landscape(screen.width(), screen.height(), 1, true)["core"]
            .toRectF()
            .size()
            .toSize();
    };
    const auto sceneRect = [](const QQuickItem& item) {
        return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    };
    // The game bar takes its height from the window first, so a window of 1080 × 680 is laid out
    // as a screen of 680 minus the bar.
    for (const QSize size : { pictureOf(QSizeF(1080, 680 - PlayerLayoutGeometry::gameBarHeight)),
             pictureOf(QSizeF(620, 400 - PlayerLayoutGeometry::gameBarHeight)), pictureOf(smallest) }) {
        for (const auto& menu : menus) {
            SCOPED_TRACE(QStringLiteral("%1 at %2 x %3")
                             .arg(menu.name)
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            const auto& content = menu.content;
            window->resize(size);
            // The scene keeps adding to this list, so without emptying it the last check of each
            // menu would also see the answers of earlier ones.
            panel->setProperty("chosen", QVariantList {});
            panel->setProperty("title", content.title);
            panel->setProperty("info", content.info);
            panel->setProperty("compactActions", content.compactActions);
            panel->setProperty("options", quorhost::panelOptionMaps(content));
            panel->setProperty("pinnedActionIDs", quorhost::panelPinnedActionIDs(content));
            panel->setProperty("contentID", content.contentID.value_or(QString()));
            QQuickItem* list = nullptr;
            for (QQuickItem* item : drawn(panel))
                if (item->inherits("QQuickFlickable"))
                    list = item;
            ASSERT_TRUE(list);
            // The item to search under matters: the meeting menu has MISTY both as its title and
            // as its first line, so lines are looked for in the list alone.
            const auto text = [&](const QString& words, QQuickItem* under) -> QQuickItem* {
                for (QQuickItem* item : drawn(under))
                    if (item->inherits("QQuickText") && item->isVisible() && item->property("text") == words)
                        return item;
                return nullptr;
            };
            const QString last = content.options.back().id;
            // The last answer does not identify the menu, since both the request and the card end
            // with `exit`. The wait therefore also asks for this menu's title and last line, and
            // for a frame that fits the new size.
            ASSERT_TRUE(waitUntil([&] {
                return panel->size() == QSizeF(size) && laidOut(last) && text(content.info.back(), list)
                    && text(content.title, panel) && windowFrame()->height() <= size.height();
            }));
            const QRectF shownArea = sceneRect(*windowFrame());
            // Text can be cut in three ways: shortened with an ellipsis, painted taller than its
            // item, or painted wider. Half a unit is left for rounding.
            const auto whole = [&](const QQuickItem& item) {
                return !item.property("truncated").toBool()
                    && item.property("paintedHeight").toDouble() <= item.height() + 0.5
                    && item.property("paintedWidth").toDouble() <= item.width() + 0.5;
            };
            quorhost::testing::keepPicture(screen(),
                QStringLiteral("menu-%1-%2x%3.png").arg(menu.name).arg(size.width()).arg(size.height()));

            // The size a text is drawn at, after any shrinking to fit.
            const auto drawnPixels = [](const QQuickItem& item) {
                return item.property("fontInfo").toMap().value("pixelSize").toInt();
            };
            for (const QQuickItem* item : drawn(panel))
                if (item->inherits("QQuickText") && item->isVisible())
                    EXPECT_GE(drawnPixels(*item), quorhost::PrylPanelView::smallestPixels)
                        << "too small to read: " << item->property("text").toString().toStdString();
            const QQuickItem* title = text(content.title, panel);
            ASSERT_TRUE(title);
            EXPECT_TRUE(whole(*title)) << "the title is cut";
            for (const QString& line : content.info) {
                QQuickItem* shown = text(line, list);
                ASSERT_TRUE(shown) << line.toStdString();
                EXPECT_TRUE(whole(*shown)) << "cut: " << line.toStdString();
                // Scrolled to, the line shows whole below the title, which stays.
                const double top = shown->mapToItem(list->childItems().front(), QPointF()).y();
                // `top` is measured in the list's content item, the same coordinates as
                // `contentY`. With 200 of content in a view of 80, a line at 150 is clamped to 120
                // and so appears 30 below the top. The inner maximum keeps the upper bound from
                // falling below zero when everything fits.
                list->setProperty("contentY",
                    std::clamp(top, 0.0,
                        std::max(list->property("contentHeight").toDouble() - list->height(), 0.0)));
                EXPECT_TRUE(sceneRect(*list).adjusted(0, -0.5, 0, 0.5).contains(sceneRect(*shown)))
                    << "never shows: " << line.toStdString();
                // Checked after each scroll, because a title that moves with the lines would only
                // leave at some positions.
                EXPECT_TRUE(shownArea.contains(sceneRect(*title))) << "the title scrolled away";
            }
            // The answers are measured from the position in which the menu opens, not from where
            // the last line left the list.
            list->setProperty("contentY", 0);
            // Lines beyond the view are signalled.
            const QQuickItem* indicator = nullptr;
            // Searched by name without asking for visibility, because the indicator may still be
            // hidden or fading in at this point.
            for (const QQuickItem* item : drawn(panel))
                if (item->objectName() == "pryl-scroll-indicator")
                    indicator = item;
            ASSERT_TRUE(indicator);
            if (list->property("contentHeight").toDouble() > list->height())
                EXPECT_TRUE(waitUntil([&] { return indicator->opacity() > 0.5; })) << "no sign of more lines";
            std::vector<QString> ids;
            for (const auto& option : content.options) {
                ids.push_back(option.id);
                const QQuickItem* answer = row(option.id);
                ASSERT_TRUE(answer) << option.id.toStdString();
                EXPECT_TRUE(shownArea.contains(sceneRect(*answer))) << "hidden: " << option.id.toStdString();
                // An answer may lie in the list or outside it, but not across its edge. Pinned
                // answers pass by lying outside.
                EXPECT_TRUE(sceneRect(*list).contains(sceneRect(*answer))
                    || !sceneRect(*list).intersects(sceneRect(*answer)))
                    << "half scrolled away: " << option.id.toStdString();
                const QQuickItem* caption = text(option.title, panel);
                ASSERT_TRUE(caption) << option.id.toStdString();
                EXPECT_TRUE(whole(*caption)) << "cut: " << option.title.toStdString();
                if (content.compactActions) {
                    // `font` holds the requested size and `fontInfo` the one really used, so they
                    // are equal only if the caption was not shrunk.
                    EXPECT_EQ(drawnPixels(*caption), caption->property("font").value<QFont>().pixelSize())
                        << "shrunk to its cell: " << option.title.toStdString();
                    // Equal left edges with the first answer mean a single column.
                    EXPECT_EQ(sceneRect(*answer).left(), sceneRect(*row(ids.front())).left())
                        << "not in one column: " << option.id.toStdString();
                }
            }

            // The keys: Right walks every answer in order, Down and Up move to the answer drawn below and
            // above, and X chooses the one lit.
            panel->forceActiveFocus();
            // Gives the first lit row in the menu's order, or an empty id when none is lit.
            const auto lit = [&]() -> QString {
                for (const auto& id : ids)
                    if (row(id)->property("lit").toBool())
                        return id;
                return {};
            };
            // The cursor has to return to the first answer after the options were replaced; the
            // steps below count from there.
            ASSERT_TRUE(waitUntil([&] { return lit() == ids.front(); }));
            // With five answers this is four steps to the right, then four back to the left. The
            // light is read directly after each key, so it has to move within the handling of the
            // event.
            for (std::size_t index = 1; index < ids.size(); ++index) {
                key(Qt::Key_Right);
                EXPECT_EQ(lit(), ids[index]);
            }
            for (std::size_t index = 1; index < ids.size(); ++index)
                key(Qt::Key_Left);
            ASSERT_EQ(lit(), ids.front());
            // The completion menu has one answer, so there is nothing below to move to and X takes
            // that one.
            if (ids.size() > 1) {
                key(Qt::Key_Down);
                EXPECT_EQ(lit(), ids[1]) << "Down from the first answer";
                const QRectF first = sceneRect(*row(ids.front()));
                const QRectF below = sceneRect(*row(lit()));
                // Being next in order is not enough: the second answer has to start at or under
                // the first one's bottom edge. Its left edge must also lie before the first one's
                // right edge, which rules out a row off to the side.
                EXPECT_GE(below.top(), first.bottom() - 0.5) << "Down lit " << lit().toStdString();
                EXPECT_LT(below.left(), first.right()) << "Down lit " << lit().toStdString();
                key(Qt::Key_Up);
                EXPECT_EQ(lit(), ids.front());
                // Leaves the second answer lit, so that X has to choose the lit row and cannot
                // pass by taking the first.
                key(Qt::Key_Down);
            }
            const QString chosenRow = lit();
            key(Qt::Key_X);
            EXPECT_EQ(chosen(), QStringList { chosenRow });
        }
    }
}

} // namespace
