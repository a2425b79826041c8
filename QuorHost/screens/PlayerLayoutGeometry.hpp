#pragma once

#include <QObject>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

// Where the player screen puts the game picture and the on-screen controls for a window size: portrait
// (a toolbar row, the picture with its bezel, the controls below) and landscape (the picture centred, the
// controls over it). Pure; main thread.
class PlayerLayoutGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // A window exactly as wide as it is high counts as portrait.
    Q_INVOKABLE static bool isLandscape(double width, double height) { return width > height; }
    // "area" (the stage), "core" (the 240 × 160 picture) and "controls" (the controls panel), in the
    // screen's coordinates.
    Q_INVOKABLE static QVariantMap portrait(double width, double height, double pixelScale);
    // "area" and "core"; the controls cover the whole screen.
    Q_INVOKABLE static QVariantMap landscape(double width, double height, double pixelScale);
    // The portrait L and R frames for a controls panel of this size, left first.
    Q_INVOKABLE static QVariantList portraitShoulderFrames(double width, double height);
};

} // namespace quorhost
