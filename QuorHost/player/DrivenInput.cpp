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
    co_return co_await session.captureReservedMemory(reservation);
}

bool provesDrivenSave(const std::optional<prylruntime::CompletedGameSave>& completion,
    const prylruntime::CompletedBatterySave& battery, std::uint64_t generation, std::uint64_t startFrame,
    std::uint32_t nextCounter)
{
    return completion && completion->sessionGeneration == generation && completion->frameSequence > startFrame
        && completion->frameSequence <= battery.frameSequence && completion->image.generation == nextCounter
        && completion->image.bytes == battery.image.bytes();
}

} // namespace quorhost
