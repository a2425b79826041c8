/*
 * Gives each refusal of the rules session the sentence that tells what stopped it and, where
 * something can be done, what to do next.
 */
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"

namespace prylfeatures {

const char* NuzlockeSessionErrorCases::text(Case errorCase) noexcept
{
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a case is added.
    switch (errorCase) {
    case Case::notConnected:
        return "No nuzlocke rules session is open for this step; open the run's session first.";
    // Raised both by `Busy` and by a directory lock that is already taken, hence the two causes in
    // one text.
    case Case::operationInProgress:
        return "Another step of the nuzlocke rules session is running, or the session is held elsewhere; try "
               "again when it has finished.";
    case Case::closeRecoveryRequired:
        return "The nuzlocke rules session's last close was interrupted; finish closing it first.";
    case Case::invalidResponse:
        return "The nuzlocke service answered with a reply that does not fit the request or the run; try "
               "again later.";
    case Case::saveNotReconciled:
        return "The nuzlocke run and the service do not agree yet; send the pending events and try again.";
    case Case::missingJournal:
        return "The nuzlocke run's journal is missing; the run cannot be resumed on this device.";
    case Case::corruptMetadata:
        return "The nuzlocke rules session file is damaged; the run cannot be resumed on this device.";
    case Case::storageFailed:
        return "The nuzlocke rules session could not be stored; free disk space and open the run again.";
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return "The nuzlocke rules session refused the request.";
}

} // namespace prylfeatures
