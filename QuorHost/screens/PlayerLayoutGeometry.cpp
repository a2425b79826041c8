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

QVariantMap describe(const ExtendedViewLayout& layout, const ExtendedViewRect& visible, double statusTopInset,
    const QRectF& chat)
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
        { "chat", chat },
    };
}

// What the passive chat feed needs at least: a few words a line, three lines of its small type.
constexpr double chatRoomWidth = 100;
constexpr double chatRoomHeight = 52;
// Between the feed and the picture, a control or the window's edge.
constexpr double chatGap = 6;

QRectF spanning(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The first of the rooms that the chat feed fits in, or an empty rectangle.
QRectF firstChatRoom(std::initializer_list<QRectF> rooms)
{
    for (const QRectF& room : rooms) {
        if (room.width() >= chatRoomWidth && room.height() >= chatRoomHeight)
            return room;
    }
    return {};
}

// Beside the picture: left of it between the L button and the pad, else right of it between the R button
// and the face buttons.
QRectF landscapeChatRoom(QSizeF size, const QRectF& core)
{
    const ControlLayout controls(size, ControlLayoutMode::landscape, 0, 0);
    double leftTop = ExtendedViewGeometry::landscapeToolbarRowHeight;
    double rightTop = leftTop;
    double rightBottom = size.height();
    for (const ControlLayout::Button& button : controls.buttons) {
        const QRectF hit = button.hitRect();
        if (button.key == prylcore::GBAKeys::l)
            leftTop = std::max(leftTop, hit.bottom());
        else if (button.key == prylcore::GBAKeys::r)
            rightTop = std::max(rightTop, hit.bottom());
        else if (button.key != prylcore::GBAKeys::select && button.key != prylcore::GBAKeys::start)
            rightBottom = std::min(rightBottom, hit.top());
    }
    const double leftBottom = std::min(controls.pad.top() - 3, controls.directions().front().frame.top());
    return firstChatRoom({
        spanning(chatGap, leftTop + chatGap, core.left() - chatGap, leftBottom - chatGap),
        spanning(core.right() + chatGap, rightTop + chatGap, size.width() - chatGap, rightBottom - chatGap),
    });
}

// The connection avatar is never drawn smaller than the smallest badge the controls make room for.
constexpr double smallestAvatar = 48;

struct PortraitChat {
    QRectF room;
    QRectF avatar;
};

// Above the picture, else below it in the bezel, else between the shoulder buttons above the connection
// avatar, which gives way for it: it shrinks towards its bottom edge as far as the feed needs, not below its
// smallest size. Both in the screen's coordinates.
PortraitChat portraitChat(double width, const QRectF& core, const QRectF& panel)
{
    const ControlLayout controls(panel.size(), ControlLayoutMode::portrait, 0, 0);
    double shouldersLeft = 0;
    double shouldersRight = width;
    for (const ControlLayout::Button& button : controls.buttons) {
        if (button.key == prylcore::GBAKeys::l)
            shouldersLeft = button.hitRect().right();
        else if (button.key == prylcore::GBAKeys::r)
            shouldersRight = button.hitRect().left();
    }
    QRectF avatar = ControlLayout::badgeFrame(panel.size()).translated(panel.topLeft());
    const QRectF beside = firstChatRoom({
        spanning(chatGap, ExtendedViewGeometry::portraitToolbarHeight + chatGap, width - chatGap,
            core.top() - chatGap),
        spanning(chatGap, core.bottom() + chatGap, width - chatGap, panel.top() - chatGap),
    });
    if (!beside.isEmpty())
        return { beside, avatar };
    const double top = panel.top() + chatGap;
    const double side = avatar.height() - std::max(0.0, top + chatRoomHeight + chatGap - avatar.top());
    if (side >= smallestAvatar && side < avatar.height())
        avatar = QRectF(avatar.center().x() - side / 2, avatar.bottom() - side, side, side);
    return { firstChatRoom({ spanning(
                 shouldersLeft + chatGap, top, shouldersRight - chatGap, avatar.top() - chatGap) }),
        avatar };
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
    const QRectF controls(0, picturesBottom, width,
        std::max(0.0, std::min(layout.controlsHeight, height - portraitBottomPadding - picturesBottom)));
    const PortraitChat chat = portraitChat(width, toRect(layout.stage.core), controls);
    QVariantMap answer = describe(layout.stage, visible, portraitStatusTopInset, chat.room);
    answer.insert("controls", controls);
    answer.insert("avatar", chat.avatar);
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
    return describe(
        layout, visible, statusTopInset, landscapeChatRoom({ width, height }, toRect(layout.core)));
}

namespace {

bool keepsWholePicture(double width, double height)
{
    for (const bool extended : { false, true }) {
        const QRectF core = PlayerLayoutGeometry::landscape(width, height, 1, extended)["core"].toRectF();
        if (core.width() < 240 - 1e-9 || core.height() < 160 - 1e-9)
            return false;
    }
    return true;
}

} // namespace

QSizeF PlayerLayoutGeometry::smallestScreen()
{
    static const QSizeF smallest = [] {
        // The controls beside the picture grow with the height up to about this, and the room below the
        // toolbar row grows with the height alone: a width found here holds at every height.
        constexpr double tall = 1000;
        constexpr double widest = 4000;
        double width = 240;
        while (width < widest && !keepsWholePicture(width, tall))
            ++width;
        double height = 160;
        while (height < tall && !keepsWholePicture(width, height))
            ++height;
        return QSizeF(width, height);
    }();
    return smallest;
}

QVariantList PlayerLayoutGeometry::portraitShoulderFrames(double width, double height)
{
    QVariantList frames;
    for (const QRectF& frame : ControlLayout::portraitShoulderFrames({ width, height }))
        frames.append(frame);
    return frames;
}

} // namespace quorhost
