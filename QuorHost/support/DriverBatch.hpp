#pragma once

#include "PrylRuntime/session/GuardedInputBatch.hpp"

namespace quorhost {

// A game driver's next input (its frame, the memory that must still hold, its keys) as the batch the
// emulator session runs under an input reservation.
template <typename Input> prylruntime::GuardedInputBatch batchOf(const Input& input)
{
    return prylruntime::GuardedInputBatch(input.expectedFrameSequence, input.expectations, input.script);
}

} // namespace quorhost
