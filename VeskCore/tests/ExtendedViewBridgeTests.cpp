// The extended view's configuration and borrowing through the bridge, on the test cartridge (which no
// profile supports, so its bands stay black and every frame is unsupported).
#include "VeskCore/VeskExtendedView.h"
#include "VeskCore/tests/BridgeTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace veskcore::testing;

// Drives the bridge calls that configure the extended view and lend out its frame, checking both
// result codes and pixels. A test takes a handle from the support header, sets margins through
// configure(), runs frames and then borrows the result. Configuring needs a loaded cartridge and
// its current generation; borrowing needs nonzero margins and a frame run since they last changed.
// The borrowed picture is compared with the ordinary frame packet copied from the same handle.
constexpr uint64_t firstGeneration = 1;

struct Margins {
    uint32_t left, right, top, bottom;
};

// A freshly loaded handle is at generation 1, so tests that don't care about generations leave the
// argument out.
VeskResult configure(VeskCore* handle, Margins m, uint64_t generation = firstGeneration)
{
    return vesk_core_configure_extended_view(handle, generation, m.left, m.right, m.top, m.bottom);
}

struct ConfigureCase {
    const char* name;
    Margins margins;
    uint64_t generation;
    VeskResult expected;
};

class ConfigureRefusal : public ::testing::TestWithParam<ConfigureCase> { };

TEST_P(ConfigureRefusal, ReturnsItsCode)
{
    // A new handle per case keeps an accepted configuration from affecting the next case.
    Handle handle = loadedHandle();
    EXPECT_EQ(configure(handle.get(), GetParam().margins, GetParam().generation), GetParam().expected);
}

// The limits are 192 at the sides and 128 above and below, so 193 and 129 are the first values
// refused. The two generation cases use valid margins, which leaves 0 or 2 in place of 1 as the
// reason for refusal.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigureRefusal,
    ::testing::Values(
        ConfigureCase { "Left193", { 193, 0, 0, 0 }, firstGeneration, VESK_RESULT_INVALID_ARGUMENT },
        ConfigureCase { "Right193", { 0, 193, 0, 0 }, firstGeneration, VESK_RESULT_INVALID_ARGUMENT },
        ConfigureCase { "Top129", { 0, 0, 129, 0 }, firstGeneration, VESK_RESULT_INVALID_ARGUMENT },
        ConfigureCase { "Bottom129", { 0, 0, 0, 129 }, firstGeneration, VESK_RESULT_INVALID_ARGUMENT },
        ConfigureCase { "Largest", { 192, 192, 128, 128 }, firstGeneration, VESK_RESULT_OK },
        ConfigureCase { "OldGeneration", { 16, 16, 0, 0 }, 0, VESK_RESULT_INVALID_STATE },
        ConfigureCase { "NextGeneration", { 16, 16, 0, 0 }, 2, VESK_RESULT_INVALID_STATE }),
    [](const ::testing::TestParamInfo<ConfigureCase>& info) { return info.param.name; });

