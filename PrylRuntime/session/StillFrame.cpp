/*
 * Builds a one-frame input batch without keys, starting at the snapshot's frame sequence and
 * guarded by bytes taken from its memory.
 */
#include "PrylRuntime/session/StillFrame.hpp"

#include "PrylCore/HeldBytes.hpp"

namespace prylruntime {

GuardedInputBatch stillFrame(
    const ReservedEmulatorSnapshot& last, const std::vector<prylcore::RAMExpectation>& guards)
{
    return GuardedInputBatch(last.frameSequence, prylcore::heldBytes(last.memory, guards),
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, 1) }, 1));
}

} // namespace prylruntime
