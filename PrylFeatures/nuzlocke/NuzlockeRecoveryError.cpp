/*
 * Gives each refusal of the recovery code its fixed wording for the player, as string literals
 * that need no allocation and no clean-up.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"

namespace prylfeatures {

const char* NuzlockeRecoveryErrorCases::text(Case errorCase) noexcept
{
    // The switch has no default label, so a compiler can warn when a new case gets no text. The
    // return after it answers a value outside the enumerators, which keeps the function from
    // running off its end.
    switch (errorCase) {
    case Case::invalid:
        return "The nuzlocke checkpoint or its recovery step is not valid and was refused.";
    case Case::conflict:
        return "The nuzlocke checkpoint contradicts the one the recovery store holds, or another owner holds "
               "the store; close the other game first.";
    case Case::corrupt:
        return "The nuzlocke recovery file is damaged or could not be written; open the game again.";
    case Case::unavailable:
        return "The nuzlocke recovery file could not be opened or written; check the disk and open the game "
               "again.";
    case Case::notRecorded:
        return "The nuzlocke checkpoint's rule event is not recorded yet; record it before sealing its save.";
    case Case::receiptMismatch:
        return "The service's acceptance names another nuzlocke checkpoint than the one pending.";
    }
    return "The nuzlocke recovery store refused the request.";
}

} // namespace prylfeatures
