/*
 * Hands the caller a copy of the cartridge's save data, taken through a temporary clone that is
 * freed on every path after it is made. Refused while the save may be half-rewritten.
 */
#include "VeskCore/VeskSaveCandidate.h"

#include "VeskCore/internal/Handle.hpp"

#include <cstdlib>
#include <cstring>

using namespace veskcore;

extern "C" VeskResult vesk_core_copy_save_candidate(
    VeskCore* handle, uint8_t* destination, uint64_t capacity, uint64_t* length)
{
    if (!length)
        return VESK_RESULT_INVALID_ARGUMENT;
    *length = 0;
    if (!handle || !handle->loaded)
        return VESK_RESULT_INVALID_STATE;
    const PolicyState& policies = handle->policies;
    std::uint32_t identityPhase = policies.trainerIdentity.phase;
    // The identity writer leaves the save half-rewritten while it works and after it failed.
    if (identityPhase == identityArmed || identityPhase == identityFailed
        || policies.regional.state == attachmentFailed)
        return VESK_RESULT_INVALID_STATE;
    void* data = nullptr;
    const std::size_t size = handle->core->savedataClone(handle->core, &data);
    // No save data is a success with length 0, not an error.
    if (size == 0) {
        std::free(data);
        return VESK_RESULT_OK;
    }
    if (!data)
        return VESK_RESULT_INVALID_STATE;
    *length = size;
    // The length is already set here, so a call with a null destination learns the size needed for
    // a second call.
    if (!destination || capacity < size) {
        std::free(data);
        return VESK_RESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(destination, data, size);
    std::free(data);
    return VESK_RESULT_OK;
}
