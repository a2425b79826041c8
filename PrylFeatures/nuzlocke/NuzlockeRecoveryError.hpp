#pragma once

#include "PrylCore/CaseError.hpp"

namespace prylfeatures {

struct NuzlockeRecoveryErrorCases {
    enum class Case { invalid, conflict, corrupt, unavailable, notRecorded, receiptMismatch };
    static const char* text(Case errorCase) noexcept;
};
// Every refusal of the nuzlocke recovery store and of the recovery of a pending checkpoint.
using NuzlockeRecoveryError = prylcore::CaseError<NuzlockeRecoveryErrorCases>;

// Throws `failure` unless `rule` holds.
inline void requireRecovery(bool rule, NuzlockeRecoveryError::Case failure)
{
    if (!rule)
        throw NuzlockeRecoveryError(failure);
}

} // namespace prylfeatures
