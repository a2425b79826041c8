#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <QCoro/QCoroTask>

#include <optional>

namespace prylfeatures {

class NuzlockeSessionCoordinator;

// Finishes the pending checkpoint a crash left in the recovery store, before the game is loaded again: its
// rule event is recorded with the run's rules session exactly once (at the sequence reserved for it, so a
// second attempt replays instead of adding), and the save rebuilt from the checkpoint tells the session how
// the encounter ended. NuzlockeRecoveryError `unavailable` and `conflict` are its own refusals; the store's,
// the session's and the records' errors pass through, and a failure leaves the record pending. Main thread;
// the session is open and it and the store outlive the call.
struct NuzlockeCheckpointRecovery {
    // Records the pending record's rule event unless the record says it is recorded, marks it recorded and
    // gives it back.
    static QCoro::Task<NuzlockeRecoveryStore::Record> recordPending(
        NuzlockeSessionCoordinator& session, NuzlockeRecoveryStore& store);

    // `recordPending`, then records what the rebuilt save of the record's checkpoint shows of the capture or
    // encounter in progress, and sends the session's journal to the service.
    static QCoro::Task<> project(prylcore::NuzlockeNativeRecoveredSave save,
        NuzlockeSessionCoordinator& session, NuzlockeRecoveryStore& store);

    // The rule event the rebuilt `save` of `record` shows for the run `state`: the finalized capture of a
    // pending capture, the interrupted end of an active encounter, or none. `conflict` for a save of another
    // checkpoint or one that contradicts the state; the save's and the records' own errors pass through.
    static std::optional<NuzlockeEvent> shownBy(const prylcore::NuzlockeNativeRecoveredSave& save,
        const NuzlockeRecoveryStore::Record& record, const NuzlockeRunState& state);

private:
    // The store's record after it was marked recorded; `unavailable` when it is gone.
    static NuzlockeRecoveryStore::Record recorded(const NuzlockeRecoveryStore& store);
};

} // namespace prylfeatures
