/*
 * Exercises the bookkeeping that keeps a retired overlay covered until a frame without it has been
 * acknowledged. The tests attach a FakeDisplayView, submit frames or retire the overlay, and stand
 * in for the display by acknowledging tickets. The cover is held by the view, where the tests read
 * it back.
 */
#include "QuorHost/tests/FakeDisplayView.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

class SurfaceSafety : public ::testing::Test {
protected:
    // Declared before `safety` and so destroyed after it, which keeps the attached pointer valid
    // for as long as `safety` exists.
    FakeDisplayView view;
    DisplaySurfaceSafety safety;
};

TEST_F(SurfaceSafety, APlainSubmissionWithNothingToGuardHasNoTicketButCounts)
{
    safety.attach(&view, std::nullopt);
    EXPECT_FALSE(safety.submit(false));
    EXPECT_EQ(safety.submitted(), 1u);
}

TEST_F(SurfaceSafety, ARetirementWithoutOverlayOnlyAdvancesTheRevision)
{
    safety.attach(&view, std::nullopt);
    const auto revision = safety.revision();
    safety.retireOverlay(testFrame(1, 1), false);
    EXPECT_EQ(safety.revision(), revision + 1);
    EXPECT_FALSE(view.cover());
}

TEST_F(SurfaceSafety, OnlyAFrameSubmittedAfterTheRetirementRemovesTheCover)
{
    safety.attach(&view, std::nullopt);
    const auto before = safety.submit(true);
    safety.retireOverlay(testFrame(1, 2), false);
    ASSERT_TRUE(view.cover());
    // This ticket predates the retirement and its frame carried the overlay, so it proves nothing
    // about the overlay being gone.
    safety.acknowledge(*before);
    EXPECT_TRUE(view.cover());
    const auto after = safety.submit(false);
    ASSERT_TRUE(after);
    safety.acknowledge(*after);
    EXPECT_FALSE(view.cover());
    EXPECT_FALSE(safety.overlayMayBeVisible());
}

TEST_F(SurfaceSafety, AnOlderOverlayFrameKeepsTheOverlayPossiblyVisible)
{
    safety.attach(&view, std::nullopt);
    safety.retireOverlay(std::nullopt, true);
    const auto fifth = safety.submit(true);
    const auto sixth = safety.submit(true);
    // The sixth frame, also with the overlay, is still outstanding, so acknowledging the fifth
    // cannot settle the matter.
    safety.acknowledge(*fifth);
    EXPECT_FALSE(view.cover());
    EXPECT_TRUE(safety.overlayMayBeVisible());
    safety.acknowledge(*sixth);
    const auto plain = safety.submit(false);
    safety.acknowledge(*plain);
    EXPECT_FALSE(safety.overlayMayBeVisible());
}

TEST_F(SurfaceSafety, DetachingCoversTheOldViewAndReattachingAdoptsTheCover)
{
    safety.attach(&view, std::nullopt);
    // Detaching without a frame leaves the cover with no picture; the frame given on reattaching
    // supplies it.
    safety.attach(nullptr, std::nullopt);
    ASSERT_TRUE(view.cover());
    EXPECT_FALSE(view.cover()->cleanImage());
    safety.attach(&view, testFrame(1, 1));
    EXPECT_EQ(safety.cover(), view.cover());
    EXPECT_TRUE(safety.overlayMayBeVisible());
    EXPECT_TRUE(view.cover()->cleanImage());
}

TEST_F(SurfaceSafety, ACoverWithSidesShowsThePictureAtTheMarginsOfABlackCanvas)
{
    safety.attach(&view, std::nullopt);
    safety.viewSides = prylcore::ExtendedViewSides(8, 8, 4, 4);
    safety.retireOverlay(testFrame(1, 1, 0x40), true);
    const auto& image = view.cover()->cleanImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 168);
    // Reads the first of a pixel's four bytes. The 240 by 160 picture starts at (8, 4), so its
    // last pixel is (247, 163).
    const auto at = [&](int x, int y) { return image->bytes[(static_cast<std::size_t>(y) * 256 + x) * 4]; };
    EXPECT_EQ(at(7, 4), 0);
    EXPECT_EQ(at(8, 4), 0x40);
    EXPECT_EQ(at(247, 163), 0x40);
    EXPECT_EQ(at(248, 163), 0);
    EXPECT_EQ(at(8, 164), 0);
}

} // namespace
} // namespace quorhost::testing
