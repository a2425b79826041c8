/*
 * Checks the arithmetic that puts a chat bubble on screen: a picture point is scaled into the core
 * rectangle, font and width follow from the core's width, and the bubble's centre is kept inside
 * the visible area. The functions are called without an object, so no test depends on another.
 */
#include "QuorHost/screens/ChatBubbleLayout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quorhost::ChatBubbleLayout;

TEST(ChatBubbleLayoutTest, AnchorsScaleThePicturesPointsIntoTheCore)
{
    // A 240 by 160 picture fills this core at scale 2, so (120, 40) lands on (10 + 240, 20 + 80).
    const QRectF core(10, 20, 480, 320);
    EXPECT_EQ(ChatBubbleLayout::anchor(core, 0, 0), QPointF(10, 20));
    EXPECT_EQ(ChatBubbleLayout::anchor(core, 120, 40), QPointF(250, 100));
    EXPECT_EQ(ChatBubbleLayout::anchor(core, 240, 160), QPointF(490, 340));
}

TEST(ChatBubbleLayoutTest, FontAndWidthFollowTheCoreWithinTheirBounds)
{
    struct Case {
        double coreWidth;
        double font;
        double maximumWidth;
    };
    // The values fit width / 30 held within 10 and 13, and 0.4 * width up to 150: 600 would give
    // 20 and 240.
    for (const Case entry :
        { Case { 240, 10, 96 }, Case { 330, 11, 132 }, Case { 375, 12.5, 150 }, Case { 600, 13, 150 } }) {
        SCOPED_TRACE(entry.coreWidth);
        EXPECT_DOUBLE_EQ(ChatBubbleLayout::fontSize(entry.coreWidth), entry.font);
        EXPECT_DOUBLE_EQ(ChatBubbleLayout::maximumWidth(entry.coreWidth), entry.maximumWidth);
    }
}

TEST(ChatBubbleLayoutTest, BubblesStayOnTheirAnchorWhereThereIsRoomAndArePushedInwardElsewhere)
{
    struct Case {
        const char* name;
        QPointF anchor;
        QRectF visible;
        QSizeF measured;
        QPointF centre;
    };
    const QRectF screen(0, 0, 400, 300);
    // The centre keeps half the bubble plus 4 from an edge, but at least 55 from the sides, 24
    // from the top and 30 from the bottom. Where those limits cross, their midpoint is used:
    // height 40 gives 24 and 10, hence 17.
    const std::vector<Case> cases {
        { "room all round", { 200, 150 }, screen, { 60, 20 }, { 200, 150 } },
        { "at the left edge, narrow bubble", { 0, 150 }, screen, { 60, 20 }, { 55, 150 } },
        { "at the left edge, wide bubble", { 0, 150 }, screen, { 140, 20 }, { 74, 150 } },
        { "at the right edge", { 400, 150 }, screen, { 60, 20 }, { 345, 150 } },
        { "at the top", { 200, 0 }, screen, { 60, 20 }, { 200, 24 } },
        { "at the bottom", { 200, 300 }, screen, { 60, 20 }, { 200, 270 } },
        { "tall bubble at the top", { 200, 0 }, screen, { 60, 60 }, { 200, 34 } },
        { "offset visible area", { 0, 0 }, QRectF(50, 40, 400, 300), { 60, 20 }, { 105, 64 } },
        { "narrower than the bubble", { 10, 150 }, QRectF(0, 0, 100, 300), { 60, 20 }, { 50, 150 } },
        { "lower than the bubble", { 200, 0 }, QRectF(0, 0, 400, 40), { 60, 20 }, { 200, 17 } },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(ChatBubbleLayout::centre(entry.anchor, entry.visible, entry.measured), entry.centre);
    }
}

} // namespace
