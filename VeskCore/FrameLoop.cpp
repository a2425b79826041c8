/*
 * Runs the core one frame at a time and publishes the result as a packet to borrow or copy.
 * vesk_core_run_frame checks the handle's state, applies the keys and runs the core; frame_ended
 * fills the packet from the finished frame. Back in the run call, save activity, the key script
 * and consumed controls are brought up to date. The two halves share the handle, and frame_ended
 * reports a failure through its crashed field.
 */
#include "VeskCore/internal/FrameLoop.hpp"
#include "VeskCore/ExtendedViewBridge.hpp"
#include "VeskCore/OcclusionRenderer.h"
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"

#include <cstring>

namespace veskcore {

namespace {

// Counted in packet sequence numbers, roughly two minutes at the handheld's frame rate.
constexpr std::uint64_t identityLeaseFrames = 7200;

// Policies that ended or failed stop the frame loop until the handle is reset.
bool endedOrFailed(const VeskCore& handle)
{
    const PolicyState& policies = handle.policies;
    return policies.trainerIdentity.phase == identityFailed || policies.regional.state == attachmentFailed
        || policies.lcWarp.state == attachmentFailed || policies.reduxWarp.state == attachmentFailed;
}

// Tears down a trainer identity past its lease and a regional policy of another generation.
bool expirePolicies(VeskCore& handle)
{
    PolicyState& policies = handle.policies;
    // An identity armed at sequence 100 is torn down by the call that finds the packet at 7300.
    if (policies.trainerIdentity.phase == identityArmed
        && handle.packet.sequence - policies.trainerIdentity.armedSequence >= identityLeaseFrames) {
        end_trainer_identity(handle);
        return true;
    }
    if (policies.regional.record && policies.regional.generation != handle.packet.generation) {
        regional_detach(handle);
        // Set after the detach so that endedOrFailed keeps refusing frames on later calls.
        policies.regional.state = attachmentFailed;
        return true;
    }
    return false;
}

// Compares the save chip and clock with the values stored after the previous frame. Without a
// clock its values are read as 0, so gaining or losing one is judged by presence alone.
void watchSave(VeskCore& handle)
{
    const GBA& gba = board(handle);
    const auto dirty = static_cast<std::uint32_t>(gba.memory.savedata.dirty);
    const std::uint32_t dirtAge = gba.memory.savedata.dirtAge;
    const bool present = hasClock(handle);
    const std::int64_t offset = present ? static_cast<std::int64_t>(gba.memory.hw.rtc.offset) : 0;
    const std::uint8_t control = present ? static_cast<std::uint8_t>(gba.memory.hw.rtc.control) : 0;

    // Any of three signs counts as a write: new dirt, a changed dirt age, or the seen mark
    // appearing since the last frame.
    const bool written = (dirty & mSAVEDATA_DIRT_NEW) || dirtAge != handle.last_dirt_age
        || ((dirty & mSAVEDATA_DIRT_SEEN) && !(handle.last_dirty & mSAVEDATA_DIRT_SEEN));
    const bool clockChanged = present != static_cast<bool>(handle.last_rtc_present)
        || (present && (offset != handle.last_rtc_offset || control != handle.last_rtc_control));
    if (written) {
        handle.save_written = 1;
        ++handle.save_activity;
    } else if (clockChanged) {
        // A clock change counts as activity but does not claim that the game wrote its save.
        ++handle.save_activity;
    }
    handle.last_dirty = dirty;
    handle.last_dirt_age = dirtAge;
    handle.last_rtc_present = present;
    handle.last_rtc_offset = offset;
    handle.last_rtc_control = control;
}

// Runs after the frame, so a step's count includes the frame just played: steps of 3 and 2 frames
// cover frames 1 to 3 and 4 to 5. The script's existence is tested first, which leaves the
// countdown untouched without one.
void advanceScript(VeskCore& handle)
{
    if (handle.script_count == 0 || --handle.script_frames_left != 0) {
        return;
    }
    if (++handle.script_index < handle.script_count) {
        handle.script_frames_left = handle.script_steps[handle.script_index].frames;
        return;
    }
    handle.script_count = 0;
    handle.script_index = 0;
    // Gives the core the held keys at once, without waiting for the next run call.
    handle.core->setKeys(handle.core, handle.held_keys & hardwareKeys);
}

bool copyWorkRam(VeskCore& handle)
{
    const std::uint8_t* ewram = memoryBlock(handle, ewramBase, VESK_EWRAM_SIZE);
    if (!ewram) {
        return false;
    }
    std::memcpy(handle.packet.ewram, ewram, VESK_EWRAM_SIZE);
    const std::uint8_t* iwram = memoryBlock(handle, iwramBase, VESK_IWRAM_SIZE);
    if (!iwram) {
        return false;
    }
    std::memcpy(handle.packet.iwram, iwram, VESK_IWRAM_SIZE);
    return true;
}

} // namespace

// The order matters. The extended view's first step runs while the packet still carries the
// previous sequence number, and its second needs the packet complete.
void frame_ended(VeskCore& handle)
{
    extendedViewBeforeFrameCapture(handle);
    // Leaves before the sequence advances. The packet may by then mix new and old work RAM, and
    // the crashed mark stops further frames.
    if (!copyWorkRam(handle)) {
        handle.crashed = 1;
        return;
    }
    VeskFramePacket& packet = handle.packet;
    std::memcpy(packet.pixels, handle.video.data(), sizeof packet.pixels);
    ++packet.sequence;
    packet.emulator_frame = handle.core->frameCounter(handle.core);
    GBA& gba = board(handle);
    packet.occlusion_valid = GBAVideoSoftwareRendererCopyOcclusion(
        gba.video.renderer, packet.occlusion, sizeof packet.occlusion);
    std::memcpy(packet.palette, gba.video.palette, sizeof packet.palette);
    clock_policy_frame(handle);
    handle.frame_available = 1;
    extendedViewAfterFrameCapture(handle);
}

void frame_ended_callback(void* context)
{
    frame_ended(*static_cast<VeskCore*>(context));
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_run_frame(VeskCore* handle)
{
    if (!handle || handle->loaded != 1) {
        return VESK_RESULT_INVALID_STATE;
    }
    // While the rules await an answer no frame runs, and keys, script and save tracking stay as
    // they are.
    if (handle->nuzlocke && handle->nuzlocke->waits()) {
        return VESK_RESULT_NUZLOCKE_PENDING;
    }
    if (handle->crashed) {
        end_trainer_identity(*handle);
        return VESK_RESULT_CRASHED;
    }
    if (endedOrFailed(*handle) || expirePolicies(*handle)) {
        return VESK_RESULT_INVALID_STATE;
    }

    mCore* core = handle->core;
    // A running script replaces the held keys entirely; the two are not combined.
    const std::uint16_t keys
        = handle->script_count ? handle->script_steps[handle->script_index].keys : handle->held_keys;
    // Gets the result of an exact match on the unmasked keys, because the mask on the next line
    // keeps hardware buttons alone.
    directSaveBeforeFrame(*handle, keys == VESK_DIRECT_SAVE_KEY);
    core->setKeys(core, keys & hardwareKeys);
    handle->frame_run = 1;
    if (handle->nuzlocke) {
        nuzlocke_run_frame(*handle);
        nzr_after_frame(*handle);
        // Returning here skips advanceScript, so a frame that ends in waiting uses up none of the
        // script's count.
        if (handle->nuzlocke->waits()) {
            return VESK_RESULT_NUZLOCKE_PENDING;
        }
    } else {
        core->runFrame(core);
    }
    if (handle->crashed) {
        end_trainer_identity(*handle);
        return VESK_RESULT_CRASHED;
    }
    // Asked again because a policy may have failed while the frame ran.
    if (endedOrFailed(*handle)) {
        return VESK_RESULT_INVALID_STATE;
    }

    watchSave(*handle);
    advanceScript(*handle);
    directSaveAfterFrame(*handle);
    // Consumed controls are cleared once the frame is over, not while the core is still running.
    if (handle->policies.nextWild.phase == controlConsumed) {
        clear_wild_hook(*handle);
    }
    if (handle->policies.battleControls[0].phase == controlConsumed) {
        vesk_core_clear_battle_admin(handle, 0, handle->packet.generation);
    }
    // Read afresh, since the steps after the earlier check may have marked a crash.
    return handle->crashed ? VESK_RESULT_CRASHED : VESK_RESULT_OK;
}

// Hands out the handle's own packet, which the next frame overwrites; a caller that needs it
// longer uses vesk_core_copy_frame.
VeskResult vesk_core_borrow_frame(const VeskCore* handle, const VeskFramePacket** frame)
{
    if (!handle || !frame) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!handle->loaded || !handle->frame_available) {
        return VESK_RESULT_NO_FRAME;
    }
    *frame = &handle->packet;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_copy_frame(const VeskCore* handle, VeskFramePacket* destination)
{
    if (!destination) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const VeskFramePacket* frame = nullptr;
    // A null handle is refused by the borrow, and on failure the destination stays untouched.
    VeskResult result = vesk_core_borrow_frame(handle, &frame);
    if (result == VESK_RESULT_OK) {
        std::memcpy(destination, frame, sizeof *destination);
    }
    return result;
}

} // extern "C"
