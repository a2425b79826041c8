#pragma once

#include "PrylCore/CaseError.hpp"

namespace prylfeatures {

struct NuzlockeErrorCases {
    enum class Case {
        invalidBinding,
        invalidEvent,
        sequenceConflict,
        encounterInProgress,
        encounterMissing,
        catchRefused,
        runEnded,
        journalCorrupt,
        journalFull,
        acknowledgementConflict
    };
    static const char* text(Case errorCase) noexcept;
};
// Every refusal of the nuzlocke rules, their records and their journal. Callers that show it map the case to
// their own texts.
using NuzlockeError = prylcore::CaseError<NuzlockeErrorCases>;

// Throws `failure` unless `rule` holds.
inline void requireNuzlocke(bool rule, NuzlockeError::Case failure = NuzlockeError::Case::invalidEvent)
{
    if (!rule)
        throw NuzlockeError(failure);
}

} // namespace prylfeatures
