/*
 * Tests the layout arithmetic of the extended view in portrait and landscape, with expected
 * numbers worked out by hand. Layout rectangles are in points, while the sides and pin insets
 * count game pixels, so scale converts between them. Several tests follow one chain: compute a
 * layout, derive its visible rectangle, then ask how many canvas pixels on each side are hidden.
 * The last tests cover the small value types and the canvas helper alone.
 */
#include "PrylCore/ExtendedViewGeometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using prylcore::ExtendedViewGeometry;
using prylcore::ExtendedViewLayout;
using prylcore::ExtendedViewPinInsets;
using prylcore::ExtendedViewRect;
using prylcore::ExtendedViewSides;

// Compares field by field with a tolerance of a few units in the last place, since scales such as
// 411 / 240 are not exact in binary.
void expectRect(const ExtendedViewRect& actual, const ExtendedViewRect& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// The scale is 360 / 240 = 1.5 and the picture's top is 44 + 192 / 2 = 140. Above it ⌈140 / 1.5⌉ =
// 94 pixels are needed, and below it (476 - 380) / 1.5 = 64. Rounding up makes the canvas start at
// 140 - 94 x 1.5 = -1, slightly outside the area. The visible part starts at 44, which hides (44 +
// 1) / 1.5 = 30 pixels.
TEST(ExtendedViewGeometry, TallPortraitReachesTheWindowTop)
{
    const auto portrait = ExtendedViewGeometry::portrait(360, 800, true, 0, 0, 0);
    EXPECT_DOUBLE_EQ(portrait.stage.scale, 1.5);
    EXPECT_DOUBLE_EQ(portrait.bezelHeight, 192);
    EXPECT_DOUBLE_EQ(portrait.topBezelHeight, 40);
    EXPECT_DOUBLE_EQ(portrait.controlsHeight, 316);
    expectRect(portrait.stage.core, { 0, 140, 360, 240 });
    EXPECT_EQ(portrait.stage.sides, ExtendedViewSides(0, 0, 94, 64));
    expectRect(portrait.stage.area, { 0, 0, 360, 476 });
    expectRect(portrait.stage.canvas, { 0, -1, 360, 477 });
    expectRect(portrait.visible, { 0, 44, 360, 432 });
    const ExtendedViewRect visible = ExtendedViewGeometry::portraitVisibleRect(portrait);
    expectRect(visible, { 0, 44, 360, 432 });
    EXPECT_EQ(ExtendedViewGeometry::pinInsets(portrait.stage, visible), ExtendedViewPinInsets(0, 0, 30, 0));
}

TEST(ExtendedViewGeometry, PortraitWithTheViewOffShowsThePictureUnderTheTopBezel)
{
    const auto portrait = ExtendedViewGeometry::portrait(360, 800, false, 0, 0, 0);
    EXPECT_TRUE(portrait.stage.sides.isOff());
    // With the view off, the picture sits 40 points below the area's top at 44 instead of halfway
    // down the bezel, and the canvas equals the picture.
    expectRect(portrait.stage.core, { 0, 84, 360, 240 });
    expectRect(portrait.stage.canvas, { 0, 84, 360, 240 });
    expectRect(portrait.stage.area, { 0, 44, 360, 432 });
    expectRect(ExtendedViewGeometry::portraitVisibleRect(portrait), portrait.stage.core);
    EXPECT_EQ(ExtendedViewGeometry::pinInsets(portrait.stage, portrait.visible), ExtendedViewPinInsets::zero);
}

// The controls take 500 - 240 - 52 = 208 points and nothing is left for a bezel. The picture moves
// up to 44, so the top side is ⌈44 / 1.5⌉ = 30 and the bottom side 0.
TEST(ExtendedViewGeometry, ShortPortraitHasNoBezel)
{
    const auto portrait = ExtendedViewGeometry::portrait(360, 500, true, 0, 0, 0);
    EXPECT_DOUBLE_EQ(portrait.bezelHeight, 0);
    EXPECT_DOUBLE_EQ(portrait.controlsHeight, 208);
    expectRect(portrait.stage.core, { 0, 44, 360, 240 });
    EXPECT_EQ(portrait.stage.sides, ExtendedViewSides(0, 0, 30, 0));
}

TEST(ExtendedViewGeometry, PortraitCanvasReachesUnderInsetAndShoulders)
{
    // Top inset 59 and shoulders 100 deep; the picture's top 44 + 96 = 140 is snapped at 3 pixels a point.
    const auto portrait = ExtendedViewGeometry::portrait(390, 844, true, 3, 59, 100);
    const double pictureHeight = 260;
    EXPECT_DOUBLE_EQ(portrait.bezelHeight, 192);
    expectRect(portrait.stage.core, { 0, 140, 390, pictureHeight });
    // The area starts 59 points above the origin and ends at 100 + 260 + 192 + 44 = 596, which is
    // 196 points below the picture's bottom edge at 400.
    expectRect(portrait.stage.area, { 0, -59, 390, 100 + pictureHeight + 192 + 44 + 59 });
    // ⌈(59 + 140) / 1.625⌉ = 123; ⌈(100 + 452 + 44 - 400) / 1.625⌉ = 121.
    EXPECT_EQ(portrait.stage.sides, ExtendedViewSides(0, 0, 123, 121));
}

TEST(ExtendedViewGeometry, VeryTallPortraitStopsAtTheVerticalMaximum)
{
    // At scale 1 the inset of 400 points alone would call for more than 128 pixels above the
    // picture, so the side's limit decides.
    const auto portrait = ExtendedViewGeometry::portrait(240, 2000, true, 0, 400, 0);
    EXPECT_EQ(portrait.stage.sides.top(), 128);
}

TEST(ExtendedViewGeometry, SnappingRoundsHalvesAwayFromZero)
{
    // 44 + 165 / 2 = 126.5 points is 253 device pixels at 2 per point: kept; at 1 per point it rounds up to
    // 127.
    const double width = 300;
    // The height is chosen to leave a bezel of 165, an odd number whose half falls between two
    // points. A device scale of 0 turns snapping off, so the last check keeps 126.5.
    const double height = width / 1.5 + 52 + 230 + 165;
    EXPECT_DOUBLE_EQ(ExtendedViewGeometry::portrait(width, height, true, 2, 0, 0).stage.core.y, 126.5);
    EXPECT_DOUBLE_EQ(ExtendedViewGeometry::portrait(width, height, true, 1, 0, 0).stage.core.y, 127);
    EXPECT_DOUBLE_EQ(ExtendedViewGeometry::portrait(width, height, true, 0, 0, 0).stage.core.y, 126.5);
}

// The scale is 360 / 240 = 1.5, not 360 / 160, which leaves room for 40 pixels above and below the
// picture. The sides are 180 / 1.5 = 120 and 60 / 1.5 = 40. The visible part starts at 48, which
// hides 48 / 1.5 = 32 pixels at the top.
TEST(ExtendedViewGeometry, LandscapeFillsTheWindow)
{
    const ExtendedViewLayout layout = ExtendedViewGeometry::landscape(720, 360, 0, 0, 0, 0, true, 0);
    EXPECT_DOUBLE_EQ(layout.scale, 1.5);
    expectRect(layout.core, { 180, 60, 360, 240 });
    EXPECT_EQ(layout.sides, ExtendedViewSides(120, 120, 40, 40));
    expectRect(layout.canvas, { 0, 0, 720, 360 });
    expectRect(layout.area, { 0, 0, 720, 360 });
    const ExtendedViewRect visible = ExtendedViewGeometry::landscapeVisibleRect(layout, 720, 360, 0, 0);
    expectRect(visible, { 0, 48, 720, 312 });
    EXPECT_EQ(ExtendedViewGeometry::pinInsets(layout, visible), ExtendedViewPinInsets(0, 0, 32, 0));
}

TEST(ExtendedViewGeometry, LandscapeWithTheViewOffCentresThePictureInTheSafeArea)
{
    const ExtendedViewLayout layout = ExtendedViewGeometry::landscape(720, 360, 44, 44, 0, 21, false, 3);
    // With the view off the picture takes the whole height: 360 / 160 = 2.25, less than the 720 /
    // 240 = 3 that the width would allow. Its 540 points are centred at (720 - 540) / 2 = 90, with
    // no shift for the insets.
    EXPECT_DOUBLE_EQ(layout.scale, 2.25);
    expectRect(layout.core, { 90, 0, 540, 360 });
    expectRect(layout.canvas, { 90, 0, 540, 360 });
    expectRect(layout.area, { 0, 0, 720, 360 });
    EXPECT_TRUE(layout.sides.isOff());
    expectRect(ExtendedViewGeometry::landscapeVisibleRect(layout, 720, 360, 44, 0), layout.core);
}

TEST(ExtendedViewGeometry, LandscapeCountsInsetsIntoTheWindow)
{
    // Safe area 800 x 390 inside a 888 x 411 window; scale 411 / 240.
    const ExtendedViewLayout layout = ExtendedViewGeometry::landscape(800, 390, 44, 44, 0, 21, true, 0);
    const double scale = 411.0 / 240;
    EXPECT_DOUBLE_EQ(layout.scale, scale);
    expectRect(layout.area, { 0, 0, 888, 411 });
    expectRect(layout.core, { (888 - 411) / 2.0, (411 - 160 * scale) / 2, 411, 160 * scale });
    // ⌈(888 / scale − 240) / 2⌉ = 140; ⌈(240 − 160) / 2⌉ = 40.
    EXPECT_EQ(layout.sides, ExtendedViewSides(140, 140, 40, 40));
}

// At a scale of 100 / 240 the window is 626.4 pixels wide, so each side would need ⌈193.2⌉ = 194
// pixels and is cut to 192.
TEST(ExtendedViewGeometry, VeryWideLandscapeStopsAtTheHorizontalMaximum)
{
    const ExtendedViewLayout layout = ExtendedViewGeometry::landscape(261, 100, 0, 0, 0, 0, true, 0);
    EXPECT_EQ(layout.sides.left(), 192);
    EXPECT_EQ(layout.sides.right(), 192);
}

TEST(ExtendedViewGeometry, LandscapeVisibleRectWithoutAUsableHeight)
{
    const ExtendedViewLayout layout = ExtendedViewGeometry::landscape(720, 360, 0, 0, 0, 0, true, 0);
    // NaN needs its own case because ordinary comparisons with it are false. The negative width
    // becomes 0 as well, and the origin stays at the insets.
    for (double height : { -1.0, std::numeric_limits<double>::quiet_NaN() })
        expectRect(ExtendedViewGeometry::landscapeVisibleRect(layout, -5, height, 10, 20), { 10, 20, 0, 0 });
    // A height of 30 is less than the 48 points normally kept clear at the top, so the rectangle
    // starts at the bottom edge with no height instead of a negative one.
    expectRect(ExtendedViewGeometry::landscapeVisibleRect(layout, 720, 30, 0, 0), { 0, 30, 720, 0 });
}

TEST(ExtendedViewGeometry, PinInsetsNeverExceedTheSidesNorCountAHairAsAPixel)
{
    ExtendedViewLayout layout;
    layout.scale = 2;
    layout.sides = ExtendedViewSides(10, 10, 10, 10);
    layout.canvas = { -40, -40, 2 * 260, 2 * 180 };
    // Hidden: left 40 points (20 px, clamped to 10); right 0.01 points (0.005 px, not a pixel); top 2.016
    // points (1.008 px, one pixel within the 0.01 allowance); bottom none.
    const ExtendedViewRect visible { 0, -37.984, 479.99, 400 };
    EXPECT_EQ(ExtendedViewGeometry::pinInsets(layout, visible), ExtendedViewPinInsets(10, 0, 1, 0));
    // A scale of 0 cannot convert points to pixels; the result must be zero insets, not the
    // outcome of a division by zero.
    layout.scale = 0;
    EXPECT_EQ(ExtendedViewGeometry::pinInsets(layout, visible), ExtendedViewPinInsets::zero);
}

TEST(ExtendedViewPinInsets, RaiseNegativesAndClampToSides)
{
    EXPECT_EQ(ExtendedViewPinInsets(-1, 5, -3, 7), ExtendedViewPinInsets(0, 5, 0, 7));
    // 20 is cut to 10 and 9 to 0, while 5 lies below its limit and 7 exactly on it, so both stay.
    EXPECT_EQ(ExtendedViewPinInsets(20, 5, 9, 7).clamped(ExtendedViewSides(10, 10, 0, 7)),
        ExtendedViewPinInsets(10, 5, 0, 7));
}

TEST(ExtendedViewPinInsets, SidesAndInsetsHashTheirFourValuesInOrder)
{
    const std::hash<ExtendedViewSides> hashSides;
    EXPECT_EQ(hashSides(ExtendedViewSides(1, 2, 3, 4)), hashSides(ExtendedViewSides(1, 2, 3, 4)));
    EXPECT_NE(hashSides(ExtendedViewSides(1, 2, 3, 4)), hashSides(ExtendedViewSides(2, 1, 3, 4)));
    const std::hash<ExtendedViewPinInsets> hashInsets;
    // The constructor raises -1 to 0 before anything is hashed, so these two are equal values and
    // must hash alike.
    EXPECT_EQ(hashInsets(ExtendedViewPinInsets(-1, 2, 3, 4)), hashInsets(ExtendedViewPinInsets(0, 2, 3, 4)));
    EXPECT_NE(hashInsets(ExtendedViewPinInsets(1, 2, 3, 4)), hashInsets(ExtendedViewPinInsets(1, 2, 4, 3)));
}

// The origin moves out by the left and top sides: 10 - 2 x 2 = 6 and 20 - 6 x 2 = 8. The size
// comes from 2 + 240 + 4 = 246 and 6 + 160 + 8 = 174 pixels, so the core's own 1 x 1 size has no
// effect.
TEST(ExtendedViewGeometry, CanvasAroundUsesOnlyTheCoreOrigin)
{
    expectRect(ExtendedViewGeometry::canvas({ 10, 20, 1, 1 }, ExtendedViewSides(2, 4, 6, 8), 2),
        { 6, 8, 2 * 246, 2 * 174 });
}

} // namespace
