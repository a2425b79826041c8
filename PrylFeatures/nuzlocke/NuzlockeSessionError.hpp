#pragma once

#include "PrylCore/CaseError.hpp"

namespace prylfeatures {

struct NuzlockeSessionErrorCases {
    enum class Case {
        notConnected,
        operationInProgress,
        closeRecoveryRequired,
        invalidResponse,
        saveNotReconciled,
        missingJournal,
        corruptMetadata,
        storageFailed
    };
    static const char* text(Case errorCase) noexcept;
};
// The rules session coordinator's own refusals; the journal's, the rules' and the transport's errors pass
// through it as they are.
using NuzlockeSessionError = prylcore::CaseError<NuzlockeSessionErrorCases>;

// Throws `failure` unless `rule` holds.
inline void requireSession(bool rule, NuzlockeSessionError::Case failure)
{
    if (!rule)
        throw NuzlockeSessionError(failure);
}

} // namespace prylfeatures
