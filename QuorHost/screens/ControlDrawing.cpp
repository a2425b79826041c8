/*
 * Paints the game controls with QPainter in two styles: flat outlined shapes for landscape and
 * shaded relief keys for portrait. drawControls() prepares a transparent image and passes the
 * painter to the routine for the mode, which draws the pad first and then each button with its
 * label on top. Small helpers build the outlines as paths, and the surface helpers shade those
 * paths in layers, so the order of their calls decides what stays visible. No state is kept
 * between calls. The geometry functions report which parts of the image the artwork can touch, and
 * controlsOpacity() only returns a value that the painting here does not apply.
 */
#include "ControlDrawing.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorhost {
namespace {

using prylcore::GBAKeys;

const QColor landscapeOutline = QColor::fromRgbF(0.83f, 0.78f, 0.96f);
const QColor landscapeGlyph = QColor::fromRgbF(0.94f, 0.90f, 1.0f);

QColor whiteAt(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

QColor blackAt(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}

// Takes three channels because the tones are mostly tinted slightly towards blue or violet, such
// as 0.43, 0.44, 0.49.
QColor grey(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

// A key with its unit step on the pad. The y axis points down, so up is (0, -1); the same step
// also serves as the forward vector of the arrows.
struct PadDirection {
    GBAKeys key;
    double dx;
    double dy;
};

constexpr PadDirection padDirections[] = {
    { GBAKeys::up, 0, -1 },
    { GBAKeys::down, 0, 1 },
    { GBAKeys::left, -1, 0 },
    { GBAKeys::right, 1, 0 },
};

QRectF centreSquare(const QRectF& pad)
{
    // Both sides come from the width, so a square pad divides into nine equal cells with this one
    // in the middle.
    const double third = pad.width() / 3;
    return { pad.center().x() - third / 2, pad.center().y() - third / 2, third, third };
}

QRectF armSquare(const QRectF& pad, const PadDirection& direction)
{
    const double third = pad.width() / 3;
    // One cell away from the centre: on a pad 120 wide starting at 0, the centre spans 40 to 80
    // and the right arm 80 to 120.
    return centreSquare(pad).translated(direction.dx * third, direction.dy * third);
}

bool isPressed(const ControlLayout::Button& button, GBAKeys pressed)
{
    return pressed.contains(button.key);
}

// A plus shape: eight outer corners rounded by `outerRadius`, the four inner ones by 3.
QPainterPath crossPath(const QRectF& outer, const QRectF& centre, double outerRadius)
{
    // Clockwise from the top arm's left corner. The order matters: it puts the four inner corners
    // at indices 2, 5, 8 and 11, which radiusAt() picks out by the remainder 2.
    const QPointF corners[] = {
        { centre.left(), outer.top() },
        { centre.right(), outer.top() },
        { centre.right(), centre.top() },
        { outer.right(), centre.top() },
        { outer.right(), centre.bottom() },
        { centre.right(), centre.bottom() },
        { centre.right(), outer.bottom() },
        { centre.left(), outer.bottom() },
        { centre.left(), centre.bottom() },
        { outer.left(), centre.bottom() },
        { outer.left(), centre.top() },
        { centre.left(), centre.top() },
    };
    constexpr int count = 12;
    const auto radiusAt = [&](int index) { return index % 3 == 2 ? 3.0 : outerRadius; };
    QPainterPath path;
    // Starts halfway along the top arm's left edge, on a straight stretch, so that the first
    // corner can be rounded like the others and the closing line is straight.
    const QPointF start = (corners[count - 1] + corners[0]) / 2;
    path.moveTo(start);
    for (int index = 0; index < count; ++index) {
        const QPointF corner = corners[index];
        const QPointF before = corners[(index + count - 1) % count];
        const QPointF after = corners[(index + 1) % count];
        const auto towards = [&](QPointF target, double length) {
            const QPointF delta = target - corner;
            const double span = std::hypot(delta.x(), delta.y());
            // At most half an edge is used, so the roundings at its two ends cannot overlap. A
            // zero-length edge returns the corner itself and avoids dividing by zero.
            return span <= 0 ? corner : corner + delta * (std::min(length, span / 2) / span);
        };
        const double radius = radiusAt(index);
        path.lineTo(towards(before, radius));
        // The corner is the curve's control point, so the curve leaves and meets the two edges
        // along their own directions.
        path.quadTo(corner, towards(after, radius));
    }
    path.closeSubpath();
    return path;
}

// The path scaled about its rectangle so that the rectangle shrinks by `amount` on every side.
QPainterPath insetArtwork(const QPainterPath& path, const QRectF& rect, double amount)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    // A rectangle 40 wide with an amount of 2 scales by 0.9. A negative amount enlarges the path,
    // and the floor of 0.1 keeps a large amount from collapsing or flipping it.
    const double sx = std::max((rect.width() - 2 * amount) / rect.width(), 0.1);
    const double sy = std::max((rect.height() - 2 * amount) / rect.height(), 0.1);
    QTransform transform;
    // Points are scaled first and then moved. The shift puts the left edge at left + amount and,
    // unless the floor applies, the right edge at right - amount.
    transform.translate(amount + (1 - sx) * rect.left(), amount + (1 - sy) * rect.top());
    transform.scale(sx, sy);
    return transform.map(path);
}

QLinearGradient verticalGradient(const QRectF& over, QColor top, QColor bottom)
{
    QLinearGradient gradient(
        QPointF(over.center().x(), over.top()), QPointF(over.center().x(), over.bottom()));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

void stroke(QPainter& painter, const QPainterPath& path, QColor color, double width)
{
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A key standing out of the body: rim, side, face, inner face, highlight and outline.
void raisedSurface(
    QPainter& painter, const QPainterPath& path, const QRectF& rect, QColor top, QColor bottom, bool pressed)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The negative inset makes the rim 1.15 larger on every side. Portrait keys arrive already
    // moved down by 2 when pressed, so moving the rim up by 2 leaves it nearly where it was while
    // the key sinks into it.
    const QPainterPath rim = insetArtwork(path.translated(0, pressed ? -2 : 0), rect, -1.15);
    painter.fillPath(rim, verticalGradient(rim.boundingRect(), blackAt(0.25), whiteAt(0.12)));
    stroke(painter, rim, blackAt(0.12), 0.55);

    // The side shows 1.9 below the key at rest but only 0.35 when pressed, which makes the key
    // look lower. Its shadow lies a little further down and is painted first, so that the side
    // covers most of it.
    const QPainterPath side = path.translated(0, pressed ? 0.35 : 1.9);
    painter.fillPath(side.translated(0, pressed ? 0.35 : 1.2), blackAt(pressed ? 0.14 : 0.23));
    painter.fillPath(
        side, verticalGradient(side.boundingRect(), grey(0.68, 0.68, 0.73), grey(0.43, 0.44, 0.49)));

    const double faceLevel = pressed ? 0.89 : 0.995;
    painter.fillPath(
        path, verticalGradient(rect, grey(faceLevel, faceLevel, faceLevel), grey(0.59, 0.60, 0.65)));

    // Insetting the inner face leaves the face below visible as a narrow bevel. A key 40 high gets
    // an inset of 1.8.
    const QPainterPath inner = insetArtwork(path, rect, std::clamp(0.045 * rect.height(), 1.3, 2.3));
    painter.fillPath(inner, verticalGradient(inner.boundingRect(), top, bottom));
    stroke(painter, inner, blackAt(pressed ? 0.13 : 0.06), 0.5);

    painter.save();
    // Limits the highlight to the upper part of the key, as if lit from above. The restore below
    // lifts the clip again, so that the last outline runs all the way round.
    painter.setClipRect(QRectF(rect.left() - 1, rect.top() - 1, rect.width() + 2, 0.48 * rect.height()));
    stroke(painter, inner, whiteAt(pressed ? 0.2 : 0.62), 0.65);
    painter.restore();
    stroke(painter, path, blackAt(0.1), 0.5);
}

// A hollow or glyph pressed into the body.
void recessedSurface(QPainter& painter, const QPainterPath& path, const QRectF& rect, bool pressed)
{
    // The light copy sits 0.9 lower and is then covered except for a thin bright lower lip.
    painter.fillPath(path.translated(0, 0.9), whiteAt(0.66));
    // Darker at the top than at the bottom, the reverse of a raised key, which makes the shape
    // read as a hollow.
    painter.fillPath(path,
        pressed ? verticalGradient(rect, grey(0.52, 0.52, 0.58), grey(0.65, 0.65, 0.71))
                : verticalGradient(rect, grey(0.65, 0.65, 0.70), grey(0.78, 0.78, 0.82)));
    stroke(painter, path, blackAt(0.04), 0.5);
    painter.save();
    // Only the upper edge gets the dark line, as the shadow the rim casts into the hollow.
    painter.setClipRect(QRectF(rect.left() - 1, rect.top() - 1, rect.width() + 2, 0.42 * rect.height()));
    stroke(painter, path, blackAt(pressed ? 0.23 : 0.12), 0.9);
    painter.restore();
}

QPainterPath roundedKey(const QRectF& rect, bool round)
{
    // Half the width turns a square frame into a circle; half the height gives a wide key fully
    // rounded ends.
    const double radius = round ? rect.width() / 2 : rect.height() / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void drawLabel(QPainter& painter, const QString& text, const QRectF& around, QFont font, QColor color)
{
    painter.setFont(font);
    painter.setPen(color);
    // The rectangle grows by its own size on every side, so a label larger than its key still has
    // room and stays centred on it.
    painter.drawText(around.adjusted(-around.width(), -around.height(), around.width(), around.height()),
        Qt::AlignCenter, text);
}

QFont boldFont(double size, QFont::Weight weight = QFont::Bold)
{
    QFont font;
    // Qt does not accept a pixel size of zero or less, so a very small layout still gets 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

void drawLandscapePad(QPainter& painter, const QRectF& pad, GBAKeys pressed, QColor color)
{
    const double third = pad.width() / 3;
    // The inset of 1 keeps the outline, which is centred on the path, inside the pad's frame.
    const QPainterPath cross
        = crossPath(pad.adjusted(1, 1, -1, -1), centreSquare(pad), std::min(0.22 * third, 14.0));
    painter.fillPath(cross, color);
    stroke(painter, cross, landscapeOutline, 1.5);
    const double lineWidth = std::clamp(0.06 * third, 2.0, 3.0);
    for (const PadDirection& direction : padDirections) {
        const QRectF arm = armSquare(pad, direction);
        const bool down = pressed.contains(direction.key);
        if (down) {
            QPainterPath highlight;
            highlight.addRoundedRect(arm.adjusted(4, 4, -4, -4), 7, 7);
            painter.fillPath(highlight, whiteAt(0.18));
        }
        const double k = 0.19 * third;
        const QPointF c = arm.center();
        const QPointF forward(direction.dx, direction.dy);
        // The forward vector turned by a quarter. With the two vectors, the same three points draw
        // all four arrows: pointing right, the tip lies k to the right of the centre and the ends
        // 0.4 k to the left, k above and below.
        const QPointF across(-direction.dy, direction.dx);
        QPainterPath chevron;
        chevron.moveTo(c - 0.4 * k * forward + k * across);
        chevron.lineTo(c + k * forward);
        chevron.lineTo(c - 0.4 * k * forward - k * across);
        stroke(painter, chevron, down ? Qt::white : landscapeGlyph, lineWidth);
    }
    QPainterPath ring;
    // An inset of 0.23 on each side leaves a ring 0.54 of the cell wide: 21.6 in a cell of 40.
    ring.addEllipse(centreSquare(pad).adjusted(0.23 * third, 0.23 * third, -0.23 * third, -0.23 * third));
    stroke(painter, ring, landscapeGlyph, lineWidth);
}

void drawCombinedKey(QPainter& painter, const ControlLayout::Button& button, bool down, QColor color)
{
    // The body, not the frame, is filled, so the key keeps clear of the round buttons it must
    // avoid.
    const QRectF r = combinedKeyBody(button);
    QPainterPath shape;
    shape.addRoundedRect(r, 0.2 * r.height(), 0.2 * r.height());
    painter.fillPath(shape, color);
    if (down)
        painter.fillPath(shape, whiteAt(0.22));
    stroke(painter, shape, landscapeOutline, 1.5);
}

void drawPortraitPad(QPainter& painter, const QRectF& pad, GBAKeys pressed)
{
    const double side = pad.width();
    const QRectF wellRect = pad.adjusted(-3, -3, 3, 3);
    QPainterPath well;
    well.addEllipse(wellRect);
    painter.fillPath(well, verticalGradient(wellRect, blackAt(0.13), whiteAt(0.04)));
    painter.save();
    // Clips to the lower half, so the light line marks only the lower rim of the well.
    painter.setClipRect(
        QRectF(wellRect.left() - 1, wellRect.center().y(), wellRect.width() + 2, wellRect.height() / 2 + 1));
    stroke(painter, well, whiteAt(0.18), 0.65);
    painter.restore();

    const QRectF outer = pad.adjusted(1, 1, -1, -1);
    // The cross is drawn unpressed whatever is held: a direction shows its own hollow on its arm
    // instead of sinking the whole pad.
    raisedSurface(painter, crossPath(outer, centreSquare(pad), 6), outer, grey(0.93, 0.93, 0.95),
        grey(0.79, 0.79, 0.83), false);

    const double arrow = std::clamp(side / 6, 18.0, 30.0);
    for (const PadDirection& direction : padDirections) {
        const QRectF arm = armSquare(pad, direction).adjusted(3, 3, -3, -3);
        const bool down = pressed.contains(direction.key);
        if (down) {
            QPainterPath hollow;
            hollow.addRoundedRect(arm, 6, 6);
            painter.fillPath(hollow, verticalGradient(arm, blackAt(0.18), blackAt(0.035)));
        }
        // The arrow drops by 1 with its pressed arm. Its bounding square further down is built
        // from the same centre, so the shading moves along.
        const QPointF c = arm.center() + QPointF(0, down ? 1 : 0);
        const QPointF forward(direction.dx, direction.dy);
        const QPointF across(-direction.dy, direction.dx);
        QPainterPath triangle;
        // With an arrow size of 24, the tip lies 12 ahead of the centre and the base 12 behind it,
        // reaching 10.32 to either side.
        triangle.moveTo(c + arrow / 2 * forward);
        triangle.lineTo(c - arrow / 2 * forward + 0.86 * arrow / 2 * across);
        triangle.lineTo(c - arrow / 2 * forward - 0.86 * arrow / 2 * across);
        triangle.closeSubpath();
        recessedSurface(painter, triangle, QRectF(c.x() - arrow / 2, c.y() - arrow / 2, arrow, arrow), down);
    }
    // A pad 120 wide gives 18.4; small pads stop at 16 and large ones at 28.
    const double dimple = std::clamp(0.46 * side / 3, 16.0, 28.0);
    const QRectF dimpleRect(pad.center().x() - dimple / 2, pad.center().y() - dimple / 2, dimple, dimple);
    QPainterPath dimplePath;
    dimplePath.addEllipse(dimpleRect);
    recessedSurface(painter, dimplePath, dimpleRect, false);
}

// The shoulder key's outline: square inner corner, curved outer edge (mirrored for R).
QPainterPath shoulderPath(const QRectF& r, bool mirrored)
{
    const double c = 0.12 * r.height();
    const double h = r.height();
    QPainterPath path;
    path.moveTo(r.left() + c, r.top());
    path.lineTo(r.right() - c, r.top());
    path.quadTo(QPointF(r.right(), r.top()), QPointF(r.right(), r.top() + c));
    // The long outer curve: at a height of 50 it leaves the right edge 6 below the top and meets
    // the bottom edge 44 in from the right.
    path.cubicTo(QPointF(r.right(), r.top() + 0.65 * h), QPointF(r.right() - 0.3 * h, r.bottom()),
        QPointF(r.right() - 0.88 * h, r.bottom()));
    path.lineTo(r.left() + c, r.bottom());
    path.quadTo(QPointF(r.left(), r.bottom()), QPointF(r.left(), r.bottom() - c));
    path.lineTo(r.left(), r.top() + c);
    path.quadTo(QPointF(r.left(), r.top()), QPointF(r.left() + c, r.top()));
    path.closeSubpath();
    if (!mirrored)
        return path;
    QTransform mirror;
    // Maps x to twice the centre minus x, so the mirrored key fills the same rectangle.
    mirror.translate(2 * r.center().x(), 0);
    mirror.scale(-1, 1);
    return mirror.map(path);
}

// How far the artwork of a control reaches beyond its frame: the pad's well, rims, shadows and the pressed
// offset stay within a few points.
constexpr int artworkMargin = 6;

} // namespace

QImage drawControls(const ControlLayout& layout, ControlLayoutMode mode, GBAKeys pressed,
    QColor landscapeColor, qreal pixelRatio)
{
    // The image is sized in device pixels, while the ratio set next lets the painter work in
    // layout units: 100 by 50 at ratio 2 becomes 200 by 100 pixels. Only the size of the bounds is
    // used and nothing is translated, so layout coordinates are taken as image coordinates.
    QImage image((layout.bounds.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage has undefined content, so it must be cleared before the controls are painted
    // over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (mode == ControlLayoutMode::landscape)
        drawLandscapeControls(painter, layout, pressed, landscapeColor);
    else
        drawPortraitControls(painter, layout, pressed);
    return image;
}

QRectF combinedKeyBody(const ControlLayout::Button& button)
{
    // Clear of the circles by this much, as A and B keep their gap.
    constexpr double gap = 3;
    // Same inset as the other landscape keys, leaving room for the outline.
    QRectF body = button.frame.adjusted(1, 1, -1, -1);
    for (const QRectF& circle : button.excludedCircles) {
        // Each circle is judged against the body as trimmed so far. One centred left of it moves
        // the left edge: a circle ending at 40 gives 43. Otherwise one centred above moves the
        // top. The maximum keeps an edge from moving outwards.
        if (circle.center().x() < body.left())
            body.setLeft(std::max(body.left(), circle.right() + gap));
        else if (circle.center().y() < body.top())
            body.setTop(std::max(body.top(), circle.bottom() + gap));
    }
    return body;
}

std::vector<QRect> controlsArtworkAreas(const ControlLayout& layout)
{
    const QRect bounds = layout.bounds.toAlignedRect();
    const auto area = [&](const QRectF& frame) {
        // Rounds outwards to whole units before adding the margin, so fractional edges stay
        // covered. The margin has to hold the furthest artwork, such as a resting key's shadow 3.1
        // below its frame; the cut keeps the area inside the layout.
        return frame.toAlignedRect().adjusted(-artworkMargin, -artworkMargin, artworkMargin, artworkMargin)
            & bounds;
    };
    std::vector<QRect> areas { area(layout.pad) };
    for (const auto& button : layout.buttons)
        areas.push_back(area(button.frame));
    // Joining two areas can make the joint one reach a third: join until no two overlap.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t first = 0; first < areas.size() && !joined; ++first)
            for (std::size_t second = first + 1; second < areas.size() && !joined; ++second)
                if (areas[first].intersects(areas[second])) {
                    // The union replaces the first area and the second is removed. Each join
                    // leaves one area fewer, so the outer loop ends; the search restarts because
                    // the enlarged area may now touch one already passed.
                    areas[first] |= areas[second];
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(second));
                    joined = true;
                }
    }
    // An area cut away entirely by the bounds is left empty and would stand for nothing.
    std::erase_if(areas, [](const QRect& area) { return area.isEmpty(); });
    return areas;
}

double controlsOpacity(ControlLayoutMode mode, bool enabled)
{
    // Being disabled outweighs the mode, so both modes then share one value.
    if (!enabled)
        return 0.38;
    return mode == ControlLayoutMode::landscape ? 0.45 : 1.0;
}

void drawLandscapeControls(QPainter& painter, const ControlLayout& layout, GBAKeys pressed, QColor color)
{
    drawLandscapePad(painter, layout.pad, pressed, color);
    for (const auto& button : layout.buttons) {
        QRectF r = button.frame.adjusted(1, 1, -1, -1);
        const bool down = isPressed(button, pressed);
        double labelSize = 0;
        if (button.key == (GBAKeys::a | GBAKeys::b)) {
            drawCombinedKey(painter, button, down, color);
            // The size comes from the full frame's width, so it must be taken before r is narrowed
            // to the body, on which the label is then centred. A width of 50 gives 16.
            labelSize = std::min(std::max(0.32 * r.width(), 14.0), 18.0);
            r = combinedKeyBody(button);
        } else {
            const QPainterPath key = roundedKey(r, button.round);
            painter.fillPath(key, color);
            if (down)
                painter.fillPath(key, whiteAt(0.22));
            stroke(painter, key, landscapeOutline, 1.5);
            if (button.round)
                labelSize = std::min(0.48 * r.width(), 40.0);
            else if (button.key == GBAKeys::l || button.key == GBAKeys::r)
                labelSize = std::min(0.6 * r.height(), 24.0);
            else
                labelSize = std::min(std::max(0.19 * r.width(), 11.0), 15.0);
        }
        drawLabel(painter, button.label.toUpper(), r, boldFont(labelSize), landscapeGlyph);
    }
}

void drawPortraitControls(QPainter& painter, const ControlLayout& layout, GBAKeys pressed)
{
    drawPortraitPad(painter, layout.pad, pressed);
    for (const auto& button : layout.buttons) {
        const bool down = isPressed(button, pressed);
        // A pressed key moves down by 2 with its label; raisedSurface() counts on this distance
        // when it holds the rim in place.
        const QRectF r = button.frame.translated(0, down ? 2 : 0);
        const bool shoulder = button.key == GBAKeys::l || button.key == GBAKeys::r;
        if (shoulder) {
            // The path is built for a key with its long curve on the right, so only the R key is
            // mirrored.
            raisedSurface(painter, shoulderPath(r, button.key == GBAKeys::r), r,
                down ? grey(0.78, 0.76, 0.85) : grey(0.93, 0.91, 0.98), grey(0.71, 0.68, 0.80), down);
        } else {
            raisedSurface(painter, roundedKey(r, button.round), r,
                down ? grey(0.78, 0.78, 0.82) : grey(0.94, 0.94, 0.96), grey(0.78, 0.78, 0.82), down);
        }
        // Round keys size their letter by width and shoulder keys by height; the rest use a small
        // share of their width, so 70 wide gives 12.6, rounded to 13 pixels below.
        const double size = button.round ? std::min(std::max(0.52 * r.width(), 23.0), 40.0)
            : shoulder                   ? std::min(0.58 * r.height(), 24.0)
                                         : std::min(std::max(0.18 * r.width(), 10.0), 15.0);
        QFont font("HelveticaNeue-CondensedBold");
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        font.setWeight(QFont::Medium);
        // Only the small capital labels are spaced out; the letters on round and shoulder keys
        // keep their normal spacing.
        font.setLetterSpacing(QFont::AbsoluteSpacing, button.round || shoulder ? 0 : 0.7);
        const QString text = button.round ? button.label : button.label.toUpper();
        // Engraved: a light copy just below, then the label itself.
        drawLabel(painter, text, r.translated(0, 0.8), font, whiteAt(0.7));
        // Drawn last and 0.8 higher, so it covers the light copy except for a thin lower edge.
        drawLabel(painter, text, r, font, shoulder ? grey(0.48, 0.45, 0.56) : grey(0.53, 0.53, 0.57));
    }
}

} // namespace quorhost
