/*
 * These C entry points drain a loaded core's stereo sound, copy and restore its cartridge clock,
 * and report its save counters and flash state. Clock calls work directly on the emulated RTC
 * fields, and a restore also updates the clock values the handle last saw. A null handle yields
 * zero, false or an argument error.
 */
#include "VeskCore/internal/Handle.hpp"

#include <algorithm>

namespace veskcore {

namespace {

// A frame is two 16-bit samples, or 4 bytes, so 2^62 frames would need 2^64 bytes, one more than a
// 64-bit size can hold.
constexpr std::uint64_t readableFrameLimit = std::uint64_t { 1 } << 62;
constexpr std::int64_t maximumClockOffset = 3155760000; // 100 years of 365.25 days
constexpr std::uint32_t clockRecordVersion = 1;

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

uint64_t vesk_core_read_audio(VeskCore* handle, int16_t* destination, uint64_t capacity)
{
    if (!handle || !handle->loaded || !destination || capacity >= readableFrameLimit) {
        return 0;
    }
    mCore* core = handle->core;
    blip_t* left = core->getAudioChannel(core, 0);
    blip_t* right = core->getAudioChannel(core, 1);
    // Both channels give up the same count so that they stay in step: with 500 samples left, 498
    // right and room for 1024, 498 frames are read.
    const int available = std::min(blip_samples_avail(left), blip_samples_avail(right));
    const int count
        = static_cast<int>(std::min<std::uint64_t>(capacity, static_cast<std::uint64_t>(available)));
    if (count <= 0) {
        return 0;
    }
    // The last argument makes each channel fill every other slot, left even and right odd, so the
    // destination needs room for 2 * count samples.
    blip_read_samples(left, destination, count, 1);
    blip_read_samples(right, destination + 1, count, 1);
    return static_cast<std::uint64_t>(count);
}

uint32_t vesk_core_audio_rate(const VeskCore* handle)
{
    return handle && handle->loaded ? handle->audio_rate : 0;
}

bool vesk_core_has_rtc(const VeskCore* handle)
{
    return handle && hasClock(*handle);
}

// The destination is zeroed before the clock is looked for, so a caller that gets
// VESK_RESULT_INVALID_STATE holds an empty record, not old data.
VeskResult vesk_core_copy_rtc(const VeskCore* handle, VeskRTCState* destination)
{
    if (!handle || !destination) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *destination = {};
    if (!hasClock(*handle)) {
        return VESK_RESULT_INVALID_STATE;
    }
    const GBARTC& rtc = board(*handle).memory.hw.rtc;
    destination->version = clockRecordVersion;
    destination->offset_seconds = static_cast<std::int64_t>(rtc.offset);
    destination->control = static_cast<std::uint8_t>(rtc.control);
    return VESK_RESULT_OK;
}

VeskResult vesk_core_restore_rtc(VeskCore* handle, const VeskRTCState* source)
{
    if (!handle || !source) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (!hasClock(*handle) || handle->frame_run) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (source->version != clockRecordVersion || source->offset_seconds < -maximumClockOffset
        || source->offset_seconds > maximumClockOffset) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    mRTCSource& clockSource = handle->core->rtc.d;
    const std::int64_t now = static_cast<std::int64_t>(clockSource.unixTime(&clockSource));
    std::int64_t cartridgeTime = 0;
    // The difference is computed only to reject an offset that would overflow against the current
    // time.
    if (__builtin_sub_overflow(now, source->offset_seconds, &cartridgeTime)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    GBARTC& rtc = board(*handle).memory.hw.rtc;
    rtc.offset = static_cast<time_t>(source->offset_seconds);
    rtc.control = source->control;
    // The restore is not the game's doing, so the save watch must not count it.
    handle->last_rtc_present = 1;
    handle->last_rtc_offset = source->offset_seconds;
    handle->last_rtc_control = source->control;
    return VESK_RESULT_OK;
}

uint64_t vesk_core_save_notifications(const VeskCore* handle)
{
    return handle ? handle->save_notifications : 0;
}

uint64_t vesk_core_save_activity(const VeskCore* handle)
{
    return handle ? handle->save_activity : 0;
}

bool vesk_core_flash_busy(const VeskCore* handle)
{
    return handle && flashBusy(*handle);
}

} // extern "C"
