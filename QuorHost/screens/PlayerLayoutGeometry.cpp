#include "PlayerLayoutGeometry.hpp"

#include "ControlLayout.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"

namespace quorhost {
namespace {

using prylcore::ExtendedViewGeometry;
using prylcore::ExtendedViewRect;

QRectF toRect(const ExtendedViewRect& rect)
{
    return { rect.x, rect.y, rect.width, rect.height };
}

// The screen's bottom padding under the portrait controls.
constexpr double portraitBottomPadding = 8;

} // namespace

QVariantMap PlayerLayoutGeometry::portrait(double width, double height, double pixelScale)
{
    const auto layout = ExtendedViewGeometry::portrait(width, height, false, pixelScale, 0, 0);
    const QRectF area = toRect(layout.stage.area);
    const QRectF controls(0, area.bottom(), width,
        std::max(0.0, std::min(layout.controlsHeight, height - portraitBottomPadding - area.bottom())));
    return { { "area", area }, { "core", toRect(layout.stage.core) }, { "controls", controls } };
}

QVariantMap PlayerLayoutGeometry::landscape(double width, double height, double pixelScale)
{
    const auto layout = ExtendedViewGeometry::landscape(width, height, 0, 0, 0, 0, false, pixelScale);
    return { { "area", toRect(layout.area) }, { "core", toRect(layout.core) } };
}

QVariantList PlayerLayoutGeometry::portraitShoulderFrames(double width, double height)
{
    QVariantList frames;
    for (const QRectF& frame : ControlLayout::portraitShoulderFrames({ width, height }))
        frames.append(frame);
    return frames;
}

} // namespace quorhost
