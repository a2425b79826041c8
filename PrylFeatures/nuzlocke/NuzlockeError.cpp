/*
 * Maps each refusal case of the nuzlocke rules to a fixed English sentence for the error type
 * built on these cases.
 */
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"

namespace prylfeatures {

// The results are string literals, so the pointer stays valid for the whole program and nothing is
// allocated, which suits noexcept.
const char* NuzlockeErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidBinding:
        return "The nuzlocke run's binding or cartridge is not valid; bind the run again.";
    case Case::invalidEvent:
        return "The nuzlocke rule event or record breaks the run's rules and was refused.";
    case Case::sequenceConflict:
        return "The nuzlocke event's sequence does not follow the run's; reload the run from the service.";
    case Case::encounterInProgress:
        return "An encounter of the nuzlocke run is still in progress; end it first.";
    case Case::encounterMissing:
        return "The nuzlocke event names no encounter or capture in progress.";
    case Case::catchRefused:
        return "The nuzlocke rules forbid catching this encounter.";
    case Case::runEnded:
        return "The nuzlocke run has ended and takes no further events.";
    case Case::journalCorrupt:
        return "The nuzlocke journal is damaged; reload the run from the service.";
    case Case::journalFull:
        return "The nuzlocke journal is full; let it reach the service first.";
    case Case::acknowledgementConflict:
        return "The service acknowledged nuzlocke events the journal does not hold.";
    }
    // Reached only by a value outside the listed cases, such as a cast integer or a new case
    // without a sentence, so the caller still gets a text.
    return "The nuzlocke rules refused the request.";
}

} // namespace prylfeatures
