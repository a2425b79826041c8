/*
 * Computes where the on-screen controls lie for a view size and which keys a point presses. The
 * constructor cleans the size and lays out one mode; in portrait the badge comes last, because it
 * is fitted between buttons and a pad that must already be placed. Touches are then answered from
 * the finished geometry: buttonKey picks among the buttons that accept the point, padKeys turns
 * the angle around the pad's centre into directions. The static queries build a whole layout with
 * zero insets and read their answer from it. Y grows downwards throughout, so moving a control up
 * means a smaller y.
 */
#include "ControlLayout.hpp"

#include "PrylCore/ExtendedViewGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quorhost {
namespace {

using prylcore::GBAKeys;

double clampLength(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

double nonNegativeLength(double value)
{
    // NaN compares false with everything, so it needs its own test; unchecked, it would spread
    // into the frames.
    return std::isnan(value) || value < 0 ? 0 : value;
}

QRectF squareAround(QPointF centre, double side)
{
    return { centre.x() - side / 2, centre.y() - side / 2, side, side };
}

QRectF grownBy(const QRectF& rect, double amount)
{
    return rect.adjusted(-amount, -amount, amount, amount);
}

bool insideInscribedEllipse(const QRectF& rect, QPointF point)
{
    // An area without width or height contains no point, and the divisions below need both above
    // zero.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    const double x = (point.x() - rect.center().x()) / (rect.width() / 2);
    const double y = (point.y() - rect.center().y()) / (rect.height() / 2);
    return x * x + y * y <= 1;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

ControlLayout::Button edgeButton(GBAKeys key, const char* label, const QRectF& frame)
{
    return { .key = key, .label = label, .frame = frame, .hitExpansion = 5 };
}

// One vertical interval of allowed top edges for the badge square.
struct TopEdgeRange {
    // Both ends are allowed positions, so low == high is still one valid place.
    double low;
    double high;
};

// Removes the open range (cutLow, cutHigh) from every interval, lower piece first.
std::vector<TopEdgeRange> cutOut(const std::vector<TopEdgeRange>& ranges, double cutLow, double cutHigh)
{
    std::vector<TopEdgeRange> kept;
    for (const TopEdgeRange& range : ranges) {
        // Cutting (100, 160) out of [4, 200] leaves [4, 100] and [160, 200]. The ends of the cut
        // survive, since a badge that just touches a kept-clear area does not overlap it. The
        // pieces stay in ascending order, which the badge search relies on for ties.
        if (range.high <= cutLow || range.low >= cutHigh) {
            kept.push_back(range);
            continue;
        }
        if (range.low <= cutLow)
            kept.push_back({ range.low, std::min(cutLow, range.high) });
        if (cutHigh <= range.high)
            kept.push_back({ std::max(range.low, cutHigh), range.high });
    }
    return kept;
}

} // namespace

QRectF ControlLayout::Button::hitRect() const
{
    // A Select key 28 high with an expansion of 5 would reach 38, so its touch area becomes 44
    // high, 8 beyond the frame above and below.
    const double width = std::max(frame.width() + 2 * hitExpansion, minimumTouchSide);
    const double height = std::max(frame.height() + 2 * hitExpansion, minimumTouchSide);
    const QPointF centre = frame.center();
    return { centre.x() - width / 2, centre.y() - height / 2, width, height };
}

bool ControlLayout::Button::accepts(QPointF point) const
{
    const QRectF hit = hitRect();
    // The right and bottom edges are outside, so two areas that share an edge never both accept a
    // point on it.
    if (point.x() < hit.left() || point.x() >= hit.right() || point.y() < hit.top()
        || point.y() >= hit.bottom())
        return false;
    if (minimumHitY && point.y() < *minimumHitY)
        return false;
    if (circularHit && !insideInscribedEllipse(hit, point))
        return false;
    return std::none_of(excludedCircles.begin(), excludedCircles.end(),
        [&](const QRectF& circle) { return insideInscribedEllipse(circle, point); });
}

ControlLayout::ControlLayout(
    QSizeF size, ControlLayoutMode mode, double leadingSafeInset, double trailingSafeInset)
{
    const double width = nonNegativeLength(size.width());
    const double height = nonNegativeLength(size.height());
    bounds = { 0, 0, width, height };
    if (mode == ControlLayoutMode::landscape) {
        layOutLandscape(width, height, leadingSafeInset, trailingSafeInset);
    } else {
        layOutPortrait(width, height);
        placePortraitBadge(width, height);
    }
}

void ControlLayout::layOutLandscape(double width, double height, double leadingInset, double trailingInset)
{
    // Insets below 10 (or undefined) keep the controls 10 points from the edges.
    const double leading = std::isnan(leadingInset) ? 10 : std::max(leadingInset, 10.0);
    const double trailing = std::isnan(trailingInset) ? 10 : std::max(trailingInset, 10.0);

    // At 800 × 360 the limits are 192, 154.8 and 180, so the height decides and the side is 154.8.
    // The extra 3 points in the pad's position are the rim that padCircleContains adds: the touch
    // circle, not the square, ends at the inset and 10 points above the bottom.
    const double padSide = std::min({ 0.24 * width, 0.43 * height, 180.0 });
    pad = { leading + 3, height - 13 - padSide, padSide, padSide };

    const double shoulderWidth = clampLength(0.15 * width, 80, 120);
    const double shoulderHeight = clampLength(0.1 * height, 34, 42);

    const double diameter = std::min(0.22 * height, clampLength(0.108 * width, 56, 84));
    const QPointF aCentre(width - trailing - diameter / 2, height - 10 - 1.08 * diameter);
    // B sits 0.58 d below A, exactly d + 2 from its centre: the circles keep a 2-point gap.
    const double bOffset = std::sqrt(std::pow(diameter + 2, 2) - std::pow(0.58 * diameter, 2));
    const QPointF bCentre(aCentre.x() - bOffset, height - 10 - 0.5 * diameter);
    const QRectF aFrame = squareAround(aCentre, diameter);
    const QRectF bFrame = squareAround(bCentre, diameter);

    const double selectWidth = clampLength(0.105 * width, 62, 84);
    const double selectHeight = clampLength(0.08 * height, 28, 36);
    // Places the touch area, not the frame, 10 points above the bottom. At height 360 the key is
    // 28.8 high and its touch area 44, so the area spans 306 to 350 and the frame starts at 313.6.
    const double selectY = height - 10 - std::max(selectHeight + 10, 44.0) / 2 - selectHeight / 2;

    // The shoulders sit below the toolbar row, so that they never lie over its buttons.
    const double shoulderY = prylcore::ExtendedViewGeometry::landscapeToolbarRowHeight + 6;
    buttons = {
        edgeButton(GBAKeys::l, "L", { leading + 5, shoulderY, shoulderWidth, shoulderHeight }),
        edgeButton(GBAKeys::r, "R",
            { width - trailing - 5 - shoulderWidth, shoulderY, shoulderWidth, shoulderHeight }),
        { .key = GBAKeys::b, .label = "B", .frame = bFrame, .round = true, .circularHit = true },
        { .key = GBAKeys::a, .label = "A", .frame = aFrame, .round = true, .circularHit = true },
        // The pocket below A and right of B: the circles are cut out of it, and only its lower half counts.
        { .key = GBAKeys::a | GBAKeys::b,
            .label = "A+B",
            .frame = { aCentre.x() - 0.6 * diameter, height - 10 - 0.82 * diameter, diameter,
                std::max(0.76 * diameter, 34.0) },
            .round = true,
            .hitExpansion = 0.06 * diameter,
            .excludedCircles = { aFrame, bFrame },
            .minimumHitY = (aCentre.y() + bCentre.y()) / 2 },
        edgeButton(
            GBAKeys::select, "Select", { width / 2 - selectWidth - 8, selectY, selectWidth, selectHeight }),
        edgeButton(GBAKeys::start, "Start", { width / 2 + 8, selectY, selectWidth, selectHeight }),
    };
    // Landscape has no badge.
    badge = {};
}

void ControlLayout::layOutPortrait(double width, double height)
{
    // Below a height of 106 the second limit turns negative; the pad then shrinks to nothing
    // instead of getting a negative side.
    const double padSide = std::max(0.0, std::min({ 0.374 * width, height - 106, 198.0 }));
    // The minimum of 68 keeps the left key on screen when the pad is small: with an arm and a key
    // of 44 each, it begins at 68 - 44 - 22 = 2.
    const double padX = std::max(padSide / 2 + 8, 68.0);
    const double arm = std::max(padSide / 3, 44.0);
    const double keySide = clampLength(0.3 * padSide, 44, 56);
    // Whichever reaches lower, the pad's touch circle or its down key, ends 10 points above the
    // bottom. This is only a starting place, which Select and Start may push up below.
    double padY = height - 10 - std::max(padSide / 2 + 3, arm + keySide / 2);

    const double face = std::max(0.0, std::min({ std::max(0.145 * width, 44.0), (height - 112) / 2, 76.0 }));
    const double faceMargin = face / 2 + 5;
    const double aX = width - 8 - faceMargin;
    // The 14 points between the circles leave 4 between the touch areas, as each grows by 5, for
    // faces of at least 34.
    const double bX = aX - face - 14;
    const double aRise = 0.74 * face;
    double baseline = height - 10 - faceMargin;

    const double shoulderWidth = clampLength(0.27 * width, 76, 130);
    const double shoulderHeight = clampLength(0.12 * height, 32, 40);
    const double selectWidth = clampLength(0.16 * width, 50, 76);
    const double selectHeight = clampLength(0.1 * height, 30, 36);
    const double selectY = height - 25 - selectHeight / 2;
    const Button select = edgeButton(
        GBAKeys::select, "Select", { width / 2 - selectWidth - 8, selectY, selectWidth, selectHeight });
    const Button start
        = edgeButton(GBAKeys::start, "Start", { width / 2 + 8, selectY, selectWidth, selectHeight });

    // Push the pad and the face buttons up until they keep clear of Select's and Start's touch areas.
    const auto overlapsHorizontally
        = [](double low, double high, const QRectF& hit) { return hit.left() < high && low < hit.right(); };
    for (const Button* lower : { &select, &start }) {
        const QRectF hit = lower->hitRect();
        // The touch circle's 3-point rim plus a gap of 4.
        const double padRadius = padSide / 2 + 7;
        // The sideways distance from the pad's centre to the nearest point of the touch area, 0
        // when the centre is above it. The lowest centre that keeps the circle clear then follows
        // from Pythagoras. At 390 × 300 Select's area starts at x 119.6 and y 253; with a radius
        // of 79.9 and a distance of 38.7 the centre must stay 70 above it, so padY goes from about
        // 214 to 183.
        const double dx = std::clamp(padX, hit.left(), hit.right()) - padX;
        if (std::abs(dx) < padRadius)
            padY = std::min(padY, hit.top() - std::sqrt(padRadius * padRadius - dx * dx));
        // Only the keys are read from these, since padY is not settled yet. The positions are
        // worked out from arm and keySide, which must follow the same formulas as directionKeys,
        // or the check would cover other squares than the real ones.
        for (const Direction& direction : directionKeys(squareAround({ padX, 0 }, padSide))) {
            const double unitX = direction.key == GBAKeys::left ? -1
                : direction.key == GBAKeys::right               ? 1
                                                                : 0;
            const double unitY = direction.key == GBAKeys::up ? -1 : direction.key == GBAKeys::down ? 1 : 0;
            const double keyX = padX + unitX * arm;
            if (overlapsHorizontally(keyX - keySide / 2, keyX + keySide / 2, hit))
                padY = std::min(padY, hit.top() - 4 - unitY * arm - keySide / 2);
        }
        // A's centre lies aRise above the baseline, so its negative offset allows a lower baseline
        // than B needs when both are over the same area.
        for (const auto& [centreX, offset] : { std::pair { bX, 0.0 }, std::pair { aX, -aRise } }) {
            if (overlapsHorizontally(centreX - faceMargin, centreX + faceMargin, hit))
                baseline = std::min(baseline, hit.top() - 4 - offset - faceMargin);
        }
    }

    pad = squareAround({ padX, padY }, padSide);
    buttons = {
        edgeButton(GBAKeys::l, "L", { 8, 8, shoulderWidth, shoulderHeight }),
        edgeButton(GBAKeys::r, "R", { width - 8 - shoulderWidth, 8, shoulderWidth, shoulderHeight }),
        { .key = GBAKeys::b,
            .label = "B",
            .frame = squareAround({ bX, baseline }, face),
            .round = true,
            .hitExpansion = 5 },
        { .key = GBAKeys::a,
            .label = "A",
            .frame = squareAround({ aX, baseline - aRise }, face),
            .round = true,
            .hitExpansion = 5 },
        select,
        start,
    };
}

void ControlLayout::placePortraitBadge(double width, double height)
{
    // The portrait layout always holds both shoulders, Select and Start, so both values are finite
    // after the loop.
    double shoulderBottom = -std::numeric_limits<double>::infinity();
    double controlsTop = std::numeric_limits<double>::infinity();
    std::vector<QRectF> obstacles;
    for (const Button& button : buttons) {
        const QRectF hit = button.hitRect();
        if (button.key == GBAKeys::l || button.key == GBAKeys::r)
            shoulderBottom = std::max(shoulderBottom, hit.bottom());
        if (button.key == GBAKeys::select || button.key == GBAKeys::start)
            controlsTop = std::min(controlsTop, hit.top());
        obstacles.push_back(hit);
    }
    for (const Direction& direction : directions())
        obstacles.push_back(direction.frame);
    // The square around the pad's touch circle, rim included.
    obstacles.push_back(grownBy(pad, 3));

    // At width 390 this is 4 × 25 = 100. The limits are multiples of four too, so every side tried
    // is one, the smallest being 48.
    const double startSide = clampLength(4 * std::floor(width * 0.26 * 0.25), 80, 112);
    for (double side = startSide; side >= 48; side -= 4) {
        const double left = width / 2 - side / 2;
        std::vector<TopEdgeRange> ranges { { 4, std::min(controlsTop - 4, height - 4) - side } };
        // A smaller side may still fit. Going on with low above high would also break the
        // precondition of std::clamp.
        if (ranges.front().low > ranges.front().high)
            continue;
        for (const QRectF& obstacle : obstacles) {
            const QRectF kept = grownBy(obstacle, 4);
            // An obstacle matters only if it shares some width with the centred badge. For a side
            // of 100, an area kept clear from y 60 to 110 rules out top edges between -40 and 110.
            if (left < kept.right() && kept.left() < left + side)
                ranges = cutOut(ranges, kept.top() - side, kept.bottom());
        }
        if (ranges.empty())
            continue;
        // Centres the badge between the shoulders and Select; the nearest allowed place is taken.
        // On a tie the strict comparison keeps the earlier range, which is the higher one on
        // screen.
        const double preferred = (shoulderBottom + controlsTop) / 2 - side / 2;
        double best = std::clamp(preferred, ranges.front().low, ranges.front().high);
        for (const TopEdgeRange& range : ranges) {
            const double candidate = std::clamp(preferred, range.low, range.high);
            if (std::abs(candidate - preferred) < std::abs(best - preferred))
                best = candidate;
        }
        badge = { left, best, side, side };
        return;
    }
    // Not even 48 fits, so the badge is an empty rectangle; its size tells that there is no room.
    badge = { width / 2, (shoulderBottom + controlsTop) / 2, 0, 0 };
}

std::optional<GBAKeys> ControlLayout::buttonKey(QPointF point) const
{
    const Button* chosen = nullptr;
    double chosenDistance = 0;
    for (const Button& button : buttons) {
        if (!button.accepts(point))
            continue;
        const double away = distance(point, button.frame.center());
        if (!chosen || away < chosenDistance) {
            chosen = &button;
            chosenDistance = away;
        }
    }
    if (!chosen)
        return std::nullopt;
    return chosen->key;
}

GBAKeys ControlLayout::padKeys(QPointF point) const
{
    const double side = pad.width();
    const QPointF centre = pad.center();
    const double away = distance(point, centre);
    // The outer limit lies beyond the touch circle, so a finger that began on the pad may slide
    // past the rim and keep its direction. For a side of 154.8 directions count from above 19.35
    // to about 111.5 points from the centre.
    const double deadZone = clampLength(side / 8, 14, 22);
    if (away <= deadZone || away > 0.72 * side)
        return {};
    constexpr double pi = std::numbers::pi;
    const double angle = std::atan2(point.y() - centre.y(), point.x() - centre.x());
    // Adding pi/8 centres each eighth on its direction, and 2 pi makes the angle positive before
    // fmod. Straight up is -pi/2, which becomes 13 pi/8, or 6.5 eighths, so sector 6. The final %
    // 8 keeps the index in the table should rounding yield 8. The table runs clockwise from right,
    // because y grows downwards.
    const int sector
        = static_cast<int>(std::floor(std::fmod(angle + pi / 8 + 2 * pi, 2 * pi) / (pi / 4))) % 8;
    static constexpr std::array<GBAKeys, 8> sectors {
        GBAKeys::right,
        GBAKeys::right | GBAKeys::down,
        GBAKeys::down,
        GBAKeys::left | GBAKeys::down,
        GBAKeys::left,
        GBAKeys::left | GBAKeys::up,
        GBAKeys::up,
        GBAKeys::right | GBAKeys::up,
    };
    return sectors[sector];
}

bool ControlLayout::padCircleContains(QPointF point) const
{
    return distance(point, pad.center()) <= pad.width() / 2 + 3;
}

std::array<ControlLayout::Direction, 4> ControlLayout::directionKeys(const QRectF& pad)
{
    const double side = pad.width();
    // An arm is never shorter than a key is wide, so neighbouring keys meet at a corner at most. A
    // side of 180 gives arms of 60 and keys of 54.
    const double arm = std::max(side / 3, 44.0);
    const double key = std::min(std::max(side * 0.3, 44.0), 56.0);
    const QPointF c = pad.center();
    return { {
        { GBAKeys::up, "Up", squareAround({ c.x(), c.y() - arm }, key) },
        { GBAKeys::left, "Left", squareAround({ c.x() - arm, c.y() }, key) },
        { GBAKeys::down, "Down", squareAround({ c.x(), c.y() + arm }, key) },
        { GBAKeys::right, "Right", squareAround({ c.x() + arm, c.y() }, key) },
    } };
}

std::vector<QRectF> ControlLayout::portraitShoulderFrames(QSizeF size)
{
    std::vector<ControlLayout::Button> shoulders;
    for (const Button& button : ControlLayout(size, ControlLayoutMode::portrait, 0, 0).buttons) {
        if (button.key == GBAKeys::l || button.key == GBAKeys::r)
            shoulders.push_back(button);
    }
    // Sorting by position makes the result independent of the order in which the layout lists its
    // buttons.
    std::stable_sort(shoulders.begin(), shoulders.end(),
        [](const Button& lhs, const Button& rhs) { return lhs.frame.left() < rhs.frame.left(); });
    std::vector<QRectF> frames;
    for (const Button& shoulder : shoulders)
        frames.push_back(shoulder.frame);
    return frames;
}

QRectF ControlLayout::landscapePictureRoom(QSizeF size)
{
    constexpr double gap = 4;
    const ControlLayout layout(size, ControlLayoutMode::landscape, 0, 0);
    // Starts at the rim of the pad's touch circle; the right arm can reach further on a small pad,
    // so it is checked too.
    double left = layout.pad.right() + 3;
    for (const Direction& direction : layout.directions())
        left = std::max(left, direction.frame.right());
    double right = layout.bounds.width();
    double bottom = layout.bounds.height();
    for (const Button& button : layout.buttons) {
        const QRectF hit = button.hitRect();
        // Select and Start limit the room from below; the others limit it from the side their
        // centre is on. At 800 × 360 the pad's rim ends at 170.8 and B begins near 643.8, so the
        // room starts at 174.8 and is about 465 wide.
        if (button.key == GBAKeys::select || button.key == GBAKeys::start)
            bottom = std::min(bottom, hit.top());
        else if (hit.center().x() < layout.bounds.width() / 2)
            left = std::max(left, hit.right());
        else
            right = std::min(right, hit.left());
    }
    const double top = prylcore::ExtendedViewGeometry::landscapeToolbarRowHeight + gap;
    return { left + gap, top, std::max(0.0, right - left - 2 * gap), std::max(0.0, bottom - gap - top) };
}

QRectF ControlLayout::badgeFrame(QSizeF size)
{
    return ControlLayout(size, ControlLayoutMode::portrait, 0, 0).badge;
}

} // namespace quorhost
