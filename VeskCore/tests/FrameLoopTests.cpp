/*
 * Runs a test cartridge through the C interface one frame at a time and checks what a finished
 * frame leaves behind and when a frame is refused. Each test loads a handle of its own. The first
 * three read results from a packet copied or borrowed after the run, since there is none before
 * the first frame or after a reset. The later ones write a layer's failure or a policy's state
 * straight into the handle, so that the next vesk_core_run_frame meets it.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace veskcore::testing {
namespace {

// Keeps the packet on the heap, because it carries whole memory images and a picture and would be
// large for a stack frame.
struct PacketBuffer {
    std::unique_ptr<VeskFramePacket> packet = std::make_unique<VeskFramePacket>();
    VeskFramePacket* operator->() const { return packet.get(); }
    VeskFramePacket* get() const { return packet.get(); }
};

// The offset counts from the start of the packet's array, so callers subtract the region's base
// from a game address first. Copying the bytes avoids an unaligned or wrongly typed read.
std::uint32_t packetWord(const std::uint8_t* bytes, std::uint32_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

TEST(BridgeFrameLoop, ThePacketHoldsTheFinishedFramesMemoryPictureAndPalette)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 5);
    PacketBuffer packet;
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), packet.get()), VESK_RESULT_OK);

    EXPECT_EQ(packet->sequence, 5u);
    EXPECT_EQ(packetWord(packet->iwram, cartridge::magicAddress - iwramBase), cartridge::magic);
    // The game's own counter is compared with live memory and its EWRAM twin, not with 5, so the
    // test doesn't depend on where that count starts.
    const std::uint32_t counter = packetWord(packet->iwram, cartridge::frameCounterAddress - iwramBase);
    EXPECT_EQ(counter, readWord(handle.get(), cartridge::frameCounterAddress));
    EXPECT_EQ(packetWord(packet->ewram, cartridge::ewramFrameCounterAddress - ewramBase), counter);
    for (std::uint32_t i = 0; i < cartridge::ewramPatternWords; ++i) {
        ASSERT_EQ(packetWord(packet->ewram, 4 * i), cartridge::ewramPatternBase + i);
    }

    const auto pixel = [&](int x, int y) {
        // Rows follow one another at four bytes a pixel, so pixel (3, 2) starts at 4 × (2 × width
        // + 3). The fourth byte isn't compared.
        const std::uint8_t* p = packet->pixels + 4 * (y * VESK_SCREEN_WIDTH + x);
        return std::array<std::uint8_t, 3> { p[0], p[1], p[2] };
    };
    EXPECT_EQ(pixel(cartridge::bg0Block.left, cartridge::bg0Block.top),
        (std::array<std::uint8_t, 3> { 0xFF, 0, 0 }));
    // The block's right and bottom edges are exclusive, so its last pixel lies one less on both
    // axes.
    EXPECT_EQ(pixel(cartridge::bg1Block.right - 1, cartridge::bg1Block.bottom - 1),
        (std::array<std::uint8_t, 3> { 0, 0xFF, 0 }));

    // Colours take two bytes, so offset 2 is background entry 1. The 256 background entries fill
    // 512 bytes, which puts sprite entry 1 at 512 + 2.
    std::uint16_t colour = 0;
    std::memcpy(&colour, packet->palette + 2, sizeof colour);
    EXPECT_EQ(colour, cartridge::bg0Colour);
    std::memcpy(&colour, packet->palette + 512 + 2, sizeof colour);
    EXPECT_EQ(colour, cartridge::spriteColour);
    EXPECT_TRUE(packet->occlusion_valid);
}

// A borrowed frame is the copy's source in place: the same bytes, and the next frame's once it has run.
TEST(BridgeFrameLoop, ABorrowedFrameIsTheLatestFinishedFrameInPlace)
{
    Handle handle = loadedHandle();
    const VeskFramePacket* borrowed = nullptr;
    EXPECT_EQ(vesk_core_borrow_frame(handle.get(), &borrowed), VESK_RESULT_NO_FRAME);
    for (std::uint64_t frames = 1; frames <= 3; ++frames) {
        runFrames(handle.get(), 1);
        ASSERT_EQ(vesk_core_borrow_frame(handle.get(), &borrowed), VESK_RESULT_OK);
        PacketBuffer copied;
        ASSERT_EQ(vesk_core_copy_frame(handle.get(), copied.get()), VESK_RESULT_OK);
        EXPECT_EQ(borrowed->sequence, frames);
        EXPECT_EQ(std::memcmp(borrowed, copied.get(), sizeof *borrowed), 0);
    }
    // A reset drops the finished frame, so borrowing answers as it did before the first one. The
    // pointer borrowed earlier isn't read again.
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_borrow_frame(handle.get(), &borrowed), VESK_RESULT_NO_FRAME);
}

TEST(BridgeFrameLoop, EachFrameAdvancesTheGameAndTheLibrarysCounterByOne)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 1);
    PacketBuffer first;
    PacketBuffer second;
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), first.get()), VESK_RESULT_OK);
    runFrames(handle.get(), 1);
    ASSERT_EQ(vesk_core_copy_frame(handle.get(), second.get()), VESK_RESULT_OK);
    // Both counters are compared as differences, which holds whatever they stood at when the first
    // packet was copied.
    EXPECT_EQ(second->emulator_frame, first->emulator_frame + 1);
    EXPECT_EQ(packetWord(second->iwram, cartridge::frameCounterAddress - iwramBase),
        packetWord(first->iwram, cartridge::frameCounterAddress - iwramBase) + 1);
}

TEST(BridgeFrameLoop, AnAttachedNuzlockeLayerRunsWholeFramesUntilItWaits)
{
    Handle handle = loadedHandle();
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());

    // In slices, but one whole frame per call, as without a layer.
    const std::uint32_t before = readWord(handle.get(), cartridge::frameCounterAddress);
    runFrames(handle.get(), 15);
    EXPECT_EQ(readWord(handle.get(), cartridge::frameCounterAddress), before + 15);
    EXPECT_EQ(handle->packet.sequence, 15u);

    // The refused call must not run even a slice of a frame, so the game's counter stays at before
    // + 15.
    layer.failed = 1;
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_NUZLOCKE_PENDING);
    EXPECT_EQ(readWord(handle.get(), cartridge::frameCounterAddress), before + 15);
}

TEST(BridgeFrameLoop, EndedOrFailedPoliciesRefuseFrames)
{
    // One field is spoiled per row, on a fresh handle, so a refusal can only come from that
    // policy.
    const std::pair<const char*, void (*)(PolicyState&)> table[] = {
        { "trainer identity ended", [](PolicyState& p) { p.trainerIdentity.phase = identityFailed; } },
        { "regional policy failed", [](PolicyState& p) { p.regional.state = attachmentFailed; } },
        { "warp policy failed", [](PolicyState& p) { p.lcWarp.state = attachmentFailed; } },
        { "Redux warp policy failed", [](PolicyState& p) { p.reduxWarp.state = attachmentFailed; } },
    };
    for (const auto& [name, apply] : table) {
        Handle handle = loadedHandle();
        apply(handle->policies);
        EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE) << name;
        EXPECT_EQ(handle->frame_run, 0) << name;
    }
}

TEST(BridgeFrameLoop, AnArmedTrainerIdentityEndsAfterItsLease)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 2);
    TrainerIdentity& identity = handle->policies.trainerIdentity;
    identity.phase = identityArmed;
    identity.armedSequence = 1;
    // Moving the sequence by hand saves running thousands of frames: 7,200 − 1 leaves the lease
    // one frame short of its end.
    handle->packet.sequence = 7200;
    runFrames(handle.get(), 1); // 7,199 frames since arming
    EXPECT_EQ(identity.phase, identityArmed);
    // The sequence is now 7,201, which is 7,200 past arming, so this call ends the identity
    // instead of running. The call after it is refused because the failed phase stays.
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(identity.phase, identityFailed);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE);
}

TEST(BridgeFrameLoop, ARegionalPolicyOfAnotherGenerationIsDetachedAsFailed)
{
    Handle handle = loadedHandle();
    handle->policies.regional.record = std::make_unique<PolicyRecord>();
    handle->policies.regional.state = attachmentActive;
    handle->policies.regional.generation = 1;
    runFrames(handle.get(), 1);
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    // Set up again after the reset, so the result doesn't depend on what the reset did with the
    // first record. Generation 1 was accepted before the reset and is stale now.
    handle->policies.regional.record = std::make_unique<PolicyRecord>();
    handle->policies.regional.state = attachmentActive;
    handle->policies.regional.generation = 1;
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(handle->policies.regional.record, nullptr);
    EXPECT_EQ(handle->policies.regional.state, attachmentFailed);
}

} // namespace
} // namespace veskcore::testing
