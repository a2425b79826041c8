/*
 * Drives a `GameFrameSource` through a fake view and checks its cover, its repaint requests and
 * who owns the display clock. A refresh from the view reaches `onRefresh`, which records it and
 * draws, so one hand-made callback runs the whole path.
 */
#include "QuorHost/tests/FakeDisplayView.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

class FrameSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        source.clockOwnershipChanged = [this] { ++ownershipChanges; };
        source.onRefresh = [this](const DisplayRefresh& refresh) {
            refreshes.push_back(refresh);
            source.draw();
        };
        source.attach(&view);
    }

    // Declared before `source`, so the view is destroyed after the source attached to it.
    FakeDisplayView view;
    GameFrameSource source;
    int ownershipChanges = 0;
    std::vector<DisplayRefresh> refreshes;
};

TEST_F(FrameSource, ANewGenerationCoversTheViewAndTheSameGenerationDoesNot)
{
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    source.surfaceSafety().submit(true);
    const int invalidations = view.invalidations;
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 2)));
    EXPECT_FALSE(view.cover());
    EXPECT_EQ(view.invalidations, invalidations);

    // The new frame's pixels are filled with 0x22, so the cover's first byte shows that its image
    // comes from generation 2 and not from the frame before.
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(2, 1, 0x22)));
    ASSERT_TRUE(view.cover());
    EXPECT_EQ(view.cover()->cleanImage()->bytes.front(), 0x22);
    EXPECT_EQ(view.invalidations, invalidations + 1);
}

TEST_F(FrameSource, TheWindowLinkTakesTheClockAtItsFirstFrameAndGivesItBack)
{
    source.setActive(true);
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    ASSERT_TRUE(source.hasFrameLink());
    EXPECT_FALSE(source.ownsDisplayClock());
    source.draw();
    EXPECT_EQ(view.draws, 0) << "the fallback tick draws nothing while the link waits for its first frame";

    view.callback(10.0);
    EXPECT_TRUE(source.ownsDisplayClock());
    EXPECT_EQ(ownershipChanges, 1);
    EXPECT_EQ(view.draws, 1);
    // The gap of 0.25 s since the first callback is not passed on: the interval falls back to 1/60
    // s. The next gap, 10.2667 - 10.25 = 0.0167 s, is reported as measured.
    view.callback(10.25);
    view.callback(10.2667);
    ASSERT_EQ(refreshes.size(), 3u);
    EXPECT_DOUBLE_EQ(refreshes[1].displayInterval, 1.0 / 60);
    EXPECT_NEAR(refreshes[2].displayInterval, 0.0167, 1e-9);

    // Without a packet the link ends, and the second ownership change is the clock going back.
    source.setPresentationPacket(std::nullopt);
    EXPECT_FALSE(source.hasFrameLink());
    EXPECT_EQ(ownershipChanges, 2);
}

TEST_F(FrameSource, ClearingTheOverlayKeepsOrDropsTheCleanFrame)
{
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    const auto revision = source.surfaceSafety().revision();
    source.clearOverlay(true);
    EXPECT_FALSE(view.cover());
    EXPECT_EQ(source.surfaceSafety().revision(), revision + 1);
    EXPECT_TRUE(source.presentationPacket());

    // Passing false drops the packet too, so the cover that comes up has no clean image to show.
    source.clearOverlay(false);
    EXPECT_FALSE(source.presentationPacket());
    ASSERT_TRUE(view.cover());
    EXPECT_FALSE(view.cover()->cleanImage());
}

TEST_F(FrameSource, EqualSidesChangeNothingAndOtherSidesReshowTheCover)
{
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    source.clearOverlay(false);
    const int invalidations = view.invalidations;
    // A source starts with its sides off, so this sets an equal value and must not ask for a
    // repaint.
    source.setViewSides(prylcore::ExtendedViewSides::off);
    EXPECT_EQ(view.invalidations, invalidations);
    const auto revision = view.cover()->revision();
    source.setViewSides(prylcore::ExtendedViewSides(16, 16, 0, 0));
    EXPECT_EQ(view.cover()->revision(), revision + 1);
    EXPECT_EQ(view.invalidations, invalidations + 1);
}

TEST_F(FrameSource, AnOffScreenViewLeavesTheClockToTheOwner)
{
    view.onScreen = false;
    source.setActive(true);
    source.setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    EXPECT_FALSE(source.hasFrameLink());
    source.draw();
    EXPECT_EQ(view.draws, 0);
}

} // namespace
} // namespace quorhost::testing
