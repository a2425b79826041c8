#pragma once

#include "PrylCore/CaseError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>
#include <string_view>

namespace prylfeatures {

struct NuzlockePumpFailureCases {
    enum class Case {
        cancelled,
        staleOwner,
        wrongRequest,
        busy,
        invalidCommand,
        invalidResponse,
        connectionFailed,
        credentialRejected,
        recoveryRequired,
        storageFailed,
        runEnded
    };
    static const char* text(Case errorCase) noexcept;
};
// The failure codes of the nuzlocke command pump: what its operations throw, what a finished command
// reports to the outside driver, and what that driver may answer instead of a service reply.
using NuzlockePumpFailure = prylcore::CaseError<NuzlockePumpFailureCases>;

// Throws `failure` unless `rule` holds.
inline void requirePump(
    bool rule, NuzlockePumpFailure::Case failure = NuzlockePumpFailure::Case::invalidCommand)
{
    if (!rule)
        throw NuzlockePumpFailure(failure);
}

// The wire text of a failure code: the case's own name.
std::string_view rawValue(NuzlockePumpFailure::Case failure);
// The case of a wire text, compared exactly; none for any other text.
std::optional<NuzlockePumpFailure::Case> nuzlockePumpFailure(std::string_view rawValue);

// The failure code a command's error ends in: the pump's own failures as themselves, a cancellation as
// `cancelled`, the rules session's and the rules' errors by their meaning, everything else (the recovery
// store's refusals, the native records' errors, file and transport errors) as `connectionFailed`.
NuzlockePumpFailure::Case nuzlockePumpFailureOf(const std::exception_ptr& error);

// An unknown text fails reading with nlohmann's type_error.
void to_json(nlohmann::json& json, NuzlockePumpFailure::Case failure);
void from_json(const nlohmann::json& json, NuzlockePumpFailure::Case& failure);

} // namespace prylfeatures
