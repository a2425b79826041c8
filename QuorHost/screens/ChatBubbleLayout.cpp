/*
 * Scales bubble text and width with the picture and keeps a bubble's centre far enough from the
 * visible edges.
 */
#include "ChatBubbleLayout.hpp"

#include <algorithm>

namespace quorhost {

namespace {

// `value` clamped into [start, end], or the middle of the two when the range is empty.
double clampedOrMiddle(double value, double start, double end)
{
    // std::clamp needs ordered bounds, so an inverted range is answered first: 55 to 45 gives 50.
    if (end < start)
        return (start + end) / 2;
    return std::clamp(value, start, end);
}

} // namespace

QPointF ChatBubbleLayout::anchor(const QRectF& core, double x, double y)
{
    return { core.left() + x / 240 * core.width(), core.top() + y / 160 * core.height() };
}

double ChatBubbleLayout::fontSize(double coreWidth)
{
    // A width of 360 gives 12; 240 would give 8 and is raised to 10.
    return std::clamp(coreWidth / 30, 10.0, 13.0);
}

double ChatBubbleLayout::maximumWidth(double coreWidth)
{
    // The cap of 150 takes over from a width of 375 upwards.
    return std::min(coreWidth * 0.4, 150.0);
}

QPointF ChatBubbleLayout::centre(const QPointF& anchor, const QRectF& visible, const QSizeF& measured)
{
    const double halfWidth = std::max(measured.width() * 0.5 + 4, 55.0);
    const double halfHeight = measured.height() * 0.5 + 4;
    return { clampedOrMiddle(anchor.x(), visible.left() + halfWidth, visible.right() - halfWidth),
        clampedOrMiddle(anchor.y(), visible.top() + std::max(halfHeight, 24.0),
            visible.bottom() - std::max(halfHeight, 30.0)) };
}

} // namespace quorhost
