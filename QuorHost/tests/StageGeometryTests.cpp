#include "QuorHost/player/ConnectionBadge.hpp"
#include "QuorHost/screens/ControlLayout.hpp"
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"

#include <gtest/gtest.h>

#include <QRectF>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorhost::testing {
namespace {

using prylservices::GameConnectionDisplayState;

TEST(ConnectionBadgeTest, TextFollowsTheStateAndANewCampaign)
{
    struct Case {
        GameConnectionDisplayState::Case state;
        bool newCampaign;
        const char* text;
    };
    const std::vector<Case> cases {
        { GameConnectionDisplayState::online, false, "" },
        { GameConnectionDisplayState::online, true, "" },
        { GameConnectionDisplayState::offline, false, "OFFLINE" },
        { GameConnectionDisplayState::offline, true, "OFFLINE" },
        { GameConnectionDisplayState::checking, false, "CHECKING CONNECTION" },
        { GameConnectionDisplayState::checking, true, "NEW GAME · LOCAL SAVE" },
        { GameConnectionDisplayState::connecting, true, "NEW GAME · LOCAL SAVE" },
        { GameConnectionDisplayState::saveSyncRequired, false, "SAVE SYNC REQUIRED" },
        { GameConnectionDisplayState::saveSyncRequired, true, "NEW GAME · LOCAL SAVE" },
        { GameConnectionDisplayState::syncing, true, "NEW GAME · LOCAL SAVE" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(
            ConnectionBadge::stateName(entry.state, true).toStdString() + (entry.newCampaign ? " new" : ""));
        EXPECT_EQ(ConnectionBadge::text(entry.state, entry.newCampaign, true).toStdString(), entry.text);
        // Without a character the game is played locally, whatever the hub's state.
        EXPECT_EQ(
            ConnectionBadge::text(entry.state, entry.newCampaign, false).toStdString(), "PLAYED LOCALLY");
        EXPECT_EQ(ConnectionBadge::stateName(entry.state, false), "local");
    }
}

struct Margins {
    int left, right, top, bottom;
};

Margins marginsOf(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    return { map["left"].toInt(), map["right"].toInt(), map["top"].toInt(), map["bottom"].toInt() };
}

void expectMargins(const QVariant& value, Margins expected, const char* what)
{
    const Margins actual = marginsOf(value);
    EXPECT_EQ(actual.left, expected.left) << what;
    EXPECT_EQ(actual.right, expected.right) << what;
    EXPECT_EQ(actual.top, expected.top) << what;
    EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

void expectRect(const QVariant& value, QRectF expected, const char* what)
{
    const QRectF actual = value.toRectF();
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

// Worked by hand from the layout rules: a desktop window has no safe-area insets and a pixel scale of 1.
TEST(PlayerLayoutGeometryTest, LandscapeLayoutsOverATableOfSizes)
{
    struct Case {
        double width, height;
        bool extended;
        QRectF core, canvas;
        Margins sides, pins;
        double statusTopInset;
    };
    // The picture keeps clear of the controls: it lies in the room they leave, below the toolbar row (52
    // down), right of the pad and left of B and R, above Select's touch area, 4 points from each.
    const std::vector<Case> cases {
        // Off, 960 × 640: the room is x 200 … 791.13, y 52 … 580; scale 591.13 / 240, centred in it.
        { 960, 640, false, { 200, 119, 591.13, 394.09 }, { 200, 119, 591.13, 394.09 }, { 0, 0, 0, 0 },
            { 0, 0, 0, 0 }, 6 },
        // Off, a wide window: the room's height (52 … 342) sets the scale, 290 / 160.
        { 1000, 400, false, { 294, 52, 435, 290 }, { 294, 52, 435, 290 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 6 },
        // On: the same room; the bands reach the window's edges from the picture moved into it, and the
        // toolbar row hides 48 points at the top.
        { 960, 640, true, { 200, 119, 591.13, 394.09 }, { -1.97, -1.69, 963.05, 642.86 }, { 82, 69, 49, 52 },
            { 1, 1, 21, 1 }, 6 },
        // On, a wide window: scale 190 / 160 = 1.1875; the bands stop at their 192-pixel limit.
        { 750, 300, true, { 239, 52, 285, 190 }, { 11, -0.25, 739.81, 300.44 }, { 192, 191, 44, 49 },
            { 0, 1, 41, 1 }, 6 },
        // On, 690 × 680: the room between the pad (right edge 181.6) and B (left edge 542.34) sets the scale.
        { 690, 680, true, { 186, 218, 352.74, 235.16 }, { -0.66, 29.87, 690.77, 611.41 },
            { 127, 103, 128, 128 }, { 1, 1, 13, 0 }, 6 },
        // On, 1080 × 680: the picture of scale 680 / 240 already lies in the room and stays as it was.
        { 1080, 680, true, { 200, 113, 680, 453.33 }, { -1.17, -0.33, 1082.33, 680 }, { 71, 71, 40, 40 },
            { 1, 1, 18, 0 }, 6 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.width) + "x" + std::to_string(entry.height)
            + (entry.extended ? " extended" : ""));
        const QVariantMap layout
            = PlayerLayoutGeometry::landscape(entry.width, entry.height, 1, entry.extended);
        expectRect(layout["area"], { 0, 0, entry.width, entry.height }, "area");
        expectRect(layout["core"], entry.core, "core");
        expectRect(layout["canvas"], entry.canvas, "canvas");
        expectMargins(layout["sides"], entry.sides, "sides");
        expectMargins(layout["pins"], entry.pins, "pins");
        EXPECT_DOUBLE_EQ(layout["statusTopInset"].toDouble(), entry.statusTopInset);
    }
}

// At every size the window allows, down to its minimum of 480 × 320, no touch area of the landscape controls
// meets the toolbar row or the picture.
TEST(PlayerLayoutGeometryTest, TheLandscapeControlsNeverCoverTheToolbarRowOrThePicture)
{
    for (const QSizeF size : { QSizeF(480, 320), QSizeF(690, 680), QSizeF(1080, 680), QSizeF(1600, 900),
             QSizeF(560, 560), QSizeF(2000, 330), QSizeF(480, 600) }) {
        ASSERT_TRUE(PlayerLayoutGeometry::isLandscape(size.width(), size.height())) << size.width();
        const ControlLayout controls(size, ControlLayoutMode::landscape, 0, 0);
        std::vector<std::pair<std::string, QRectF>> areas { { "pad", controls.pad.adjusted(-3, -3, 3, 3) } };
        for (const auto& direction : controls.directions())
            areas.emplace_back(direction.label.toStdString(), direction.frame);
        for (const auto& button : controls.buttons)
            areas.emplace_back(button.label.toStdString(), button.hitRect());
        const QRectF toolbarRow(0, 0, size.width(), 48);
        for (const bool extended : { false, true }) {
            const QRectF core
                = PlayerLayoutGeometry::landscape(size.width(), size.height(), 1, extended)["core"].toRectF();
            EXPECT_GE(core.width(), 200) << size.width() << "x" << size.height();
            for (const auto& [name, area] : areas) {
                const std::string what = name + " at " + std::to_string(size.width()) + "x"
                    + std::to_string(size.height()) + (extended ? " extended" : "");
                EXPECT_FALSE(area.intersects(core)) << what;
                EXPECT_FALSE(area.intersects(toolbarRow)) << what;
            }
        }
    }
    // A taller window keeps the portrait layout where its controls have their room below the picture.
    EXPECT_FALSE(PlayerLayoutGeometry::isLandscape(700, 1000));
    EXPECT_FALSE(PlayerLayoutGeometry::isLandscape(480, 720));
    EXPECT_TRUE(PlayerLayoutGeometry::isLandscape(480, 600));
}

TEST(PlayerLayoutGeometryTest, PortraitLayoutsOverATableOfSizes)
{
    struct Case {
        double width, height;
        bool extended;
        QRectF core;
        Margins sides;
        // Pins: the toolbar row hides the top; the controls hide what reaches into their recess.
        int topPins;
        // Below the toolbar row, the picture and its bezel.
        double controlsTop;
    };
    const std::vector<Case> cases {
        // m = 280, spare 488, bezel 192, top bezel 40, controls 296.
        { 420, 820, false, { 0, 84, 420, 280 }, { 0, 0, 0, 0 }, 0, 516 },
        // c = 96 + 44 = 140 at scale 1.75: 80 pixels above the core, 44 points of them under the toolbar.
        { 420, 820, true, { 0, 140, 420, 280 }, { 0, 0, 80, -1 }, 26, 516 },
        // m = 240, spare 148: no bezel; c = 44 at scale 1.5.
        { 360, 440, true, { 0, 44, 360, 240 }, { 0, 0, 30, -1 }, 30, 284 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.width) + "x" + std::to_string(entry.height)
            + (entry.extended ? " extended" : ""));
        const QVariantMap layout
            = PlayerLayoutGeometry::portrait(entry.width, entry.height, 1, entry.extended);
        expectRect(layout["core"], entry.core, "core");
        EXPECT_DOUBLE_EQ(layout["statusTopInset"].toDouble(), 6);
        const Margins sides = marginsOf(layout["sides"]);
        const Margins pins = marginsOf(layout["pins"]);
        const QRectF area = layout["area"].toRectF();
        const QRectF controls = layout["controls"].toRectF();
        // The controls panel starts below the picture row, whatever the extended view does.
        EXPECT_DOUBLE_EQ(controls.top(), entry.controlsTop);
        EXPECT_NEAR(controls.bottom(), entry.height - 8, 0.01);
        if (!entry.extended) {
            expectMargins(layout["sides"], entry.sides, "sides");
            expectMargins(layout["pins"], { 0, 0, 0, 0 }, "pins");
            expectRect(layout["area"], { 0, 44, entry.width, entry.controlsTop - 44 }, "area");
            expectRect(layout["visible"], entry.core, "visible");
            continue;
        }
        EXPECT_EQ(sides.left, 0);
        EXPECT_EQ(sides.right, 0);
        EXPECT_EQ(sides.top, entry.sides.top);
        EXPECT_EQ(pins.top, entry.topPins);
        // The stage starts at the top of the screen and reaches below the picture row into the shoulder
        // recess, never further than the shoulders' lowest edge plus 5.
        EXPECT_DOUBLE_EQ(area.top(), 0);
        double depth = 0;
        for (const QVariant& frame :
            PlayerLayoutGeometry::portraitShoulderFrames(entry.width, controls.height()))
            depth = std::max(depth, frame.toRectF().bottom() + 5);
        EXPECT_GT(depth, 0);
        EXPECT_NEAR(area.bottom(), entry.controlsTop + depth, 0.01);
        expectRect(layout["visible"], { 0, 44, entry.width, entry.controlsTop - 44 }, "visible");
        const double scale = entry.width / 240;
        EXPECT_EQ(
            sides.bottom, static_cast<int>(std::ceil((area.bottom() - entry.core.bottom()) / scale - 1e-6)));
        const QRectF canvas(
            0, entry.core.y() - scale * sides.top, entry.width, scale * (160 + sides.top + sides.bottom));
        expectRect(layout["canvas"], canvas, "canvas");
        EXPECT_GT(pins.bottom, 0);
        EXPECT_EQ(
            pins.bottom, static_cast<int>(std::ceil((canvas.bottom() - entry.controlsTop) / scale - 0.01)));
    }
}

// The smallest screen is the first at which the landscape picture keeps its own 240 × 160 points: one point
// narrower or lower it is drawn smaller, and every larger screen, portrait or landscape, keeps it whole.
TEST(PlayerLayoutGeometryTest, TheSmallestScreenIsTheFirstThatKeepsThePictureWhole)
{
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    const auto core = [](double width, double height, bool extended) {
        return (PlayerLayoutGeometry::isLandscape(width, height)
                ? PlayerLayoutGeometry::landscape(width, height, 1, extended)
                : PlayerLayoutGeometry::portrait(width, height, 1, extended))["core"]
            .toRectF();
    };
    for (const bool extended : { false, true }) {
        SCOPED_TRACE(extended ? "extended" : "plain");
        const auto landscape = [extended](double width, double height) {
            return PlayerLayoutGeometry::landscape(width, height, 1, extended)["core"].toRectF();
        };
        EXPECT_LT(landscape(smallest.width() - 1, 1000).width(), 240);
        EXPECT_LT(landscape(smallest.width(), smallest.height() - 1).height(), 160);
        for (double width = smallest.width(); width <= 2400; width += 7) {
            for (double height = smallest.height(); height <= 1500; height += 11) {
                const QRectF picture = core(width, height, extended);
                EXPECT_GE(picture.width(), 240 - 1e-9) << width << "x" << height;
                EXPECT_GE(picture.height(), 160 - 1e-9) << width << "x" << height;
            }
        }
    }
}

// The passive chat feed's room lies inside the screen, off the picture, the toolbar row and every control's
// touch area, at every size from the smallest; where there is room beside the picture it is used.
TEST(PlayerLayoutGeometryTest, TheChatRoomKeepsOffThePictureTheToolbarAndTheControls)
{
    const QSizeF smallest = PlayerLayoutGeometry::smallestScreen();
    int roomsFound = 0;
    int sizes = 0;
    for (double width = smallest.width(); width <= 2000; width += 13) {
        for (double height = smallest.height(); height <= 1400; height += 17) {
            const bool landscape = PlayerLayoutGeometry::isLandscape(width, height);
            const QVariantMap layout = landscape ? PlayerLayoutGeometry::landscape(width, height, 1, true)
                                                 : PlayerLayoutGeometry::portrait(width, height, 1, true);
            const QRectF room = layout["chat"].toRectF();
            ++sizes;
            if (room.isEmpty())
                continue;
            ++roomsFound;
            const std::string what = std::to_string(width) + "x" + std::to_string(height);
            EXPECT_TRUE(QRectF(0, 0, width, height).contains(room)) << what;
            EXPECT_FALSE(room.intersects(layout["core"].toRectF())) << what;
            EXPECT_FALSE(room.intersects(QRectF(0, 0, width, landscape ? 48 : 44))) << what;
            const QRectF panel = landscape ? QRectF(0, 0, width, height) : layout["controls"].toRectF();
            const ControlLayout controls(
                panel.size(), landscape ? ControlLayoutMode::landscape : ControlLayoutMode::portrait, 0, 0);
            std::vector<QRectF> areas { controls.pad.adjusted(-3, -3, 3, 3) };
            for (const auto& direction : controls.directions())
                areas.push_back(direction.frame);
            for (const auto& button : controls.buttons)
                areas.push_back(button.hitRect());
            for (const QRectF& area : areas)
                EXPECT_FALSE(room.intersects(area.translated(panel.topLeft()))) << what;
            if (!landscape) {
                const QRectF avatar = layout["avatar"].toRectF();
                EXPECT_FALSE(room.intersects(avatar)) << what;
                // The avatar gives way inside the badge square, never below its smallest size.
                EXPECT_TRUE(controls.badge.translated(panel.topLeft()).contains(avatar)) << what;
                EXPECT_GE(avatar.width(), 48) << what;
            }
        }
    }
    EXPECT_GT(roomsFound, sizes * 3 / 4);
    // A portrait window a little taller than wide: the feed finds its room between the shoulders, above the
    // avatar.
    EXPECT_FALSE(PlayerLayoutGeometry::portrait(502, 700, 1, true)["chat"].toRectF().isEmpty());
    for (const QSizeF size : { QSizeF(690, 680), QSizeF(1080, 680), QSizeF(1600, 900) }) {
        const QRectF room
            = PlayerLayoutGeometry::landscape(size.width(), size.height(), 1, true)["chat"].toRectF();
        EXPECT_GE(room.width(), 160) << size.width();
    }
}

} // namespace
} // namespace quorhost::testing
