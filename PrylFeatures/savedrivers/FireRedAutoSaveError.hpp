#pragma once

#include "PrylCore/CaseError.hpp"

namespace prylfeatures {

struct FireRedAutoSaveErrorCases {
    enum class Case {
        requiresReservedObservation,
        wrongIdentity,
        invalidDeliveryPlan,
        retired,
        staleBoundary,
        deadline,
        unsafeWorld,
        changedParty,
        differentSave,
        unknownMenu,
        unavailableSave,
        unknownDialogue,
        promptDidNotAdvance,
        saveReportedError,
    };
    static const char* text(Case errorCase) noexcept;
};
// Why the save driver, the idle read, the digests or the acknowledged save stopped.
using FireRedAutoSaveError = prylcore::CaseError<FireRedAutoSaveErrorCases>;

} // namespace prylfeatures
