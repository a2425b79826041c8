#include "PrylCore/GBAKeys.hpp"
#include "QuorHost/app/NetworkRefusal.hpp"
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

class PrylPanelScreen : public ::testing::Test {
protected:
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* panel = nullptr;

    void SetUp() override
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        quorhost::refuseNetworkAccess(engine);
        QQmlComponent component(&engine);
        component.setData(panelScene, QUrl("qrc:/Quor/qml/PanelScene.qml"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window);
        panel = window->findChild<QQuickItem*>("panel");
        ASSERT_TRUE(panel);
    }

    // Every item drawn under `root`, depth first; a repeater's items are visual children only.
    static std::vector<QQuickItem*> drawn(QQuickItem* root)
    {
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
        const QQuickItem* item = row(id);
        return windowFrame()->width() > 0 && item && item->width() > 0 && item->height() > 0;
    }

    QImage screen() const { return window->grabWindow(); }

    QStringList chosen() const { return panel->property("chosen").toStringList(); }
    QStringList announced() const { return panel->property("announced").toStringList(); }

    void mouse(QEvent::Type type, QPointF at)
    {
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }

    void key(int qtKey)
    {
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
    ASSERT_TRUE(waitUntil([&] { return laidOut("EXIT"); }));
    const QImage picture = screen();
    ASSERT_FALSE(picture.isNull());
    const QRectF frame
        = windowFrame()->mapRectToScene(QRectF(0, 0, windowFrame()->width(), windowFrame()->height()));
    // Compact metrics: window width min(420, 480 − 16), centred.
    EXPECT_EQ(frame.width(), 420);
    EXPECT_EQ(frame.x(), 30);

    // Outside the window the game shows through, dimmed to 55 %.
    const QColor dimmed = picture.pixelColor(5, 5);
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
        if (!item->inherits("QQuickText"))
            continue;
        ++texts;
        EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
            << item->property("text").toString().toStdString();
    }
    EXPECT_GE(texts, 5);
}

TEST_F(PrylPanelScreen, aClickHighlightsTheRowAndChoosesItOnRelease)
{
    ASSERT_TRUE(waitUntil([&] { return laidOut("BATTLE"); }));
    const QPoint at = centre(*row("BATTLE"));
    const QPoint corner = row("BATTLE")->mapToScene(QPointF(4, 4)).toPoint();
    EXPECT_EQ(screen().pixel(corner), qRgb(255, 255, 255));
    mouse(QEvent::MouseButtonPress, at);
    ASSERT_TRUE(waitUntil([&] { return screen().pixel(corner) == qRgb(222, 213, 222); }))
        << "the pressed row takes the keyline colour";
    mouse(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(chosen(), QStringList { "BATTLE" });
    EXPECT_EQ(announced(), QStringList { "BATTLE" });
}

TEST_F(PrylPanelScreen, theKeyboardMapWalksTheRowsAndChooses)
{
    ASSERT_TRUE(waitUntil([&] { return laidOut("EXIT"); }));
    panel->forceActiveFocus();
    // The cursor starts on TRADE.
    key(Qt::Key_Down);
    key(Qt::Key_X);
    EXPECT_EQ(chosen(), QStringList { "BATTLE" });
    EXPECT_EQ(announced(), (QStringList { "BATTLE" }));
}

// A menu with a disabled row, as the ferry's destinations show the current region: it opens with the cursor
// on the first row that can be chosen, and the disabled row's text is plainly paler than the others'.
TEST_F(PrylPanelScreen, aDisabledRowIsPlainlyPalerAndTheCursorStartsPastIt)
{
    panel->setProperty("options",
        QVariantList {
            QVariantMap { { "id", "kanto" }, { "title", "KANTO · CURRENT REGION" }, { "enabled", false } },
            QVariantMap { { "id", "johto" }, { "title", "JOHTO" } },
            QVariantMap { { "id", "hoenn" }, { "title", "HOENN" } } });
    ASSERT_TRUE(waitUntil([&] { return laidOut("kanto") && laidOut("hoenn"); }));
    EXPECT_TRUE(row("johto")->property("lit").toBool());
    EXPECT_FALSE(row("kanto")->property("lit").toBool());
    const QImage picture = screen();
    quorhost::testing::keepPicture(picture, "menu-disabled-row.png");
    // The darkest grey in the row: its text.
    const auto textGrey = [&](const QString& id) {
        const QRectF box = row(id)->mapRectToScene(QRectF(0, 0, row(id)->width(), row(id)->height()));
        int darkest = 255;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(box.left()) + 32; x < int(box.right()); ++x)
                darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        return darkest;
    };
    EXPECT_GE(textGrey("kanto"), textGrey("hoenn") + 60)
        << "disabled " << textGrey("kanto") << ", enabled " << textGrey("hoenn");
}

// A trade request in the smallest game picture the app draws (1×, 240 × 160) takes the tight form: who asks,
// what is given and received, and the answers show together; a further line that does not fit scrolls with
// the wheel above the answers, which stay; the keys walk the answers.
TEST_F(PrylPanelScreen, aRequestInTheSmallestPictureShowsWhatIsTradedWithItsAnswers)
{
    window->resize(240, 160);
    const QStringList lines { "MISTY wants to trade.", "You give: PIKACHU  Level 10",
        "You receive: BULBASAUR  Level 8", "This request uses the saved Pok\u00E9mon shown here." };
    panel->setProperty("title", "TRADE REQUEST");
    panel->setProperty("info", lines);
    panel->setProperty("compactActions", false);
    panel->setProperty("options",
        QVariantList { QVariantMap { { "id", "accept" }, { "title", "ACCEPT TRADE" } },
            QVariantMap { { "id", "decline" }, { "title", "DECLINE" } },
            QVariantMap { { "id", "exit" }, { "title", "EXIT" } } });
    panel->setProperty("pinnedActionIDs", QStringList { "accept", "decline", "exit" });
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
    for (int turn = 0; turn < 20 && !inView(*line(lines[3])); ++turn) {
        QWheelEvent wheel(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &wheel);
        waitUntil([&] { return !list->property("moving").toBool(); });
    }
    EXPECT_TRUE(inView(*line(lines[3]))) << "the wheel does not bring the last line";
    EXPECT_EQ(sceneRect(*row("accept")).y(), acceptAt);
    quorhost::testing::keepPicture(screen(), "trade-request-smallest-scrolled.png");

    // A gamepad's Down (handed on as the menu layer hands it) walks the cursor over the answers.
    for (int press = 0; press < 3 && !row("decline")->property("lit").toBool(); ++press) {
        QVariant used;
        QMetaObject::invokeMethod(panel, "pressHandheldKeys", Q_RETURN_ARG(QVariant, used),
            Q_ARG(QVariant, QVariant(int(prylcore::GBAKeys::down.rawValue))));
        ASSERT_TRUE(used.toBool());
    }
    EXPECT_TRUE(row("decline")->property("lit").toBool());
    EXPECT_TRUE(inWindow(*row("decline")));
    quorhost::testing::keepPicture(screen(), "trade-request-smallest-decline.png");
}

} // namespace
