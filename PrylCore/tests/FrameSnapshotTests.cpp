/*
 * Checks the rules for building a frame snapshot, and a presentation packet that pairs such a
 * frame with an optional overlay. The helpers make zero-filled buffers of exactly the accepted
 * sizes, so a test changes one size, byte or identity and sees which error comes out. Snapshot
 * construction calls for a matching earlier memory capture if one is given, and the packet relies
 * on the frame to tell which overlay sizes fit. The later tests cover sharing between copies,
 * comparison by content and removal of the overlay.
 */
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/PresentationPacket.hpp"
#include "PrylCore/SnapshotError.hpp"

#include "PrylCore/tests/Snapshots.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using prylcore::ExtendedViewFrame;
using prylcore::ExtendedViewSides;
using prylcore::FrameSnapshot;
using prylcore::NativeMemoryCapture;
using prylcore::PresentationPacket;
using prylcore::SnapshotError;
using prylcoretests::blankSnapshot;
using prylcoretests::thrown;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t u64Max = std::numeric_limits<std::uint64_t>::max();

NativeMemoryCapture capture(std::uint64_t generation, std::uint64_t sequence, std::uint32_t emulatorFrame)
{
    return { generation, sequence, emulatorFrame, blankSnapshot(), true };
}

// Sides 16 left and right: a 272 x 160 canvas.
ExtendedViewFrame extendedView()
{
    // The canvas is 240 + 16 + 16 = 272 pixels wide, so the picture takes 272 * 160 * 4 = 174,080
    // bytes and the occlusion map, at one byte per pixel, 43,520.
    return ExtendedViewFrame(
        ExtendedViewSides(16, 16, 0, 0), ExtendedViewFrame::Status::ok, 0, 12, Bytes(174'080), Bytes(43'520));
}

FrameSnapshot frame(std::optional<ExtendedViewFrame> view = std::nullopt)
{
    // The plain picture is 240 * 160 * 4 = 153,600 bytes and its occlusion map 240 * 160 = 38,400.
    // Generation 3, sequence 10 and emulator frame 100 are fixed, so two calls with equal views
    // give equal frames.
    return FrameSnapshot(
        3, 10, 100, Bytes(153'600), blankSnapshot(), Bytes(38'400), std::nullopt, std::move(view));
}

// The three numbers after the capture identify the later frame that it is tested against.
struct PrecedesCase {
    NativeMemoryCapture previous;
    std::uint64_t generation;
    std::uint64_t sequence;
    std::uint32_t emulatorFrame;
    bool precedes;
};

class NativeMemoryCapturePrecedes : public testing::TestWithParam<PrecedesCase> { };

