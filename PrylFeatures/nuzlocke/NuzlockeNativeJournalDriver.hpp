#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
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

private:
    // Holds the operation that passed its guards until it returns.
    class Busy {
    public:
        explicit Busy(bool& busy);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        bool& m_busy;
    };

    NuzlockeSessionCoordinator& m_coordinator;
    NuzlockeRecoveryStore* m_recovery;
    NuzlockeSpeciesRules m_species;
    std::uint64_t m_generation;
    std::string m_ownerToken;
    bool m_prepared = false;
    bool m_busy = false;
};

} // namespace prylfeatures
