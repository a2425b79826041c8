#include "QuorHost/player/ConnectionBadge.hpp"
#include "QuorHost/screens/PlayerLayoutGeometry.hpp"

#include <gtest/gtest.h>

#include <QRectF>

#include <cmath>
#include <optional>
#include <string>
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
            ConnectionBadge::stateName(entry.state).toStdString() + (entry.newCampaign ? " new" : ""));
        EXPECT_EQ(ConnectionBadge::text(entry.state, entry.newCampaign).toStdString(), entry.text);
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
    const std::vector<Case> cases {
        // Off: the picture as large as the window allows, centred; badge below the toolbar row.
        { 960, 640, false, { 0, 0, 960, 640 }, { 0, 0, 960, 640 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 52 },
        { 1000, 400, false, { 200, 0, 600, 400 }, { 200, 0, 600, 400 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 52 },
        // On: scale 640 / 240; the bands fill the window; the toolbar row hides 48 points at the top.
        { 960, 640, true, { 160, 107, 640, 426.67 }, { 0, 0.33, 960, 640 }, { 60, 60, 40, 40 },
            { 0, 0, 18, 1 }, 6 },
        // On, a wide window: scale 300 / 240 = 1.25, 180 extra pixels a side (within the 192 limit).
        { 750, 300, true, { 225, 50, 300, 200 }, { 0, 0, 750, 300 }, { 180, 180, 40, 40 }, { 0, 0, 39, 0 },
            6 },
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

} // namespace
} // namespace quorhost::testing
