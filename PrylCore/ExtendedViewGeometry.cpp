/*
 * Works out where the game picture, its widened canvas and the visible part of that canvas lie on
 * screen. portrait and landscape choose a scale in points per game pixel, place the 240 by 160
 * core and count the extra pixels needed on each side. The visible-rect functions then take such a
 * layout and tell which part is left uncovered, and pinInsets turns the difference into hidden
 * pixels per side. Rectangles are in points, while sides and insets are whole game pixels.
 */
#include "PrylCore/ExtendedViewGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace prylcore {
namespace {

// ⌈value⌉ limited to 0...upper; a value that is not a number counts as 0.
int ceilingWithin(double value, int upper)
{
    // Clamping would let a NaN through, and converting it to int is undefined. Infinities need no
    // test, as the clamp brings them to 0 or upper.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::ceil(value), 0.0, static_cast<double>(upper)));
}

// Enough pixels to cover the points; a count a hair above a whole number (rounding error) adds no pixel.
int marginPixels(double points, double scale, int upper)
{
    // At scale 1.5, 30 points need 20 pixels and 30.3 points need 21.
    return ceilingWithin(points / scale - 1e-6, upper);
}

// Rounds to the nearest device pixel: 10.3 points at pixelScale 2 become 21 / 2 = 10.5. Without a
// positive pixelScale the value stays as it is.
double snapped(double value, double pixelScale)
{
    return pixelScale > 0 ? std::round(pixelScale * value) / pixelScale : value;
}

// Pixels of a side hidden behind an edge; less than a hundredth of a pixel hidden is none.
int hiddenPixels(double points, double scale, int side)
{
    // Written as a negation so that NaN also counts as nothing hidden. Unlike a margin, an
    // infinite distance gives 0 here, not the upper limit.
    if (!(points > 0) || !std::isfinite(points))
        return 0;
    return ceilingWithin(points / scale - 0.01, side);
}

} // namespace

ExtendedViewPinInsets ExtendedViewPinInsets::clamped(ExtendedViewSides sides) const
{
    return { std::min(m_left, sides.left()), std::min(m_right, sides.right()), std::min(m_top, sides.top()),
        std::min(m_bottom, sides.bottom()) };
}

// Grows the core outwards by the side pixels times the scale: 20 top pixels at scale 1.5 put the
// canvas 30 points above the core.
ExtendedViewRect ExtendedViewGeometry::canvas(
    const ExtendedViewRect& around, ExtendedViewSides sides, double scale)
{
    return { around.x - scale * sides.left(), around.y - scale * sides.top(), scale * sides.canvasWidth(),
        scale * sides.canvasHeight() };
}

ExtendedViewGeometry::Portrait ExtendedViewGeometry::portrait(
    double width, double height, bool enabled, double pixelScale, double topInset, double shoulderDepth)
{
    const double pictureHeight = width / 1.5;
    const double spare = height - pictureHeight - portraitReservedHeight;
    double bezel = 0;
    double topBezel = 0;
    double controls = 0;
    // The controls get the first 230 points of spare height, the bezel the next 192, and the
    // controls whatever is left. A spare of 300 gives a bezel of 70, 28 of it on top, and controls
    // of 230; a spare of 500 gives 192, 40 and 308. With too little height all three stay zero.
    if (spare >= 0) {
        bezel = std::min(std::max(spare - 230, 0.0), 192.0);
        topBezel = std::min(0.4 * bezel, 40.0);
        controls = spare - bezel;
    }
    const double scale = width / 240;
    const double stageHeight = pictureHeight + bezel;

    Portrait portrait;
    portrait.controlsHeight = controls;
    portrait.topBezelHeight = topBezel;
    portrait.bezelHeight = bezel;
    portrait.visible = { 0, portraitToolbarHeight, width, stageHeight };

    // The scale test also keeps a zero width away from the divisions by scale further down.
    if (!enabled || scale <= 0) {
        const ExtendedViewRect core { 0, topBezel + portraitToolbarHeight, width, pictureHeight };
        portrait.stage
            = { scale, { 0, portraitToolbarHeight, width, stageHeight }, core, core, ExtendedViewSides::off };
        return portrait;
    }

    // The canvas runs on below the stage by the shoulder depth, but no further than the controls
    // reach.
    const double reach = std::max(std::min(controls, shoulderDepth), 0.0);
    const double inset = std::max(topInset, 0.0);
    // Centres the picture in the bezel, unlike the plain layout above, which puts it below the top
    // bezel. It is snapped before the sides are counted, so that they cover the gap that is really
    // there.
    const double pictureTop = snapped(portraitToolbarHeight + bezel / 2, pixelScale);
    const int topSide = marginPixels(inset + pictureTop, scale, ExtendedViewSides::maximumVertical);
    const double areaHeight = reach + stageHeight + portraitToolbarHeight + inset;
    // The area starts at -inset, so taking off the inset and the picture's bottom edge leaves the
    // points below the picture.
    const int bottomSide = marginPixels(
        areaHeight - inset - (pictureHeight + pictureTop), scale, ExtendedViewSides::maximumVertical);
    // The picture already spans the full width, so only the top and bottom grow.
    const ExtendedViewSides sides(0, 0, topSide, bottomSide);
    const ExtendedViewRect core { 0, pictureTop, width, pictureHeight };
    portrait.stage = { scale, { 0, -inset, width, areaHeight }, canvas(core, sides, scale), core, sides };
    return portrait;
}

