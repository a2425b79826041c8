#include "QuorHost/app/NetworkRefusal.hpp"
#include "tests/support/RunTask.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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

    QQuickItem* row(const QString& id) const
    {
        for (auto* item : panel->findChildren<QQuickItem*>("pryl-choice-" + id))
            if (item->isVisible())
                return item;
        return nullptr;
    }

    QQuickItem* windowFrame() const { return panel->findChild<QQuickItem*>("pryl-window"); }

    QImage screen() const { return window->grabWindow(); }

    static QPoint centre(const QQuickItem& item)
    {
        return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    }
};

TEST_F(PrylPanelScreen, theWindowIsDrawnInTheGamesPaletteOverTheDimmedGame)
{
    ASSERT_TRUE(
        waitUntil([&] { return windowFrame()->width() > 0 && row("EXIT") && row("EXIT")->height() > 0; }));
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
    for (const QQuickItem* item : panel->findChildren<QQuickItem*>()) {
        if (QString(item->metaObject()->className()) != "QQuickText")
            continue;
        ++texts;
        EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
            << item->property("text").toString().toStdString();
    }
    EXPECT_GE(texts, 5);
}

TEST_F(PrylPanelScreen, aClickHighlightsTheRowAndChoosesItOnRelease)
{
    ASSERT_TRUE(waitUntil([&] { return row("BATTLE") && row("BATTLE")->height() > 0; }));
    QSignalSpy selections(panel, SIGNAL(select(QString)));
    QSignalSpy highlights(panel, SIGNAL(highlight(QString)));
    QQuickItem* battle = row("BATTLE");
    const QPoint at = centre(*battle);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
    QImage pressed;
    ASSERT_TRUE(waitUntil([&] {
        pressed = screen();
        return pressed.pixel(static_cast<int>(battle->mapToScene(QPointF(4, 4)).x()),
                   static_cast<int>(battle->mapToScene(QPointF(4, 4)).y()))
            == qRgb(222, 213, 222);
    })) << "the pressed row takes the keyline colour";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at);
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.at(0).at(0).toString(), "BATTLE");
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights.at(0).at(0).toString(), "BATTLE");
}

TEST_F(PrylPanelScreen, theKeyboardMapWalksTheRowsAndChooses)
{
    ASSERT_TRUE(waitUntil([&] { return row("EXIT") && row("EXIT")->height() > 0; }));
    QSignalSpy selections(panel, SIGNAL(select(QString)));
    window->requestActivate();
    panel->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_X);
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections.at(0).at(0).toString(), "BATTLE");
}

} // namespace
