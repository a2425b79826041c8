/*
 * Defines the wire texts and user messages of the pump's failure codes and reduces an arbitrary
 * exception to one of those codes. A single table serves both writing and reading. The reduction
 * rethrows the stored exception, sorts it by type, and passes session and rule errors on to their
 * own mapping. Only the code survives this step; the message and details of the original error are
 * dropped.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpText.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace prylfeatures {
namespace {

using FailureCode = NuzlockePumpFailure::Case;

// The texts are the wire form and must be unique, or reading could not tell two codes apart. The
// size has to grow with each new row.
constexpr std::array<std::pair<FailureCode, std::string_view>, 11> failureTexts { {
    { FailureCode::cancelled, "cancelled" },
    { FailureCode::staleOwner, "staleOwner" },
    { FailureCode::wrongRequest, "wrongRequest" },
    { FailureCode::busy, "busy" },
    { FailureCode::invalidCommand, "invalidCommand" },
    { FailureCode::invalidResponse, "invalidResponse" },
    { FailureCode::connectionFailed, "connectionFailed" },
    { FailureCode::credentialRejected, "credentialRejected" },
    { FailureCode::recoveryRequired, "recoveryRequired" },
    { FailureCode::storageFailed, "storageFailed" },
    { FailureCode::runEnded, "runEnded" },
} };

// Cases are grouped by what the outside driver can do next: wait, recover the run, or deal with
// the storage.
FailureCode sessionFailure(NuzlockeSessionError::Case error)
{
    using Session = NuzlockeSessionError::Case;
    switch (error) {
    case Session::operationInProgress:
        return FailureCode::busy;
    case Session::invalidResponse:
        return FailureCode::invalidResponse;
    case Session::missingJournal:
    case Session::corruptMetadata:
    case Session::storageFailed:
        return FailureCode::storageFailed;
    case Session::notConnected:
    case Session::closeRecoveryRequired:
    case Session::saveNotReconciled:
        return FailureCode::recoveryRequired;
    }
    // Reached by a session error that has no label above. With no default label, compilers that
    // check enum switches can point out a missing case.
    return FailureCode::connectionFailed;
}

FailureCode ruleFailure(NuzlockeError::Case error)
{
    using Rule = NuzlockeError::Case;
    switch (error) {
    case Rule::runEnded:
        return FailureCode::runEnded;
    case Rule::journalCorrupt:
    case Rule::journalFull:
        return FailureCode::storageFailed;
    // Unlike session errors, a rule error without its own label asks for recovery;
    // encounterInProgress, for instance, ends here as recoveryRequired.
    default:
        return FailureCode::recoveryRequired;
    }
}

} // namespace

// Returns string literals, so the pointer stays valid for the whole program and nothing is
// allocated, which suits noexcept.
const char* NuzlockePumpFailureCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case FailureCode::cancelled:
        return "The nuzlocke command was cancelled; begin it again under a new id if it is still wanted.";
    case FailureCode::staleOwner:
        return "The nuzlocke command pump was retired or serves another profile or generation; use the "
               "current pump.";
    case FailureCode::wrongRequest:
        return "No request of that nuzlocke command is waiting for this answer; poll for the current one.";
    case FailureCode::busy:
        return "Another nuzlocke command or request is still running; wait for it to finish.";
    case FailureCode::invalidCommand:
        return "The nuzlocke command does not carry what its kind needs; correct it and begin it again.";
    case FailureCode::invalidResponse:
        return "The answer to the nuzlocke request is not acceptable; send exactly one non-empty reply or "
               "failure.";
    case FailureCode::connectionFailed:
        return "The nuzlocke command failed on its way to the service or to the device's files; try again.";
    case FailureCode::credentialRejected:
        return "The service rejected the credential; sign in again.";
    case FailureCode::recoveryRequired:
        return "The nuzlocke run needs recovery before it can go on; recover it first.";
    case FailureCode::storageFailed:
        return "The nuzlocke run could not be stored on this device; free disk space and open it again.";
    case FailureCode::runEnded:
        return "The nuzlocke run has ended.";
    }
    // Only for a value outside the enumeration, as each named case returns above.
    return "The nuzlocke command pump refused the call.";
}

std::string_view rawValue(NuzlockePumpFailure::Case failure)
{
    return nuzlockepump::textOf(failureTexts, failure);
}

std::optional<NuzlockePumpFailure::Case> nuzlockePumpFailure(std::string_view rawValue)
{
    return nuzlockepump::caseOf(failureTexts, rawValue);
}

NuzlockePumpFailure::Case nuzlockePumpFailureOf(const std::exception_ptr& error)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined behaviour.
        // Throwing it again is what lets the handlers select by type.
        std::rethrow_exception(error);
    } catch (const NuzlockePumpFailure& failure) {
        // The code is kept as it is. This is also how credentialRejected gets through, since
        // neither mapping above yields it: an outside answer with that code is thrown from the
        // waiting request and arrives here unless a component replaces it.
        return failure.errorCase();
    } catch (const platform::CancellationError&) {
        return FailureCode::cancelled;
    } catch (const NuzlockeSessionError& failure) {
        return sessionFailure(failure.errorCase());
    } catch (const NuzlockeError& failure) {
        return ruleFailure(failure.errorCase());
    } catch (...) {
        // Takes whatever the typed handlers left over. The std::runtime_error for a cartridge
        // image that changed during reading becomes connectionFailed here, for example.
        return FailureCode::connectionFailed;
    }
}

void to_json(nlohmann::json& json, NuzlockePumpFailure::Case failure)
{
    json = rawValue(failure);
}

void from_json(const nlohmann::json& json, NuzlockePumpFailure::Case& failure)
{
    // The lookup function is passed along, so the accepted texts are exactly those of the table.
    failure = nuzlockepump::textCase(json, &nuzlockePumpFailure, "failure");
}

} // namespace prylfeatures
