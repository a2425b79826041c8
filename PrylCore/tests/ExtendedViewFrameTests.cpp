/*
 * Tests the extended frame: how its sides are clamped, which buffer sizes it accepts, and when it
 * keeps its occlusion map and admits actors. The sizes all derive from the 240 x 160 picture plus
 * the margins, with four bytes per pixel for the frame and one for the map. Refused constructions
 * are compared as whole SnapshotError values, so the reported numbers are tested too.
 */
#include "PrylCore/ExtendedViewFrame.hpp"
#include "PrylCore/SnapshotError.hpp"

#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

namespace {

using prylcore::ExtendedViewFrame;
using prylcore::ExtendedViewSides;
using prylcore::SnapshotError;
using prylcoretests::thrown;
using Status = ExtendedViewFrame::Status;
using Bytes = std::vector<std::uint8_t>;

TEST(ExtendedViewSides, ClampEachSideToItsMaximum)
{
    const ExtendedViewSides sides(-5, 300, 200, -1);
    // Negative sides rise to 0, horizontal ones stop at 192 and vertical ones at 128. The canvas
    // is then 240 + 192 = 432 wide and 160 + 128 = 288 high.
    EXPECT_EQ(sides, ExtendedViewSides(0, 192, 128, 0));
    EXPECT_EQ(sides.canvasWidth(), 432);
    EXPECT_EQ(sides.canvasHeight(), 288);
    EXPECT_FALSE(sides.isOff());
    EXPECT_TRUE(ExtendedViewSides::off.isOff());
    EXPECT_TRUE(ExtendedViewSides(-1, -2, -3, -4).isOff());
}

TEST(ExtendedViewFrame, StatusesHaveTheNativeCodes)
{
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(0), Status::off);
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(1), Status::ok);
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(2), Status::gated);
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(3), Status::unstable);
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(4), Status::unsupported);
    // 5 is the first code past the known ones; it gives no status instead of a fallback.
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(5), std::nullopt);
    EXPECT_EQ(ExtendedViewFrame::statusFromRawValue(255), std::nullopt);
}

const ExtendedViewSides horizontal16(16, 16, 0, 0);

TEST(ExtendedViewFrame, SizesFollowTheCanvas)
{
    // The canvas is 240 + 16 + 16 = 272 by 160, or 43,520 pixels, which makes 174,080 bytes of
    // colour.
    const ExtendedViewFrame frame(horizontal16, Status::ok, 0, 12, Bytes(174'080), Bytes(43'520));
    EXPECT_EQ(frame.width(), 272);
    EXPECT_EQ(frame.height(), 160);
    EXPECT_EQ(frame.overlayByteCount(), 174'080);

    // Both buffers are wrong here, and the frame's error is the one expected, so the pixels must
    // be checked before the map. The surplus is a single pixel of 4 bytes.
    EXPECT_EQ(thrown<SnapshotError>(
                  [] { ExtendedViewFrame(horizontal16, Status::ok, 0, 0, Bytes(174'084), Bytes(38'400)); }),
        SnapshotError::invalidFrameSize(174'084, 174'080));
    EXPECT_EQ(thrown<SnapshotError>(
                  [] { ExtendedViewFrame(horizontal16, Status::ok, 0, 0, Bytes(174'080), Bytes(38'400)); }),
        SnapshotError::invalidOcclusionSize(38'400, 43'520));
    // A map of the wrong size is refused even where the status would drop it.
    EXPECT_EQ(thrown<SnapshotError>([] {
        ExtendedViewFrame(horizontal16, Status::gated, 0, 0, Bytes(174'080), Bytes(38'400));
    }),
        SnapshotError::invalidOcclusionSize(38'400, 43'520));
}

TEST(ExtendedViewFrame, AlwaysHasAMargin)
{
    // 153,600 bytes is exactly 240 x 160 x 4, yet a frame without margins is refused; that is why
    // the actual and expected sizes are equal.
    EXPECT_EQ(thrown<SnapshotError>(
                  [] { ExtendedViewFrame(ExtendedViewSides::off, Status::ok, 0, 0, Bytes(153'600), {}); }),
        SnapshotError::invalidFrameSize(153'600, 153'600));
}

// One row of the table: the first three fields are inputs, the last two the expected results.
struct ActorsCase {
    Status status;
    std::uint32_t bandLevel;
    bool withOcclusion;
    bool keepsOcclusion;
    bool admitsActors;
};

class ExtendedViewFrameActors : public testing::TestWithParam<ActorsCase> { };

TEST_P(ExtendedViewFrameActors, NeedASteadyFadedCanvasWithItsMap)
{
    const ActorsCase& example = GetParam();
    const ExtendedViewFrame frame(horizontal16, example.status, 7, example.bandLevel, Bytes(174'080),
        example.withOcclusion ? std::optional(Bytes(43'520, 3)) : std::nullopt);
    EXPECT_EQ(frame.occlusion().has_value(), example.keepsOcclusion);
    EXPECT_EQ(frame.admitsCanvasActors(), example.admitsActors);
}

// The first row admits actors, and the others each depart from it in one input. Band level 11
// keeps the map but bars actors, a missing map bars them even at 12, and the other statuses listed
// drop the map.
INSTANTIATE_TEST_SUITE_P(Frames, ExtendedViewFrameActors,
    testing::Values(ActorsCase { Status::ok, 12, true, true, true },
        ActorsCase { Status::ok, 11, true, true, false }, ActorsCase { Status::ok, 12, false, false, false },
        ActorsCase { Status::gated, 12, true, false, false },
        ActorsCase { Status::unstable, 12, true, false, false },
        ActorsCase { Status::off, 12, true, false, false }));

} // namespace
