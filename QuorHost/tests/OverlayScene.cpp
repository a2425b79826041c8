#include "QuorHost/tests/OverlayScene.hpp"

#include "QuorHost/app/NetworkRefusal.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>

#include <gtest/gtest.h>

namespace quorhost::testing {

namespace {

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

void OverlayScene::loadOverlay(
    const QByteArray& scene, const QUrl& url, const char* property, QObject* view, const QString& overlayName)
{
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    refuseNetworkAccess(engine);
    QQmlComponent component(&engine);
    component.setData(scene, url);
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    window.reset(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({ { property, QVariant::fromValue(view) } })));
    ASSERT_TRUE(window);
    overlay = window->findChild<QQuickItem*>(overlayName);
    ASSERT_TRUE(overlay);
}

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
    for (const QQuickItem* item : drawn(overlay))
        if (item->inherits("QQuickText"))
            EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
                << item->property("text").toString().toStdString();
}

void OverlayScene::key(int qtKey)
{
    for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent event(type, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
}

void OverlayScene::click(QPoint at)
{
    for (const auto type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
}

bool OverlayScene::gamepad(prylcore::GBAKeys keys)
{
    QVariant used;
    QMetaObject::invokeMethod(overlay, "pressHandheldKeys", Q_RETURN_ARG(QVariant, used),
        Q_ARG(QVariant, static_cast<int>(keys.rawValue)));
    return used.toBool();
}

void OverlayScene::loadTradeOverlay(QObject* view)
{
    loadOverlay(tradeOverlayScene, QUrl("qrc:/Quor/qml/TradeScene.qml"), "trade", view, "trade-overlay");
}

} // namespace quorhost::testing
