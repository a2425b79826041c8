#pragma once

#include "PrylCore/GBAKeys.hpp"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quorhost {

enum class ControlLayoutMode { portrait, landscape };

// The geometry of the on-screen handheld controls for one view size, mode and pair of horizontal safe-area
// insets: the pad square, every button with its touch rules, and the portrait badge square. A pure value;
// main thread.
class ControlLayout {
public:
    struct Button {
        prylcore::GBAKeys key;
        QString label;
        QRectF frame;
        bool round = false;
        double hitExpansion = 0;
        bool circularHit = false;
        std::vector<QRectF> excludedCircles;
        std::optional<double> minimumHitY;

        // The frame grown by the expansion, never less than 44 × 44 around the same centre.
        QRectF hitRect() const;
        bool accepts(QPointF point) const;
    };

    struct Direction {
        prylcore::GBAKeys key;
        QString label;
        QRectF frame;
    };

    // The touch area every button is given at least, each way.
    static constexpr double minimumTouchSide = 44;

    ControlLayout(QSizeF size, ControlLayoutMode mode, double leadingSafeInset, double trailingSafeInset);

    QRectF bounds;
    QRectF pad;
    std::vector<Button> buttons;
    QRectF badge;

    // The button under a point (the nearest frame centre among those that accept it; the earlier button on
    // a tie), or none.
    std::optional<prylcore::GBAKeys> buttonKey(QPointF point) const;
    // The zero, one or two directions a point on the pad presses.
    prylcore::GBAKeys padKeys(QPointF point) const;
    // Whether a touch that begins at the point belongs to the pad.
    bool padCircleContains(QPointF point) const;
    // The four arms of the pad, up, left, down, right.
    std::array<Direction, 4> directions() const { return directionKeys(pad); }

    static std::array<Direction, 4> directionKeys(const QRectF& pad);
    // The portrait shoulder buttons' frames, left first; and the portrait badge square.
    static std::vector<QRectF> portraitShoulderFrames(QSizeF size);
    static QRectF badgeFrame(QSizeF size);
    // What the landscape controls of this size leave free for the picture: below the toolbar row, between
    // the pad and shoulder on the left and the face buttons and shoulder on the right, above Select and
    // Start, every touch area kept clear.
    static QRectF landscapePictureRoom(QSizeF size);

private:
    void layOutLandscape(double width, double height, double leadingInset, double trailingInset);
    void layOutPortrait(double width, double height);
    void placePortraitBadge(double width, double height);
};

} // namespace quorhost
