/*
 * Advances a reserved game by one batch and answers a pending save with a capture under the same
 * reservation.
 */
#include "QuorHost/player/DrivenInput.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

namespace quorhost {

QCoro::Task<prylruntime::ReservedEmulatorSnapshot> advanceOrSeePendingSave(
    prylruntime::EmulatorSession& session, prylruntime::GuardedInputBatch batch,
    prylruntime::Reservation reservation)
{
    try {
        co_return co_await session.advanceReservedInput(std::move(batch), reservation);
    } catch (const prylruntime::EmulatorError& error) {
        if (error.errorCase() != prylruntime::EmulatorError::Case::pendingSave)
            throw;
    }
    // Stands outside the handler because C++ forbids co_await inside a catch block.
    co_return co_await session.captureReservedMemory(reservation);
}

} // namespace quorhost
