#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeDriverTrack.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

class NuzlockeSessionCoordinator;

// Turns the native events of one running game session of a replacement cartridge into the run's rule
// events. These cartridges give no checkpoint: the rules journal is the only record, so an event whose
// rule was journaled before a failure is translated again against a run that already holds it.
//
// Main thread. One operation at a time: a second one that arrives while the first waits fails at once with
// NuzlockeSessionError `operationInProgress`. A refused or failed operation leaves the driver as it was;
// the coordinator's errors pass through. The coordinator outlives the driver.
class NuzlockeReplacementDriver {
public:
    // NuzlockeError `invalidBinding` for generation 0, an owner token that is not an identifier, or species
    // rules of a cartridge that is not a replacement cartridge.
    NuzlockeReplacementDriver(NuzlockeSessionCoordinator& coordinator, NuzlockeSpeciesRules species,
        std::uint64_t generation, std::string ownerToken);

    // Must finish once before the first event: ends, as interrupted, the rules encounter an earlier game
    // session left open (a pending capture with it), recorded at `saveRevision` and not sent.
    QCoro::Task<> prepareColdOwner(std::int64_t saveRevision);

    // Processes the next native event of the session; an authorised encounter start is sent at once. The
    // same event again gives the same decision and changes nothing. `saveRevision` is the server save
    // revision the running save builds on; `authorization` may come with a wild start only.
    QCoro::Task<NuzlockeNativeDecision> process(prylcore::NuzlockeNativeEvent event,
        std::int64_t saveRevision, std::optional<std::string> authorization);

private:
    NuzlockeSessionCoordinator& m_coordinator;
    NuzlockeDriverTrack m_track;
};

} // namespace prylfeatures