TEST(ExtendedViewBridge, RefusesWithoutAHandleOrACartridge)
{
    EXPECT_EQ(configure(nullptr, { 16, 16, 0, 0 }), VESK_RESULT_INVALID_ARGUMENT);
    Handle empty = createHandle();
    EXPECT_EQ(configure(empty.get(), { 16, 16, 0, 0 }), VESK_RESULT_INVALID_STATE);
    VeskExtendedFrame frame;
    EXPECT_EQ(vesk_core_borrow_extended_frame(nullptr, &frame), VESK_RESULT_INVALID_ARGUMENT);
    // A null output pointer is reported ahead of the missing cartridge; with a valid pointer the
    // same handle gives the state error.
    EXPECT_EQ(vesk_core_borrow_extended_frame(empty.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_borrow_extended_frame(empty.get(), &frame), VESK_RESULT_INVALID_STATE);
}

TEST(ExtendedViewBridge, UnsupportedCartridgeGetsBlackBandsAroundItsPicture)
{
    Handle handle = loadedHandle();
    ASSERT_EQ(configure(handle.get(), { 8, 4, 3, 2 }), VESK_RESULT_OK);
    VeskExtendedFrame frame {};
    // The margins are accepted but no frame has run with them yet, which has its own code,
    // distinct from having no margins.
    EXPECT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_NO_FRAME);

    runFrames(handle.get(), 3);
    ASSERT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_OK);
    VeskFramePacket packet;
    // No frame runs between the borrow and this copy, so both describe the same emulated frame.
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), &packet), VESK_RESULT_OK);
    EXPECT_EQ(frame.status, uint32_t { VESK_EXTENDED_STATUS_UNSUPPORTED });
    EXPECT_EQ(frame.reason, 1u);
    EXPECT_EQ(frame.band_level, 0u);
    EXPECT_EQ(frame.generation, packet.generation);
    EXPECT_EQ(frame.sequence, packet.sequence);
    EXPECT_EQ(frame.emulator_frame, packet.emulator_frame);
    EXPECT_EQ(frame.occlusion_valid, packet.occlusion_valid);
    // 8 + 240 + 4 columns and, below, 3 + 160 + 2 rows. Both are asserted because the loops index
    // the planes by them.
    ASSERT_EQ(frame.width, 252u);
    ASSERT_EQ(frame.height, 165u);
    EXPECT_EQ(frame.left, 8u);
    EXPECT_EQ(frame.top, 3u);
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const bool middle = x >= 8 && x < 248 && y >= 3 && y < 163;
            const size_t at = y * frame.width + x;
            if (!middle) {
                ASSERT_EQ(frame.canvas[at], 0u) << x << ", " << y;
                ASSERT_EQ(frame.occlusion[at], 0u) << x << ", " << y;
                continue;
            }
            // Takes the margins off again: canvas (8, 3) is picture index 0, and canvas (247, 162)
            // is 159 * 240 + 239 = 38399.
            const size_t inPicture = (y - 3) * 240 + (x - 8);
            uint32_t pixel;
            std::memcpy(&pixel, packet.pixels + 4 * inPicture, sizeof pixel);
            // The canvas keeps its top byte zero, so the packet's top byte is masked off before
            // comparing.
            ASSERT_EQ(frame.canvas[at], pixel & 0x00FFFFFF) << x << ", " << y;
            ASSERT_EQ(frame.occlusion[at], packet.occlusion[inPicture]) << x << ", " << y;
        }
    }
}

TEST(ExtendedViewBridge, SameMarginsChangeNothingAndOthersStartOver)
{
    Handle handle = loadedHandle();
    ASSERT_EQ(configure(handle.get(), { 16, 16, 0, 0 }), VESK_RESULT_OK);
    runFrames(handle.get(), 1);
    VeskExtendedFrame frame {};
    ASSERT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_OK);
    // Kept to compare addresses: repeating the same margins must leave the lent buffer where it
    // is.
    const uint32_t* canvas = frame.canvas;

    EXPECT_EQ(configure(handle.get(), { 16, 16, 0, 0 }), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_OK);
    EXPECT_EQ(frame.canvas, canvas);

    EXPECT_EQ(configure(handle.get(), { 0, 0, 16, 16 }), VESK_RESULT_OK);
    // New margins drop the old picture, so there is nothing to borrow until a frame has run at the
    // new size.
    EXPECT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_NO_FRAME);
    runFrames(handle.get(), 1);
    ASSERT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_OK);
    EXPECT_EQ(frame.width, 240u);
    EXPECT_EQ(frame.height, 192u);

    EXPECT_EQ(configure(handle.get(), { 0, 0, 0, 0 }), VESK_RESULT_OK);
    // All-zero margins turn the view off, so this is the state error and not NO_FRAME, and running
    // another frame doesn't change it.
    EXPECT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_INVALID_STATE);
    runFrames(handle.get(), 1);
    EXPECT_EQ(vesk_core_borrow_extended_frame(handle.get(), &frame), VESK_RESULT_INVALID_STATE);
}

} // namespace
