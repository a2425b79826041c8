#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeDriverTrack.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryRecord.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

class NuzlockeRecoveryStore;
class NuzlockeSessionCoordinator;

// Turns the native events of one running game session into the run's rule events: it records them through
// the rules session and keeps the recovery store's record of each event's checkpoint in step. The owner
// makes one driver, with a fresh owner token, each time it binds to a running game session.
//
// Main thread. One operation at a time: a second one that arrives while the first waits fails at once with
// NuzlockeSessionError `operationInProgress`. A refused or failed operation leaves the driver as it was;
// the coordinator's and the store's errors pass through. The coordinator and the store, when given,
// outlive the driver.
class NuzlockeNativeJournalDriver {
public:
    // NuzlockeError `invalidBinding` for generation 0 or an owner token that is not an identifier. Without a
    // recovery store only encounter ends can be processed.
    NuzlockeNativeJournalDriver(NuzlockeSessionCoordinator& coordinator, NuzlockeSpeciesRules species,
        std::uint64_t generation, std::string ownerToken, NuzlockeRecoveryStore* recovery);

    // Must finish once before the first event: ends, as interrupted, the rules encounter an earlier game
    // session left open, recorded at `saveRevision` (the server save revision the running save builds on)
    // and not sent. NuzlockeRecoveryError `unavailable` while a capture is pending: recover it first.
    QCoro::Task<> prepareColdOwner(std::int64_t saveRevision);

    // Processes the next native event of the session: its checkpoint (required for every kind but an
    // encounter's end) is stored before its rule event is journaled, and an authorised encounter start is
    // sent at once. The same event again gives the same decision and changes nothing; an event whose
    // record a crash left in the store is finished under that record's sequence. `saveRevision` is the
    // server save revision the running save builds on; `authorization` may come with a wild start only.
    QCoro::Task<NuzlockeNativeDecision> process(prylcore::NuzlockeNativeEvent event,
        std::int64_t saveRevision, std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint,
        std::optional<std::string> authorization);

private:
    // The store's record of `event` when this driver's owner wrote it.
    std::optional<NuzlockeRecoveryRecord> recordOf(const prylcore::NuzlockeNativeEvent& event) const;
    // Records the rule event a stored record holds again, under its sequence; gives that rule.
    QCoro::Task<std::optional<NuzlockeEvent>> replay(NuzlockeRecoveryRecord record,
        prylcore::NuzlockeNativeEvent event, NuzlockeBinding binding, std::int64_t saveRevision,
        std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint);
    // Translates the event, stores its checkpoint, journals its rule and marks the record; gives the rule.
    QCoro::Task<std::optional<NuzlockeEvent>> journal(prylcore::NuzlockeNativeEvent event,
        NuzlockeBinding binding, std::int64_t saveRevision,
        std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint,
        std::optional<std::string> authorization);

    NuzlockeSessionCoordinator& m_coordinator;
    NuzlockeRecoveryStore* m_recovery;
    NuzlockeDriverTrack m_track;
};

} // namespace prylfeatures