TEST_P(NativeMemoryCapturePrecedes, OnlyTheFrameJustBefore)
{
    const PrecedesCase& example = GetParam();
    EXPECT_EQ(
        example.previous.immediatelyPrecedes(example.generation, example.sequence, example.emulatorFrame),
        example.precedes);
    // The constructor must agree with immediatelyPrecedes: a capture that does not directly
    // precede the frame makes construction fail.
    const auto error = thrown<SnapshotError>([&] {
        FrameSnapshot(example.generation, example.sequence, example.emulatorFrame, Bytes(153'600),
            blankSnapshot(), std::nullopt, example.previous, std::nullopt);
    });
    EXPECT_EQ(error,
        example.precedes ? std::nullopt
                         : std::optional(SnapshotError::invalidPreviousNativeMemoryIdentity()));
}

// The generation must match, and sequence and emulator frame must each be one higher. The 32-bit
// emulator frame may wrap from 0xFFFFFFFF to 0, but the 64-bit sequence may not wrap from its
// maximum to 0, as the last case shows.
INSTANTIATE_TEST_SUITE_P(Captures, NativeMemoryCapturePrecedes,
    testing::Values(PrecedesCase { capture(2, 9, 99), 2, 10, 100, true },
        PrecedesCase { capture(2, 9, 0xFFFFFFFF), 2, 10, 0, true },
        PrecedesCase { capture(1, 9, 99), 2, 10, 100, false },
        PrecedesCase { capture(2, 8, 99), 2, 10, 100, false },
        PrecedesCase { capture(2, 9, 98), 2, 10, 100, false },
        PrecedesCase { capture(2, 10, 99), 2, 10, 100, false },
        PrecedesCase { capture(2, u64Max, 99), 2, 0, 100, false }));

TEST(FrameSnapshot, ChecksPictureThenOcclusionSizes)
{
    // The one-byte occlusion map is wrong too, so this also proves that the picture size is
    // checked first.
    EXPECT_EQ(thrown<SnapshotError>([] {
        FrameSnapshot(1, 1, 1, Bytes(153'599), blankSnapshot(), Bytes(1), std::nullopt, std::nullopt);
    }),
        SnapshotError::invalidFrameSize(153'599, 153'600));
    // The capture has sequence 5 and cannot precede sequence 1, yet the occlusion size is what
    // gets reported, so that check comes before the identity check.
    EXPECT_EQ(thrown<SnapshotError>([] {
        FrameSnapshot(
            1, 1, 1, Bytes(153'600), blankSnapshot(), Bytes(38'401), capture(1, 5, 0), std::nullopt);
    }),
        SnapshotError::invalidOcclusionSize(38'401, 38'400));
    EXPECT_TRUE(frame().occlusionValid());
    EXPECT_FALSE(
        FrameSnapshot(1, 1, 1, Bytes(153'600), blankSnapshot(), std::nullopt, std::nullopt, std::nullopt)
            .occlusionValid());
}

TEST(FrameSnapshot, AcceptsAnOverlayOfThePictureOrOfItsCanvas)
{
    EXPECT_TRUE(frame().acceptsOverlay(153'600));
    EXPECT_FALSE(frame().acceptsOverlay(174'080));
    EXPECT_TRUE(frame(extendedView()).acceptsOverlay(153'600));
    EXPECT_TRUE(frame(extendedView()).acceptsOverlay(174'080));
    // One 4-byte pixel more than the canvas is refused, so the size must match exactly and not
    // just be large enough.
    EXPECT_FALSE(frame(extendedView()).acceptsOverlay(174'084));
}

// A frame passes through several hands on its way to the screen: a copy shares the pictures and maps, and
// equality still compares what they hold.
TEST(FrameSnapshot, CopiesShareThePicturesAndMapsAndCompareByContent)
{
    const FrameSnapshot original = frame(extendedView());
    const FrameSnapshot copy = original; // NOLINT(performance-unnecessary-copy-initialization)
    // Equal data pointers prove that the copy refers to the same buffers; comparing the contents
    // alone could not show that.
    EXPECT_EQ(copy.rgbx().data(), original.rgbx().data());
    EXPECT_EQ(copy.occlusion()->data(), original.occlusion()->data());
    EXPECT_EQ(copy.extendedView()->rgbx().data(), original.extendedView()->rgbx().data());
    EXPECT_EQ(copy.extendedView()->occlusion()->data(), original.extendedView()->occlusion()->data());
    EXPECT_EQ(copy, original);

    // A single differing byte in a map or canvas must make frames unequal, or a changed picture
    // could pass for the old one.
    Bytes occlusion(38'400);
    occlusion[7] = 1;
    EXPECT_NE(
        FrameSnapshot(3, 10, 100, Bytes(153'600), blankSnapshot(), occlusion, std::nullopt, std::nullopt),
        frame());
    Bytes canvas(174'080);
    canvas[5] = 1;
    const ExtendedViewFrame other(
        ExtendedViewSides(16, 16, 0, 0), ExtendedViewFrame::Status::ok, 0, 12, canvas, Bytes(43'520));
    EXPECT_NE(frame(other), frame(extendedView()));
    // These two frames are built separately, so their buffers differ and equality has to come from
    // the contents.
    EXPECT_EQ(frame(extendedView()), frame(extendedView()));
}

TEST(PresentationPacket, ReportsThePictureSizeForARefusedOverlay)
{
    // Even when the frame has a canvas, the expected size in the error is the plain picture's
    // 153,600 and not 174,080.
    EXPECT_EQ(thrown<SnapshotError>([] { PresentationPacket(frame(extendedView()), Bytes(174'084)); }),
        SnapshotError::invalidOverlaySize(174'084, 153'600));
    EXPECT_EQ(thrown<SnapshotError>([] { PresentationPacket(frame(), Bytes(174'080)); }),
        SnapshotError::invalidOverlaySize(174'080, 153'600));
}

TEST(PresentationPacket, CoversTheCanvasOnlyWithACanvasSizedOverlay)
{
    EXPECT_TRUE(PresentationPacket(frame(extendedView()), Bytes(174'080)).overlayCoversCanvas());
    // A picture-sized overlay is accepted on a frame with a canvas but does not count as covering
    // it.
    EXPECT_FALSE(PresentationPacket(frame(extendedView()), Bytes(153'600)).overlayCoversCanvas());
    EXPECT_FALSE(PresentationPacket(frame(extendedView())).overlayCoversCanvas());
    EXPECT_FALSE(PresentationPacket(frame(), Bytes(153'600)).overlayCoversCanvas());
}

TEST(PresentationPacket, RemovingTheOverlayKeepsTheFrame)
{
    const PresentationPacket packet(frame(), Bytes(153'600, 9));
    // The packet is const, so removal yields a new packet and leaves this one with its overlay,
    // which the next check depends on.
    EXPECT_EQ(packet.removingOverlay(), PresentationPacket(frame()));
    EXPECT_NE(packet.removingOverlay(), packet);
    EXPECT_EQ(PresentationPacket(frame(), std::nullopt), PresentationPacket(frame()));
}

} // namespace
