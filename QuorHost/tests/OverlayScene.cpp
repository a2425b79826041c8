/*
 * Loads a QML overlay into a window and gives tests the means to look at it and press it.
 * loadOverlay fills the engine, window and overlay members that the lookups and the input read, so
 * it has to run first. Lookups go through drawn, which walks the item tree afresh at every call,
 * so they follow a menu that lays itself out again. Input goes straight to the window or the
 * overlay, and walkInSight joins both halves by pressing a key and then checking what shows.
 */
#include "QuorHost/tests/OverlayScene.hpp"

#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"
#include "QuorHost/tests/FocusMarkPicture.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QWheelEvent>

#include <algorithm>

#include <gtest/gtest.h>

namespace quorhost::testing {

namespace {

using testsupport::waitUntil;

// The fill #28a050 is the header's gamePicture colour, 40, 160, 80 in decimal; change the two
// together. The scene passes its required property on to the overlay.
const QByteArray tradeOverlayScene = R"(
import QtQuick
import QtQuick.Window
import Quor
import "../trading/qml"

Window {
    id: scene
    required property PrylTradeOverlayView trade
    width: 480
    height: 640
    visible: true
    color: "#28a050"
    QuorTradeOverlay {
        anchors.fill: parent
        trade: scene.trade
    }
}
)";

} // namespace

// A failed ASSERT returns from this function only, leaving window or overlay null. The lookups use
// both without a check, so a test has to stop there itself.
void OverlayScene::loadOverlay(
    const QByteArray& scene, const QUrl& url, const char* property, QObject* view, const QString& overlayName)
{
    // Connected before the component is made, so warnings raised while the scene loads count too.
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    refuseNetworkAccess(engine);
    QQmlComponent component(&engine);
    component.setData(scene, url);
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // A required property must have its value at creation; setting it afterwards would be too
    // late. The window outlives the local component and is destroyed before the engine, which is
    // declared ahead of it.
    window.reset(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({ { property, QVariant::fromValue(view) } })));
    ASSERT_TRUE(window);
    overlay = window->findChild<QQuickItem*>(overlayName);
    ASSERT_TRUE(overlay);
}

// A parent comes before its children and the root is left out: a root holding A (with child B) and
// C gives A, B, C. Invisible items are included, so callers filter for themselves.
std::vector<QQuickItem*> OverlayScene::drawn(QQuickItem* root)
{
    std::vector<QQuickItem*> items;
    for (QQuickItem* child : root->childItems()) {
        items.push_back(child);
        const auto below = drawn(child);
        items.insert(items.end(), below.begin(), below.end());
    }
    return items;
}

// A zero width marks a row that is not laid out yet. Such a row counts as missing, which lets
// showInWindowOf wait for it.
QQuickItem* OverlayScene::row(const QString& id) const
{
    for (QQuickItem* item : drawn(overlay))
        if (item->objectName() == "pryl-choice-" + id && item->isVisible() && item->width() > 0)
            return item;
    return nullptr;
}

bool OverlayScene::shows(const QString& id, const QString& title) const
{
    const QQuickItem* item = row(id);
    return item && item->property("row").toMap().value("title").toString() == title;
}

// Two separate lines with the same words also give one entry, so the list cannot tell how often a
// text is drawn.
QStringList OverlayScene::texts() const
{
    QStringList list;
    for (const QQuickItem* item : drawn(overlay))
        if (item->inherits("QQuickText") && item->isVisible()
            && !list.contains(item->property("text").toString()))
            list.append(item->property("text").toString());
    return list;
}

void OverlayScene::expectPlainText() const
{
    // Hidden texts are checked as well, since they may be shown later. The type is matched by its
    // class name because QQuickText has no public header.
    for (const QQuickItem* item : drawn(overlay))
        if (item->inherits("QQuickText"))
            EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
                << item->property("text").toString().toStdString();
}

QQuickItem* OverlayScene::text(const QString& words) const
{
    // The last match: a line's shadow copy, a point down and right, is drawn before it.
    QQuickItem* found = nullptr;
    for (QQuickItem* item : drawn(overlay))
        if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == words)
            found = item;
    return found;
}

bool inSightIn(const QQuickWindow& window, const QQuickItem& item)
{
    const auto sceneRect = [](const QQuickItem& shown) {
        return shown.mapRectToScene(QRectF(0, 0, shown.width(), shown.height()));
    };
    // Of a text, the lines it paints (vertically centred, as the menus draw them); half a point either way:
    // layouts place items at fractional positions.
    const double painted = item.inherits("QQuickText")
        ? std::min(item.property("paintedHeight").toDouble(), item.height())
        : item.height();
    // A text item 40 high that paints 20 loses 10.5 at the top and at the bottom, leaving the
    // middle 19 to be in sight. The cap at the item's height keeps the area from growing when the
    // text paints more than that.
    const QRectF area = sceneRect(item).adjusted(
        0.5, (item.height() - painted) / 2 + 0.5, -0.5, -(item.height() - painted) / 2 - 0.5);
    if (!QRectF(QPointF(), window.size()).contains(area))
        return false;
    // Every ancestor is tried, as an outer clip can hide what an inner one lets through.
    for (const QQuickItem* under = item.parentItem(); under; under = under->parentItem())
        if (under->clip() && !sceneRect(*under).contains(area))
            return false;
    return true;
}

