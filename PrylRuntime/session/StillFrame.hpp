#pragma once

#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"

#include <vector>

namespace prylruntime {

// One frame with no key held, from `last`'s frame, guarded by the bytes `last` holds at each span of
// `guards`: while the game finishes on frames of its own, nothing else may have changed what was read.
GuardedInputBatch stillFrame(
    const ReservedEmulatorSnapshot& last, const std::vector<prylcore::RAMExpectation>& guards);

} // namespace prylruntime
