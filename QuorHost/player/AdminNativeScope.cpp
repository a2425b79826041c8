/*
 * Binds an admin edit's permits and reservation to one cartridge token and lifecycle, gives them
 * up together in revoke(), and builds the idle input used while waiting.
 */
#include "QuorHost/player/AdminNativeScope.hpp"

namespace quorhost {

AdminNativeScope::AdminNativeScope(QUuid token, std::uint64_t lifecycle)
    : token(token)
    , lifecycle(lifecycle)
{
}

void AdminNativeScope::revoke()
{
    if (cheatPermit)
        cheatPermit->revoke();
    if (mutationPermit)
        mutationPermit->revoke();
    if (reservation)
        reservation->cancel();
}

// The batch names the snapshot's frame and its first four work RAM bytes as expectations, and its
// single step presses no key.
prylruntime::GuardedInputBatch adminIdleFrame(const prylruntime::ReservedEmulatorSnapshot& snapshot)
{
    constexpr std::uint32_t workRAMStart = 0x02000000;
    return prylruntime::GuardedInputBatch(snapshot.frameSequence,
        { prylcore::RAMExpectation(workRAMStart, snapshot.memory.readBytes(workRAMStart, 4)) },
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys(), 1) }, 1));
}

} // namespace quorhost
