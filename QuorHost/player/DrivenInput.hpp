#pragma once

#include "PrylRuntime/session/EmulatorSession.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace quorhost {

// Runs `batch` on a game the model drives by itself. A completed save waiting for its acknowledgement stops
// the batch before its first frame: a fresh snapshot is taken instead, so that the driving loop looks at the
// pending save next.
QCoro::Task<prylruntime::ReservedEmulatorSnapshot> advanceOrSeePendingSave(
    prylruntime::EmulatorSession& session, prylruntime::GuardedInputBatch batch,
    prylruntime::Reservation reservation);

// Whether `completion`, the newest save the game was seen to complete, proves `battery` to be the save a
// loop drove from frame `startFrame` of load `generation`: completed inside the driven window, with the save
// counter `nextCounter`, and the very bytes of the battery.
bool provesDrivenSave(const std::optional<prylruntime::CompletedGameSave>& completion,
    const prylruntime::CompletedBatterySave& battery, std::uint64_t generation, std::uint64_t startFrame,
    std::uint32_t nextCounter);

} // namespace quorhost