ExtendedViewLayout ExtendedViewGeometry::landscape(double safeWidth, double safeHeight, double leading,
    double trailing, double top, double bottom, bool enabled, double pixelScale)
{
    if (!enabled) {
        // The largest 3:2 picture that fits: a safe area of 800 by 360 gives 540 by 360, at a
        // scale of 2.25.
        const double pictureWidth = std::min(1.5 * safeHeight, safeWidth);
        const double pictureHeight = pictureWidth / 1.5;
        const ExtendedViewRect core { (safeWidth - pictureWidth) / 2, (safeHeight - pictureHeight) / 2,
            pictureWidth, pictureHeight };
        return { pictureWidth / 240, { 0, 0, safeWidth, safeHeight }, core, core, ExtendedViewSides::off };
    }

    // The canvas fills the whole window, bars and insets included.
    const double windowWidth = safeWidth + leading + trailing;
    const double windowHeight = safeHeight + top + bottom;
    // The window's shorter side shows 240 game pixels. A window of 800 by 360 gives scale 1.5 and
    // a core of 360 by 240, with 147 extra pixels left and right and 40 above and below, before
    // the limits.
    const double scale = std::min(windowWidth, windowHeight) / 240;
    const ExtendedViewRect core { snapped((windowWidth - 240 * scale) / 2, pixelScale),
        snapped((windowHeight - 160 * scale) / 2, pixelScale), 240 * scale, 160 * scale };
    ExtendedViewSides sides;
    if (scale > 0) {
        // An infinite width would otherwise come out as the maximum side.
        const int horizontal = std::isfinite(windowWidth)
            ? ceilingWithin((windowWidth / scale - 240) / 2 - 1e-6, ExtendedViewSides::maximumHorizontal)
            : 0;
        const int vertical = std::isfinite(windowHeight)
            ? ceilingWithin((windowHeight / scale - 160) / 2 - 1e-6, ExtendedViewSides::maximumVertical)
            : 0;
        sides = ExtendedViewSides(horizontal, horizontal, vertical, vertical);
    }
    // Coordinates start at the window's corner here, but at the safe area's corner in the plain
    // layout above.
    return { scale, { 0, 0, windowWidth, windowHeight }, canvas(core, sides, scale), core, sides };
}

ExtendedViewRect ExtendedViewGeometry::portraitVisibleRect(const Portrait& portrait)
{
    return portrait.stage.sides.isOff() ? portrait.stage.core : portrait.visible;
}

ExtendedViewRect ExtendedViewGeometry::landscapeVisibleRect(
    const ExtendedViewLayout& layout, double safeWidth, double safeHeight, double leading, double top)
{
    if (layout.sides.isOff())
        return layout.core;
    // Catches NaN as well as negative heights.
    if (!(safeHeight >= 0))
        return { leading, top, std::max(safeWidth, 0.0), 0 };
    // A safe area lower than the toolbar row gives an empty rectangle at its bottom edge, not a
    // negative height.
    return { leading, top + std::min(safeHeight, landscapeToolbarRowHeight), std::max(safeWidth, 0.0),
        std::max(safeHeight - landscapeToolbarRowHeight, 0.0) };
}

ExtendedViewPinInsets ExtendedViewGeometry::pinInsets(
    const ExtendedViewLayout& layout, const ExtendedViewRect& visible)
{
    const double scale = layout.scale;
    const ExtendedViewSides sides = layout.sides;
    // Keeps a zero or NaN scale out of the divisions below.
    if (!(scale > 0) || sides.isOff())
        return ExtendedViewPinInsets::zero;
    const ExtendedViewRect& canvas = layout.canvas;
    // Where the visible part reaches past the canvas the difference is negative and counts as 0.
    // Otherwise 50 hidden points at scale 1.5 make 34 pixels, limited to that side's own count.
    return { hiddenPixels(visible.x - canvas.x, scale, sides.left()),
        hiddenPixels(canvas.maxX() - visible.maxX(), scale, sides.right()),
        hiddenPixels(visible.y - canvas.y, scale, sides.top()),
        hiddenPixels(canvas.maxY() - visible.maxY(), scale, sides.bottom()) };
}

} // namespace prylcore
