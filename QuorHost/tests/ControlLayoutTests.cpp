/*
 * Checks the geometry that ControlLayout computes from a size, a mode and two insets, and how it
 * turns points into keys. A table of sizes, including zero and negative ones, runs through general
 * rules such as minimum touch areas and a badge clear of its neighbours, while separate tests pin
 * exact numbers for a few layouts. The hit tests then ask buttonKey and padKeys about chosen
 * points, some after replacing the layout's buttons or pad, since both answer from the current
 * values of those fields. Coordinates grow to the right and downwards.
 */
#include "QuorHost/screens/ControlLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;

// Expected rectangles are written with about two decimals, so they are compared this loosely;
// checks of exact rules use 1e-9 instead.
constexpr double layoutTolerance = 0.01;

void expectRect(const QRectF& actual, const QRectF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), layoutTolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), layoutTolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), layoutTolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), layoutTolerance) << what;
}

// The reference points into the layout's own button list, so the layout must outlive it and the
// list must not be changed meanwhile. A missing label throws instead of giving a default button,
// which would hide the mistake.
const ControlLayout::Button& buttonLabelled(const ControlLayout& layout, const QString& label)
{
    for (const auto& button : layout.buttons) {
        if (button.label == label)
            return button;
    }
    throw std::runtime_error("no button " + label.toStdString());
}

// Keeps the order of the buttons, which matters because buttonKey settles ties by it.
std::vector<QString> labelsOf(const ControlLayout& layout)
{
    std::vector<QString> labels;
    for (const auto& button : layout.buttons)
        labels.push_back(button.label);
    return labels;
}

// One row of the size table. The name also becomes part of the test's name, so it must be unique
// and, apart from spaces, made of letters, digits and underscores.
struct LayoutCase {
    const char* name;
    ControlLayoutMode mode;
    QSizeF size;
    double leading;
    double trailing;
};

const LayoutCase layoutCases[] = {
    { "landscape phone with notch", ControlLayoutMode::landscape, { 844, 390 }, 47, 47 },
    { "landscape without insets", ControlLayoutMode::landscape, { 667, 375 }, 0, 0 },
    { "landscape wide window", ControlLayoutMode::landscape, { 1280, 720 }, 44, 3 },
    { "landscape small window", ControlLayoutMode::landscape, { 480, 240 }, 12, 30 },
    { "landscape zero size", ControlLayoutMode::landscape, { 0, 0 }, 0, 0 },
    { "portrait short", ControlLayoutMode::portrait, { 390, 300 }, 0, 0 },
    { "portrait default", ControlLayoutMode::portrait, { 375, 250 }, 0, 0 },
    { "portrait tall", ControlLayoutMode::portrait, { 430, 420 }, 20, 20 },
    { "portrait window", ControlLayoutMode::portrait, { 960, 540 }, 0, 0 },
    { "portrait narrow", ControlLayoutMode::portrait, { 320, 200 }, 0, 0 },
    { "portrait zero size", ControlLayoutMode::portrait, { 0, 0 }, 0, 0 },
    { "portrait negative size", ControlLayoutMode::portrait, { -20, -1 }, 0, 0 },
};

class ControlLayoutSizes : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(ControlLayoutSizes, EveryButtonCanBeTouchedOverAtLeastTheMinimumArea)
{
    const LayoutCase& sample = GetParam();
    const ControlLayout layout(sample.size, sample.mode, sample.leading, sample.trailing);
    // Negative sizes count as zero: -20 by -1 must give the same empty bounds as 0 by 0.
    expectRect(layout.bounds,
        { 0, 0, std::max(sample.size.width(), 0.0), std::max(sample.size.height(), 0.0) }, "bounds");
    // Landscape has one button more, the combined A+B; portrait leaves it out.
    const std::vector<QString> expectedLabels = sample.mode == ControlLayoutMode::landscape
        ? std::vector<QString> { "L", "R", "B", "A", "A+B", "Select", "Start" }
        : std::vector<QString> { "L", "R", "B", "A", "Select", "Start" };
    EXPECT_EQ(labelsOf(layout), expectedLabels);
    for (const auto& button : layout.buttons) {
        const QRectF hit = button.hitRect();
        const std::string what = button.label.toStdString();
        EXPECT_NEAR(hit.center().x(), button.frame.center().x(), 1e-9) << what;
        EXPECT_NEAR(hit.center().y(), button.frame.center().y(), 1e-9) << what;
        // The touch area grows by hitExpansion on both sides and never falls below 44, still
        // centred on the frame. A frame 0 wide gets 44, while one 84 wide with an expansion of
        // 5.04 gets 94.08.
        EXPECT_NEAR(hit.width(), std::max(button.frame.width() + 2 * button.hitExpansion, 44.0), 1e-9)
            << what;
        EXPECT_NEAR(hit.height(), std::max(button.frame.height() + 2 * button.hitExpansion, 44.0), 1e-9)
            << what;
        // The centre of every touch area reaches its own button, except the combined button's, which lies
        // above the half-way line between A and B.
        if (button.label != "A+B" && layout.bounds.width() > 0)
            EXPECT_EQ(layout.buttonKey(button.frame.center()), button.key) << what;
    }
}

