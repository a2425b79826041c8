/*
 * Checks that buffers return to the pool for reuse at the right moment. Storage is recognised by
 * its address: a test notes the data pointer, lets the owner go, and expects a later take() of
 * that size to return the same pointer. The snapshot and frame tests also make a copy first, since
 * a buffer may come back only when its last holder is gone.
 */
#include "PrylCore/ExtendedViewFrame.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/RecycledBuffers.hpp"

#include <gtest/gtest.h>

namespace prylcore {
namespace {

constexpr std::size_t ewramSize = 256 * 1024;
constexpr std::size_t iwramSize = 32 * 1024;

TEST(RecycledBuffersTest, ABufferGivenBackIsTakenAgainForItsSizeOnly)
{
    const auto buffers = RecycledBuffers::create();
    auto picture = buffers->take(FrameSnapshot::byteCount);
    // Moving a vector hands over its heap block, so this address still identifies the buffer after
    // the move. It is only compared, never read through.
    const std::uint8_t* storage = picture.data();
    buffers->give(std::move(picture));

    // A palette's few bytes do not take the picture's storage; the next picture does.
    EXPECT_NE(buffers->take(1024).data(), storage);
    const auto again = buffers->take(FrameSnapshot::byteCount);
    EXPECT_EQ(again.data(), storage);
    EXPECT_EQ(again.size(), std::size_t(FrameSnapshot::byteCount));
}

TEST(RecycledBuffersTest, KeepsNoMoreThanItWasToldAndFreesTheRest)
{
    const auto buffers = RecycledBuffers::create(2);
    for (int given = 0; given < 5; ++given)
        buffers->give(std::vector<std::uint8_t>(16));
    // Three of the five buffers given back go over the limit of 2 and are not kept.
    EXPECT_EQ(buffers->waiting(), 2u);
}

TEST(RecycledBuffersTest, ASharedPictureComesBackOnlyOnceItsLastFrameIsGone)
{
    const auto buffers = RecycledBuffers::create();
    // No pool is passed here, so the RAM buffers do not return to it and the counts below concern
    // the picture alone.
    const MemorySnapshot memory(
        std::vector<std::uint8_t>(ewramSize), std::vector<std::uint8_t>(iwramSize), nullptr, {});
    // An optional lets the test end the frame's life at a chosen line with reset().
    std::optional<FrameSnapshot> frame;
    frame.emplace(1, 1, 1, buffers->share(std::vector<std::uint8_t>(FrameSnapshot::byteCount, 7)), memory,
        std::nullopt, std::nullopt, std::nullopt);
    std::optional<FrameSnapshot> copy = frame;
    const std::uint8_t* storage = frame->rgbx().data();
    EXPECT_EQ(copy->rgbx().data(), storage) << "a copied frame shares its picture";
    EXPECT_EQ(*copy, *frame);

    frame.reset();
    // The copy still holds the picture, so nothing may be waiting yet; reusing it now would
    // overwrite what the copy shows.
    EXPECT_EQ(buffers->waiting(), 0u);
    copy.reset();
    EXPECT_EQ(buffers->waiting(), 1u);
    EXPECT_EQ(buffers->take(FrameSnapshot::byteCount).data(), storage);
}

TEST(RecycledBuffersTest, ASnapshotsRAMComesBackOnceItsLastCopyIsGone)
{
    const auto buffers = RecycledBuffers::create();
    std::optional<MemorySnapshot> memory;
    // The pool goes in as the last argument, which is what lets the snapshot give its RAM back.
    // The empty vector's type is spelled out because emplace cannot deduce it from bare braces.
    memory.emplace(
        buffers->take(ewramSize), buffers->take(iwramSize), nullptr, std::vector<std::uint8_t> {}, buffers);
    const std::uint8_t* ewram = memory->ewram().data();
    std::optional<MemorySnapshot> copy = memory;
    memory.reset();
    EXPECT_EQ(buffers->waiting(), 0u);
    copy.reset();
    EXPECT_EQ(buffers->take(ewramSize).data(), ewram);
}

TEST(RecycledBuffersTest, AWidenedCanvasAndItsMapComeBackOnceTheLastCopyOfItsFrameIsGone)
{
    const auto buffers = RecycledBuffers::create();
    const ExtendedViewSides sides(16, 16, 0, 0);
    // The canvas takes four bytes a pixel and the map one, so their sizes differ and each can be
    // asked for separately.
    const auto pixels = std::size_t(sides.canvasWidth()) * std::size_t(sides.canvasHeight());
    std::optional<ExtendedViewFrame> frame;
    frame.emplace(sides, ExtendedViewFrame::Status::ok, 0, 12, buffers->take(pixels * 4),
        buffers->take(pixels), buffers);
    const std::uint8_t* canvas = frame->rgbx().data();
    const std::uint8_t* map = frame->occlusion()->data();
    std::optional<ExtendedViewFrame> copy = frame;
    frame.reset();
    EXPECT_EQ(buffers->waiting(), 0u) << "a copy still shows the canvas";
    copy.reset();
    // Both buffers are back, and the two takes below must not mix them up.
    EXPECT_EQ(buffers->waiting(), 2u);
    EXPECT_EQ(buffers->take(pixels * 4).data(), canvas);
    EXPECT_EQ(buffers->take(pixels).data(), map);
}

} // namespace
} // namespace prylcore
