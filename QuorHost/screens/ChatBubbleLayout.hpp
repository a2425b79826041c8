#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

// Where a chat bubble stands over the game picture: on its avatar's anchor where there is room, pushed
// inward so that it stays readable inside the visible area. Pure; main thread.
class ChatBubbleLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The anchor of a bubble at (x, y) of the 240 × 160 picture, in the coordinates of `core`.
    Q_INVOKABLE static QPointF anchor(const QRectF& core, double x, double y);
    Q_INVOKABLE static double fontSize(double coreWidth);
    Q_INVOKABLE static double maximumWidth(double coreWidth);
    // The centre of a bubble of the measured size at `anchor` inside `visible`.
    Q_INVOKABLE static QPointF centre(const QPointF& anchor, const QRectF& visible, const QSizeF& measured);
};

} // namespace quorhost
