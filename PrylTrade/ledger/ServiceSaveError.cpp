/*
 * Turns each failure case of the save service into one fixed English sentence.
 */
#include "PrylTrade/ledger/ServiceSaveError.hpp"

namespace pryltrade {

const char* ServiceSaveErrorVocabulary::message(Case errorCase) noexcept
{
    // There is no default label, so a compiler that checks enumerators can point out a case added
    // without a text. The texts are string literals: the returned pointer stays valid for the
    // whole run and must not be freed.
    switch (errorCase) {
    case Case::httpStatus:
        return "The save service answered with an unexpected status; try again later.";
    case Case::network:
        return "The save service could not be reached; check the connection and try again.";
    case Case::unavailable:
        return "The save service is not available; sign in to the service and try again.";
    case Case::busy:
        return "Another save request is still running; wait for it to finish.";
    case Case::invalidRequest:
        return "The save request is malformed and was not sent.";
    case Case::invalidResponse:
        return "The save service's answer is malformed.";
    case Case::responseTooLarge:
        return "The save service's answer is larger than allowed.";
    case Case::timedOut:
        return "The save service did not answer in time; try again.";
    case Case::cancelled:
        return "The save request was cancelled.";
    case Case::accountChanged:
        return "The account changed while the save request was running; try again.";
    case Case::credentialRejected:
        return "The save service rejected the account's credential; sign in again.";
    }
    // Reached only by a value outside the listed enumerators, so that the function still returns a
    // text.
    return "The save request failed.";
}

} // namespace pryltrade