TEST_P(ControlLayoutSizes, PortraitBadgeIsAFreeSquareBetweenShouldersAndSelectStart)
{
    const LayoutCase& sample = GetParam();
    const ControlLayout layout(sample.size, sample.mode, sample.leading, sample.trailing);
    if (sample.mode == ControlLayoutMode::landscape) {
        EXPECT_EQ(layout.badge, QRectF());
        return;
    }
    // badgeFrame takes no insets, so the tall portrait case with insets of 20 also proves that
    // insets do not move or shrink the badge.
    expectRect(ControlLayout::badgeFrame(sample.size), layout.badge, "badge without insets");
    const double side = layout.badge.width();
    EXPECT_EQ(layout.badge.height(), side);
    // A badge that finds no room collapses to zero size but keeps its place on the centre line;
    // the limits below apply to a visible one.
    if (side == 0) {
        EXPECT_DOUBLE_EQ(layout.badge.x(), layout.bounds.width() / 2);
        return;
    }
    // The side is a whole multiple of 4 from 48 to 112, for example 96 at 390 by 300.
    EXPECT_EQ(std::fmod(side, 4), 0);
    EXPECT_GE(side, 48);
    EXPECT_LE(side, 112);
    EXPECT_DOUBLE_EQ(layout.badge.center().x(), layout.bounds.width() / 2);
    EXPECT_GE(layout.badge.top(), 4);
    EXPECT_LE(layout.badge.bottom(), buttonLabelled(layout, "Select").hitRect().top() - 4 + 1e-9);
    std::vector<QRectF> obstacles;
    for (const auto& button : layout.buttons)
        obstacles.push_back(button.hitRect());
    for (const auto& direction : layout.directions())
        obstacles.push_back(direction.frame);
    // The pad counts as a square 3 points larger on each side, on top of the general gap of 4
    // below. At 390 by 300 the pad starts at 110.12, so the badge may reach 110.12 - 3 - 4 =
    // 103.12, which is where it ends.
    obstacles.push_back(layout.pad.adjusted(-3, -3, 3, 3));
    for (const QRectF& obstacle : obstacles) {
        const QRectF kept = obstacle.adjusted(-4, -4, 4, 4);
        // Two rectangles are apart once they are separated on one axis. The vertical comparisons
        // allow 1e-9 because the badge may touch its limit exactly, where rounding could tip the
        // result.
        const bool apart = kept.right() <= layout.badge.left() || layout.badge.right() <= kept.left()
            || kept.bottom() <= layout.badge.top() + 1e-9 || layout.badge.bottom() <= kept.top() + 1e-9;
        EXPECT_TRUE(apart) << "badge meets an obstacle at " << obstacle.x() << "," << obstacle.y();
    }
    // The shoulder frames come left first, then right.
    const auto shoulders = ControlLayout::portraitShoulderFrames(sample.size);
    ASSERT_EQ(shoulders.size(), 2u);
    EXPECT_LT(shoulders[0].left(), shoulders[1].left());
}

