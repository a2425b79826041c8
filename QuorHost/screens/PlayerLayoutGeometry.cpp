#include "PlayerLayoutGeometry.hpp"

#include "ControlLayout.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"

#include <algorithm>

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

QVariantMap PlayerLayoutGeometry::landscape(double width, double height, double pixelScale, bool extended)
{
    const auto layout = ExtendedViewGeometry::landscape(width, height, 0, 0, 0, 0, extended, pixelScale);
    const ExtendedViewRect visible = ExtendedViewGeometry::landscapeVisibleRect(layout, width, height, 0, 0);
    const double statusTopInset = extended
        ? std::max(landscapeStatusTopInset - layout.core.y, smallestStatusTopInset)
        : landscapeStatusTopInset;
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
