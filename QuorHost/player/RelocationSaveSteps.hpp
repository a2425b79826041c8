#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorhost {

// Whether `completion`, the newest save the game was seen to complete, proves `battery` to be the save a
// relocation drove from frame `startFrame`: the admitted load's, completed inside the driven window, the
// admitted head's next save counter, and the very bytes of the battery.
bool provesRelocationSave(const std::optional<prylruntime::CompletedGameSave>& completion,
    const prylruntime::CompletedBatterySave& battery,
    const prylsavecoordinator::ReconciledSaveSession& session, std::uint64_t startFrame);

// One frame with no key held on `last`, guarded by the memory the last planned input guarded, as `last` holds
// it now. Throws ControlledGameplayError::invalidSaveProof when nothing is to be guarded: a frame nobody
// checks could run over a world that changed.
prylruntime::GuardedInputBatch idleRelocationStep(
    const prylruntime::ReservedEmulatorSnapshot& last, const std::vector<prylcore::RAMExpectation>& guarded);

} // namespace quorhost