// Test names may hold letters, digits and underscores, so the spaces of the case names are
// replaced.
INSTANTIATE_TEST_SUITE_P(Sizes, ControlLayoutSizes, ::testing::ValuesIn(layoutCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// Walks the portrait rows of the table and checks three shapes against the touch areas of Select
// and Start: the direction keys, the face buttons and the round pad. Rectangles are held to the
// rule only where they share horizontal space with the lower button, since one standing beside it
// may reach further down.
TEST(ControlLayoutGeometry, PortraitPadAndFaceButtonsKeepClearOfSelectAndStart)
{
    for (const LayoutCase& sample : layoutCases) {
        if (sample.mode != ControlLayoutMode::portrait)
            continue;
        SCOPED_TRACE(sample.name);
        const ControlLayout layout(sample.size, sample.mode, sample.leading, sample.trailing);
        for (const char* lowerLabel : { "Select", "Start" }) {
            const QRectF lower = buttonLabelled(layout, lowerLabel).hitRect();
            const auto overlaps
                = [&](double low, double high) { return lower.left() < high && low < lower.right(); };
            for (const auto& direction : layout.directions()) {
                if (overlaps(direction.frame.left(), direction.frame.right()))
                    EXPECT_LE(direction.frame.bottom(), lower.top() - 4 + 1e-9)
                        << direction.label.toStdString() << " over " << lowerLabel;
            }
            for (const char* faceLabel : { "A", "B" }) {
                // The 5 points are the face buttons' own touch margin. At 390 by 300 B ends at
                // 244, so 249 with the margin, and Start's touch area begins at 253, which leaves
                // exactly the required 4.
                const QRectF face = buttonLabelled(layout, faceLabel).frame.adjusted(-5, -5, 5, 5);
                if (overlaps(face.left(), face.right()))
                    EXPECT_LE(face.bottom(), lower.top() - 4 + 1e-9) << faceLabel << " over " << lowerLabel;
            }
            // The pad is tested as a circle, as its square corners would demand too much room. A
            // pad 145.86 wide gives a radius of 72.93 + 7 = 79.93.
            const double radius = layout.pad.width() / 2 + 7;
            // Clamping the pad's centre into the touch area gives the point of that rectangle
            // nearest to it; if this point lies outside the circle, the whole rectangle does.
            const double nearestX = std::clamp(layout.pad.center().x(), lower.left(), lower.right());
            const double nearestY = std::max(lower.top(), std::min(layout.pad.center().y(), lower.bottom()));
            EXPECT_GE(std::hypot(nearestX - layout.pad.center().x(), nearestY - layout.pad.center().y()),
                radius - 1e-6)
                << "pad circle over " << lowerLabel;
        }
    }
}

TEST(ControlLayoutGeometry, LandscapePhoneWithInsetsPlacesEveryButton)
{
    const ControlLayout layout({ 844, 390 }, ControlLayoutMode::landscape, 47, 47);
    // The left inset is 47, so the pad starts 3 points and L 5 points inside it; R ends at 792,
    // which is 844 - 47 - 5.
    expectRect(layout.pad, { 50, 209.3, 167.7, 167.7 }, "pad");
    expectRect(buttonLabelled(layout, "L").frame, { 52, 54, 120, 39 }, "L");
    expectRect(buttonLabelled(layout, "R").frame, { 672, 54, 120, 39 }, "R");
    expectRect(buttonLabelled(layout, "A").frame, { 713, 247.28, 84, 84 }, "A");
    const auto& b = buttonLabelled(layout, "B");
    EXPECT_NEAR(b.frame.center().y(), 338, layoutTolerance);
    EXPECT_NEAR(b.frame.width(), 84, layoutTolerance);
    // The face buttons keep a 2-point gap.
    const QPointF a = buttonLabelled(layout, "A").frame.center();
    // Two radii of 42 plus the gap make the 86.
    EXPECT_NEAR(std::hypot(a.x() - b.frame.center().x(), a.y() - b.frame.center().y()), 86, 1e-9);
    const auto& combined = buttonLabelled(layout, "A+B");
    expectRect(combined.frame, { 704.6, 311.12, 84, 63.84 }, "A+B");
    EXPECT_EQ(combined.key, GBAKeys::a | GBAKeys::b);
    EXPECT_NEAR(combined.hitExpansion, 5.04, 1e-9);
    ASSERT_TRUE(combined.minimumHitY);
    // Half-way between the centres of A and B: (289.28 + 338) / 2 = 313.64. Touches above this
    // line do not count for the combined button.
    EXPECT_NEAR(*combined.minimumHitY, 313.64, layoutTolerance);
    expectRect(buttonLabelled(layout, "Select").frame, { 330, 342.4, 84, 31.2 }, "Select");
    expectRect(buttonLabelled(layout, "Start").frame, { 430, 342.4, 84, 31.2 }, "Start");
    // Select's and Start's touch areas end 10 points above the bottom edge.
    EXPECT_NEAR(buttonLabelled(layout, "Select").hitRect().bottom(), 380, 1e-9);
    for (const char* label : { "A", "B" })
        EXPECT_TRUE(buttonLabelled(layout, label).circularHit) << label;
}

TEST(ControlLayoutGeometry, LandscapeInsetsBelowTenCountAsTen)
{
    struct InsetCase {
        double inset;
        double expectedLeft;
    };
    // The edges around ten are covered from both sides. NaN is listed because it compares false
    // with any number, so a plain lower limit can let it through depending on how it is written.
    for (const InsetCase sample : { InsetCase { 0, 15 }, InsetCase { 9.5, 15 }, InsetCase { NAN, 15 },
             InsetCase { 10, 15 }, InsetCase { 44, 49 } }) {
        const ControlLayout layout({ 844, 390 }, ControlLayoutMode::landscape, sample.inset, sample.inset);
        EXPECT_DOUBLE_EQ(buttonLabelled(layout, "L").frame.x(), sample.expectedLeft) << sample.inset;
        // The pad starts 2 points left of L. For an inset of 44 that means L at 49 and the pad at
        // 47.
        EXPECT_DOUBLE_EQ(layout.pad.x(), sample.expectedLeft - 2) << sample.inset;
        // expectedLeft - 5 is the inset in effect, so R mirrors L: with 44 it ends at 844 - 44 - 5
        // = 795.
        EXPECT_DOUBLE_EQ(buttonLabelled(layout, "R").frame.right(), 844 - (sample.expectedLeft - 5) - 5)
            << sample.inset;
    }
}

TEST(ControlLayoutGeometry, PortraitSecondPassLiftsPadAndFaceButtonsAndPlacesTheBadge)
{
    // The insets of 30 have no effect here: L starts 8 points from the left edge and R ends at
    // 382, 8 points from the right one.
    const ControlLayout layout({ 390, 300 }, ControlLayoutMode::portrait, 30, 30);
    // The centre lies at y 183.05. Resting on the bottom edge it would be at 300 - 10 - (72.93 +
    // 3) = 214.07, so the second pass has lifted it by about 31 points to clear Select.
    expectRect(layout.pad, { 8, 110.12, 145.86, 145.86 }, "pad");
    expectRect(buttonLabelled(layout, "L").frame, { 8, 8, 105.3, 36 }, "L");
    expectRect(buttonLabelled(layout, "R").frame, { 276.7, 8, 105.3, 36 }, "R");
    expectRect(buttonLabelled(layout, "B").frame, { 249.9, 187.45, 56.55, 56.55 }, "B");
    expectRect(buttonLabelled(layout, "A").frame, { 320.45, 145.6, 56.55, 56.55 }, "A");
    expectRect(buttonLabelled(layout, "Select").frame, { 124.6, 260, 62.4, 30 }, "Select");
    expectRect(buttonLabelled(layout, "Start").frame, { 203, 260, 62.4, 30 }, "Start");
    expectRect(layout.badge, { 147, 7.12, 96, 96 }, "badge");
    for (const char* label : { "A", "B" }) {
        EXPECT_FALSE(buttonLabelled(layout, label).circularHit) << label;
        EXPECT_EQ(buttonLabelled(layout, label).hitExpansion, 5) << label;
    }
}

TEST(ControlLayoutGeometry, PortraitWithRoomLeavesPadAndFaceButtonsWhereTheyStart)
{
    // Tall enough that nothing meets Select's or Start's touch area: the first-pass positions stand.
    const double width = 390;
    const double height = 700;
    const ControlLayout layout({ width, height }, ControlLayoutMode::portrait, 0, 0);
    // The width decides here: 0.374 * 390 = 145.86 is less than both 594 and 198.
    const double padSide = std::min({ 0.374 * width, height - 106, 198.0 });
    const double arm = std::max(padSide / 3, 44.0);
    const double keySide = std::clamp(0.3 * padSide, 44.0, 56.0);
    // Whichever reaches lower, the circle with 3 points of margin or the Down key, must end 10
    // points above the bottom edge. Here 75.93 beats 48.62 + 22 = 70.62, which gives 614.07.
    const double firstPadY = height - 10 - std::max(padSide / 2 + 3, arm + keySide / 2);
    // This is a one-sided check, because a lift makes y smaller.
    EXPECT_LE(layout.pad.center().y(), firstPadY + 1e-9);
    const auto portraitAt = [](double tallness) {
        return ControlLayout({ 390, tallness }, ControlLayoutMode::portrait, 0, 0);
    };
    // The second pass never moves anything down: a taller view only lowers the pad by the extra height.
    EXPECT_NEAR(portraitAt(701).pad.center().y() - layout.pad.center().y(), 1, 1e-9);
}

TEST(ControlLayoutGeometry, ZeroSizeKeepsMinimumButtonsAndAnEmptyBadge)
{
    // With no room at all the face buttons shrink to nothing but stay touchable, whereas Select
    // keeps a frame of its own.
    const ControlLayout layout({ 0, 0 }, ControlLayoutMode::portrait, 0, 0);
    EXPECT_EQ(layout.pad.width(), 0);
    EXPECT_EQ(buttonLabelled(layout, "A").frame.width(), 0);
    EXPECT_EQ(buttonLabelled(layout, "A").hitRect().width(), 44);
    EXPECT_EQ(buttonLabelled(layout, "Select").frame.width(), 50);
    EXPECT_EQ(layout.badge.width(), 0);
    EXPECT_EQ(layout.badge.x(), 0);
}

TEST(ControlLayoutHits, TouchesOutsideEveryTouchAreaPressNothing)
{
    const ControlLayout landscape({ 844, 390 }, ControlLayoutMode::landscape, 47, 47);
    struct MissCase {
        const char* where;
        QPointF point;
    };
    // Several points sit close to an edge, so a slightly larger touch area would show. Select ends
    // at 414 and Start begins at 430, which puts 422 in the middle of the gap. The point at y 312
    // is inside the combined button's expanded width and height, and the half-way line at 313.64
    // alone rules it out. Start's touch area ends at 380, above 389.
    for (const MissCase sample : {
             MissCase { "middle of the screen", { 422, 195 } },
             MissCase { "between Select and Start", { 422, 358 } },
             MissCase { "just past R's touch area", { 797, 30 } },
             MissCase { "above the combined button's half-way line", { 793, 312 } },
             MissCase { "bottom edge below Start", { 470, 389 } },
         }) {
        EXPECT_EQ(landscape.buttonKey(sample.point), std::nullopt) << sample.where;
        EXPECT_FALSE(landscape.padCircleContains(sample.point)) << sample.where;
    }
}

TEST(ControlLayoutHits, CombinedButtonCountsOnlyInThePocketBelowAAndRightOfB)
{
    const ControlLayout layout({ 844, 390 }, ControlLayoutMode::landscape, 47, 47);
    // This point is about 48.2 from B's centre and 94.6 from A's, beyond both circles of radius
    // 42, and below the half-way line.
    EXPECT_EQ(layout.buttonKey({ 715, 375 }), GBAKeys::a | GBAKeys::b);
    const QPointF a = buttonLabelled(layout, "A").frame.center();
    const QPointF b = buttonLabelled(layout, "B").frame.center();
    // Inside either circle the circle's own key wins, even within the pocket's rectangle.
    EXPECT_EQ(layout.buttonKey({ a.x(), a.y() + 40 }), GBAKeys::a);
    EXPECT_EQ(layout.buttonKey({ b.x() + 30, b.y() }), GBAKeys::b);
}

TEST(ControlLayoutHits, OverlappingTouchAreasGoToTheNearestCentreAndOnATieToTheEarlierButton)
{
    ControlLayout layout({ 400, 300 }, ControlLayoutMode::landscape, 0, 0);
    // Each touch area is 60 by 60: the frame of 40 with 10 added on both sides. With frames at 100
    // and 140 the areas span 90 to 150 and 130 to 190, so they overlap from 130 to 150.
    const auto square = [](double x, GBAKeys key, const char* label) {
        return ControlLayout::Button {
            .key = key, .label = label, .frame = { x, 100, 40, 40 }, .hitExpansion = 10
        };
    };
    layout.buttons = { square(100, GBAKeys::select, "Select"), square(140, GBAKeys::start, "Start") };
    // The centres are at x 120 and 160, so 140 is 20 from both; at 141 the distances are 21 and
    // 19.
    EXPECT_EQ(layout.buttonKey({ 140, 120 }), GBAKeys::select) << "equidistant: the earlier button";
    EXPECT_EQ(layout.buttonKey({ 141, 120 }), GBAKeys::start) << "strictly nearer to Start";
    EXPECT_EQ(layout.buttonKey({ 139, 120 }), GBAKeys::select);
    std::swap(layout.buttons[0], layout.buttons[1]);
    EXPECT_EQ(layout.buttonKey({ 140, 120 }), GBAKeys::start) << "order decides a tie";
    // Left and top edges of a touch area are in it, right and bottom edges are not.
    EXPECT_EQ(layout.buttonKey({ 90, 90 }), GBAKeys::select);
    // x 190 is the right edge of Start's area, and y 150 in the next check is the bottom edge of
    // both.
    EXPECT_EQ(layout.buttonKey({ 190, 120 }), std::nullopt);
    EXPECT_EQ(layout.buttonKey({ 150, 150 }), std::nullopt);
}

TEST(ControlLayoutHits, PadSectorsDeadZoneAndReach)
{
    ControlLayout layout({ 844, 390 }, ControlLayoutMode::landscape, 0, 0);
    layout.pad = { 0, 0, 100, 100 };
    const QPointF centre = layout.pad.center();
    // Angles run clockwise from the right because y grows downwards: 90 is down and -90 is up.
    const auto at = [&](double degreesBelowRight, double distanceFromCentre) {
        const double radians = degreesBelowRight * std::numbers::pi / 180;
        return layout.padKeys({ centre.x() + distanceFromCentre * std::cos(radians),
            centre.y() + distanceFromCentre * std::sin(radians) });
    };
    struct SectorCase {
        double degrees;
        GBAKeys expected;
    };
    // The expected keys fit eight sectors of 45 degrees, each centred on its direction. Right
    // therefore ends at 22.5, so 30 is already a diagonal while -20 is still plain right, and 80
    // lies past 67.5 and is plain down.
    for (const SectorCase sample : {
             SectorCase { 0, GBAKeys::right },
             SectorCase { 30, GBAKeys::right | GBAKeys::down },
             SectorCase { 80, GBAKeys::down },
             SectorCase { -20, GBAKeys::right },
             SectorCase { 135, GBAKeys::left | GBAKeys::down },
             SectorCase { 180, GBAKeys::left },
             SectorCase { -135, GBAKeys::left | GBAKeys::up },
             SectorCase { -90, GBAKeys::up },
             SectorCase { -45, GBAKeys::right | GBAKeys::up },
         })
        EXPECT_EQ(at(sample.degrees, 40), sample.expected) << sample.degrees;

    struct ReachCase {
        double side;
        double distanceFromCentre;
        bool presses;
    };
    // The dead zone fits one eighth of the side, held between 14 and 22: 100 / 8 = 12.5 is raised
    // to 14, 167.7 / 8 = 20.9625 stands, and 200 / 8 = 25 is cut to 22. Its edge still presses
    // nothing. The outer limit of 72 for a side of 100 does press, and 72.01 does not.
    for (const ReachCase sample : {
             ReachCase { 100, 14, false },
             ReachCase { 100, 14.01, true },
             ReachCase { 167.7, 20.96, false },
             ReachCase { 167.7, 20.97, true },
             ReachCase { 200, 22, false },
             ReachCase { 200, 22.01, true },
             ReachCase { 100, 72, true },
             ReachCase { 100, 72.01, false },
         }) {
        layout.pad = { 0, 0, sample.side, sample.side };
        EXPECT_EQ(!layout.padKeys({ sample.side / 2 + sample.distanceFromCentre, sample.side / 2 }).isEmpty(),
            sample.presses)
            << sample.side << " at " << sample.distanceFromCentre;
    }
}

TEST(ControlLayoutHits, DirectionKeysSurroundThePadCentre)
{
    const auto directions = ControlLayout::directionKeys({ 0, 0, 90, 90 });
    // Both tables follow the order in which directionKeys returns its entries and are read with
    // the same index, so a new or moved direction needs a change in both.
    const char* labels[] = { "Up", "Left", "Down", "Right" };
    const QPointF centres[] = { { 45, 1 }, { 1, 45 }, { 45, 89 }, { 89, 45 } };
    for (std::size_t index = 0; index < directions.size(); ++index) {
        EXPECT_EQ(directions[index].label, labels[index]);
        // Arm max(30, 44) = 44, key side clamp(27, 44, 56) = 44.
        expectRect(directions[index].frame, { centres[index].x() - 22, centres[index].y() - 22, 44, 44 },
            labels[index]);
    }
}

} // namespace
} // namespace quorhost::testing
