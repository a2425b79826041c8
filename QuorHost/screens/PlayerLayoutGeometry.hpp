#pragma once

#include "PrylCore/ExtendedViewGeometry.hpp"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

// Where the player screen puts the game picture and the on-screen controls for a window size: portrait
// (a toolbar row, the picture with its bezel, the controls below) and landscape (the picture centred in the
// room the controls leave beside and below the toolbar row); with the extended view on, the picture's canvas
// grows into side bands that fill the stage. Pure; main thread.
class PlayerLayoutGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The bar above the player screen in the window (the library's, or the way back to the characters).
    Q_PROPERTY(double barHeight READ barHeight CONSTANT)

public:
    using QObject::QObject;

    static constexpr double gameBarHeight = 40;
    double barHeight() const { return gameBarHeight; }

    // A window exactly as wide as it is high counts as portrait; so does a taller one, unless the picture at
    // its full width would leave the controls below it less than the room they need.
    Q_INVOKABLE static bool isLandscape(double width, double height)
    {
        return width > height
            || height - width / 1.5 - prylcore::ExtendedViewGeometry::portraitReservedHeight
            < portraitControlsRoom;
    }
    // The height the portrait controls need below the picture; the bezel grows only past it.
    static constexpr double portraitControlsRoom = 230;
    // Both layouts answer, in the screen's coordinates: "area" (the stage), "canvas" (the picture with its
    // side bands), "core" (the 240 × 160 picture), "visible" (what the bars leave uncovered), "sides" and
    // "pins" (margins and hidden margins in game pixels: "left", "right", "top", "bottom") and
    // "statusTopInset" (where the badge begins below the top of the core) and "chat" (where the passive
    // chat feed may lie: beside, above or below the picture and clear of every control; empty where no
    // such room is large enough). Portrait adds "controls", the controls panel, and "avatar", where the
    // connection avatar sits on it (the controls' badge square, smaller where the feed's room needs it); in
    // landscape the controls cover the whole screen.
    Q_INVOKABLE static QVariantMap portrait(double width, double height, double pixelScale, bool extended);
    Q_INVOKABLE static QVariantMap landscape(double width, double height, double pixelScale, bool extended);
    // The smallest screen at which the landscape picture keeps at least its own 240 × 160 points with
    // every control beside or below it; every larger screen keeps it too.
    Q_INVOKABLE static QSizeF smallestScreen();
    // The portrait L and R frames for a controls panel of this size, left first.
    Q_INVOKABLE static QVariantList portraitShoulderFrames(double width, double height);
};

} // namespace quorhost
