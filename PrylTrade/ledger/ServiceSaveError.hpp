#pragma once

#include "PrylTrade/ledger/ServiceClientError.hpp"

namespace pryltrade {

struct ServiceSaveErrorVocabulary {
    // The shared cases without `refused`: the save service answers a refusal with its status.
    enum class Case {
        httpStatus,
        network,
        unavailable,
        busy,
        invalidRequest,
        invalidResponse,
        responseTooLarge,
        timedOut,
        cancelled,
        accountChanged,
        credentialRejected,
    };
    static const char* message(Case errorCase) noexcept;
};

// The error of the save service's values and of the clients that share its road.
using ServiceSaveError = ServiceClientError<ServiceSaveErrorVocabulary>;

} // namespace pryltrade
