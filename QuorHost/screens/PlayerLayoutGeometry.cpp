#include "PlayerLayoutGeometry.hpp"

#include "ControlLayout.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace quorhost {
namespace {

using prylcore::ExtendedViewGeometry;
using prylcore::ExtendedViewLayout;
using prylcore::ExtendedViewRect;

QRectF toRect(const ExtendedViewRect& rect)
{
    return { rect.x, rect.y, rect.width, rect.height };
}

QVariantMap margins(int left, int right, int top, int bottom)
{
    return { { "left", left }, { "right", right }, { "top", top }, { "bottom", bottom } };
}

QVariantMap describe(const ExtendedViewLayout& layout, const ExtendedViewRect& visible, double statusTopInset)
{
    const auto pins = ExtendedViewGeometry::pinInsets(layout, visible);
    const auto& sides = layout.sides;
    return {
        { "area", toRect(layout.area) },
        { "canvas", toRect(layout.canvas) },
        { "core", toRect(layout.core) },
        { "visible", toRect(visible) },
        { "sides", margins(sides.left(), sides.right(), sides.top(), sides.bottom()) },
        { "pins", margins(pins.left(), pins.right(), pins.top(), pins.bottom()) },
        { "statusTopInset", statusTopInset },
    };
}

// The screen's bottom padding under the portrait controls.
constexpr double portraitBottomPadding = 8;
// Gap between the shoulder buttons' lowest edge and where the extended stage ends in their recess.
constexpr double shoulderRecessMargin = 5;
constexpr double portraitStatusTopInset = 6;
// Below the landscape toolbar row.
constexpr double landscapeStatusTopInset = 52;
constexpr double smallestStatusTopInset = 6;

} // namespace

QVariantMap PlayerLayoutGeometry::portrait(double width, double height, double pixelScale, bool extended)
{
    const auto baseline = ExtendedViewGeometry::portrait(width, height, false, pixelScale, 0, 0);
    double shoulderDepth = 0;
    for (const QRectF& frame : ControlLayout::portraitShoulderFrames({ width, baseline.controlsHeight }))
        shoulderDepth = std::max(shoulderDepth, frame.bottom() + shoulderRecessMargin);
    // A desktop window has no safe-area insets.
    const auto layout = ExtendedViewGeometry::portrait(width, height, extended, pixelScale, 0, shoulderDepth);
    const ExtendedViewRect visible = ExtendedViewGeometry::portraitVisibleRect(layout);
    const double picturesBottom = layout.visible.y + layout.visible.height;
    QVariantMap answer = describe(layout.stage, visible, portraitStatusTopInset);
    answer.insert("controls",
        QRectF(0, picturesBottom, width,
            std::max(0.0, std::min(layout.controlsHeight, height - portraitBottomPadding - picturesBottom))));
    return answer;
}

namespace {

// Pixels of canvas that reach from the picture to the window's edge (the sides clamp them to their limit).
int sidePixels(double points, double scale)
{
    return std::max(0, static_cast<int>(std::ceil(points / scale - 1e-6)));
}

double snappedTo(double value, double pixelScale)
{
    return pixelScale > 0 ? std::round(pixelScale * value) / pixelScale : value;
}

// The layout with its picture made smaller where the controls would otherwise lie over it: the picture is
// centred in the room they leave, and the canvas's bands still reach the window's edges.
ExtendedViewLayout clearOfControls(ExtendedViewLayout layout, double width, double height, double pixelScale)
{
    const QRectF room = ControlLayout::landscapePictureRoom({ width, height });
    const QRectF core(layout.core.x, layout.core.y, layout.core.width, layout.core.height);
    if (room.contains(core) || !(layout.scale > 0))
        return layout;
    const double scale = std::min({ layout.scale, room.width() / 240, room.height() / 160 });
    layout.scale = scale;
    layout.core = { snappedTo(room.center().x() - 120 * scale, pixelScale),
        snappedTo(room.center().y() - 80 * scale, pixelScale), 240 * scale, 160 * scale };
    if (!layout.sides.isOff() && scale > 0) {
        layout.sides = prylcore::ExtendedViewSides(sidePixels(layout.core.x, scale),
            sidePixels(width - layout.core.maxX(), scale), sidePixels(layout.core.y, scale),
            sidePixels(height - layout.core.maxY(), scale));
        layout.canvas = ExtendedViewGeometry::canvas(layout.core, layout.sides, scale);
    } else {
        layout.canvas = layout.core;
    }
    return layout;
}

} // namespace

QVariantMap PlayerLayoutGeometry::landscape(double width, double height, double pixelScale, bool extended)
{
    const auto layout
        = clearOfControls(ExtendedViewGeometry::landscape(width, height, 0, 0, 0, 0, extended, pixelScale),
            width, height, pixelScale);
    const ExtendedViewRect visible = ExtendedViewGeometry::landscapeVisibleRect(layout, width, height, 0, 0);
    // The picture may start below the toolbar row: the badge begins below the row, or at the picture's top.
    const double statusTopInset = std::max(landscapeStatusTopInset - layout.core.y, smallestStatusTopInset);
    return describe(layout, visible, statusTopInset);
}

QVariantList PlayerLayoutGeometry::portraitShoulderFrames(double width, double height)
{
    QVariantList frames;
    for (const QRectF& frame : ControlLayout::portraitShoulderFrames({ width, height }))
        frames.append(frame);
    return frames;
}

} // namespace quorhost
