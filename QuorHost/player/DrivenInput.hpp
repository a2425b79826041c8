#pragma once

#include "PrylRuntime/session/EmulatorSession.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

// Runs `batch` on a game the model drives by itself. A completed save waiting for its acknowledgement stops
// the batch before its first frame: a fresh snapshot is taken instead, so that the driving loop looks at the
// pending save next.
QCoro::Task<prylruntime::ReservedEmulatorSnapshot> advanceOrSeePendingSave(
    prylruntime::EmulatorSession& session, prylruntime::GuardedInputBatch batch,
    prylruntime::Reservation reservation);

} // namespace quorhost