bool showsFocusMarkItem(const QImage& picture, const QQuickItem* mark)
{
    // The mark's rectangle is widened to whole pixels, so a fractional position loses none of its
    // edge.
    return mark && mark->isVisible()
        && showsFocusMark(
            picture, mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height())).toAlignedRect());
}

bool OverlayScene::inSight(const QQuickItem& item) const
{
    return inSightIn(*window, item);
}

QString OverlayScene::litRow() const
{
    for (const QQuickItem* item : drawn(overlay))
        if (item->objectName().startsWith("pryl-choice-") && item->isVisible()
            && item->property("lit").toBool())
            return item->objectName().sliced(QStringLiteral("pryl-choice-").size());
    return {};
}

// Pinned rows are passed over, and so is a row with no flickable above it.
QString OverlayScene::rowCutAtTop() const
{
    for (const QQuickItem* item : drawn(overlay)) {
        if (!item->objectName().startsWith("pryl-choice-") || !item->isVisible()
            || item->property("row").toMap().value("pinned").toBool())
            continue;
        // The list that scrolls the row: the flickable whose content item holds the row's content.
        const QQuickItem* list = item->parentItem();
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        if (!list)
            continue;
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // With the view's top at 100, a row from 90 to 130 is cut, while one from 60 to 100 has
        // scrolled out whole and is not. The half point forgives fractional layout.
        if (shown.top() < view.top() - 0.5 && shown.bottom() > view.top() + 0.5)
            return item->objectName().sliced(QStringLiteral("pryl-choice-").size());
    }
    return {};
}

QSize OverlayScene::showInWindowOf(QSizeF screen, const QString& id)
{
    const QSize shown = PlayerLayoutGeometry::landscape(screen.width(), screen.height(), 1, true)["core"]
                            .toRectF()
                            .size()
                            .toSize();
    window->resize(shown);
    // The new size reaches the overlay some time after resize, so both the size and the row are
    // awaited. On a timeout the test fails but still gets the size back.
    EXPECT_TRUE(waitUntil([&] { return overlay->size() == QSizeF(shown) && row(id); }))
        << "no row " << id.toStdString() << " in a picture of " << shown.width() << " x " << shown.height();
    return shown;
}

// The cursor must start on the first row, because the way back ends at the row lit on entry. With
// rows a, b and c, the presses light b, c and c again; the third ends the walk and the answer is
// a, b, c. The limit of 40 presses ends a walk whose cursor never settles.
QStringList OverlayScene::walkInSight(const QString& title, const QString& prompt, const QString& name)
{
    const auto expectInSight = [&](const char* way) {
        const QString lit = litRow();
        SCOPED_TRACE(std::string(way) + " at " + lit.toStdString());
        const QQuickItem* titleText = text(title);
        const QQuickItem* promptText = text(prompt);
        const QQuickItem* litItem = row(lit);
        EXPECT_TRUE(titleText && inSight(*titleText)) << "the title is out of sight";
        EXPECT_TRUE(promptText && inSight(*promptText)) << "the prompt is out of sight";
        EXPECT_TRUE(litItem && inSight(*litItem)) << "the cursor's row is out of sight";
        EXPECT_EQ(rowCutAtTop(), QString()) << "a row is cut at the top of the list";
    };
    QStringList walked { litRow() };
    expectInSight("first");
    // Each press moves the cursor one row, until the last row keeps it.
    for (int press = 0; press < 40; ++press) {
        gamepad(prylcore::GBAKeys::down);
        if (litRow() == walked.back())
            break;
        walked.append(litRow());
        expectInSight("down");
    }
    // Taken before the way back up, while the last row is still lit.
    keepPicture(screen(), name);
    for (int press = 0; press < 40 && litRow() != walked.front(); ++press) {
        gamepad(prylcore::GBAKeys::up);
        expectInSight("up");
    }
    EXPECT_EQ(litRow(), walked.front()) << "the first row is out of reach";
    return walked;
}

void OverlayScene::key(int qtKey)
{
    // sendEvent returns once the event is handled, so a test can look at the result without
    // waiting for delivery.
    for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent event(type, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
}

void OverlayScene::click(QPoint at)
{
    for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // The buttons argument is the state after the event, hence none on release.
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
}

void OverlayScene::wheel(QPoint at, bool down)
{
    // Qt counts wheel angles in eighths of a degree, so 120 is one 15 degree notch; a negative y
    // scrolls down.
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // A notch a fifth of a second after the last, as a hand turns it: a view may take notches of one moment
    // as one.
    m_wheelTime += 200;
    event.setTimestamp(m_wheelTime);
    QCoreApplication::sendEvent(window.get(), &event);
}

bool OverlayScene::gamepad(prylcore::GBAKeys keys)
{
    // If the call cannot be made, this stays invalid and reads as false, the same as a key the
    // overlay did not use.
    QVariant used;
    QMetaObject::invokeMethod(overlay, "pressHandheldKeys", Q_RETURN_ARG(QVariant, used),
        Q_ARG(QVariant, static_cast<int>(keys.rawValue)));
    return used.toBool();
}

void OverlayScene::loadTradeOverlay(QObject* view)
{
    // The URL is the base for the scene's relative import: "../trading/qml" becomes
    // qrc:/Quor/trading/qml.
    loadOverlay(tradeOverlayScene, QUrl("qrc:/Quor/qml/TradeScene.qml"), "trade", view, "trade-overlay");
}

} // namespace quorhost::testing
