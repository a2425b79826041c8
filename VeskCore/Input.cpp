/*
 * Turns key requests from the C interface into state on the handle: either a held key mask or a
 * script of timed steps copied into it. Both setters check the whole request before they write, so
 * a refused call leaves the earlier input as it was. The release call drops both kinds of input
 * and also clears the keys in the core at once.
 */
#include "VeskCore/internal/DirectSave.hpp"
#include "VeskCore/internal/Handle.hpp"

#include <algorithm>
#include <span>

namespace veskcore {

namespace {

constexpr std::uint32_t keyLimit = 1024;
constexpr std::uint16_t maximumStepFrames = 600;

bool acceptsPseudoKey(const VeskCore& handle)
{
    return findDirectSaveProfile(handle) != nullptr;
}

bool isValidStep(const VeskCore& handle, const VeskKeyStep& step)
{
    // A step of 0 frames or of 601 is refused; 1 and 600 are the limits that pass.
    if (step.frames < 1 || step.frames > maximumStepFrames) {
        return false;
    }
    return step.keys < keyLimit
        || (step.keys == VESK_DIRECT_SAVE_KEY && step.frames == 1 && acceptsPseudoKey(handle));
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_set_keys(VeskCore* handle, uint32_t keys)
{
    if (!handle || !handle->loaded) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (keys >= keyLimit && !(keys == VESK_DIRECT_SAVE_KEY && acceptsPseudoKey(*handle))) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    handle->held_keys = static_cast<std::uint16_t>(keys);
    return VESK_RESULT_OK;
}

VeskResult vesk_core_key_script(VeskCore* handle, const VeskKeyStep* steps, uint64_t count)
{
    // A script that is still recorded is not replaced: script_count has to be back at 0 first, for
    // instance after a release.
    if (!handle || !handle->loaded || handle->script_count != 0) {
        return VESK_RESULT_INVALID_STATE;
    }
    if (!steps || count < 1 || count > handle->script_steps.size()) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const std::span script(steps, static_cast<std::size_t>(count));
    if (!std::ranges::all_of(script, [&](const VeskKeyStep& step) { return isValidStep(*handle, step); })) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    std::ranges::copy(script, handle->script_steps.begin());
    handle->script_count = count;
    handle->script_index = 0;
    // The first step is armed here, so a script that opens with 30 frames starts with 30 left.
    handle->script_frames_left = script.front().frames;
    return VESK_RESULT_OK;
}

void vesk_core_release_keys(VeskCore* handle)
{
    if (!handle) {
        return;
    }
    handle->held_keys = 0;
    handle->script_count = 0;
    handle->script_index = 0;
    handle->script_frames_left = 0;
    handle->core->setKeys(handle->core, 0);
}

} // extern "C"
