/*
 * Gives each failure case of a ledger trade one fixed English sentence to show to the user, with
 * advice on what to do next where the user can act on it.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

namespace pryltrade {

// The texts are string literals, so the pointer stays valid for the whole run and the caller must
// not free it.
const char* ServiceLedgerTradeErrorVocabulary::message(Case errorCase) noexcept
{
    // The switch has no default label; a value outside the listed cases falls through to the
    // general sentence at the end, so the result is never null.
    switch (errorCase) {
    case Case::httpStatus:
        return "The trade service answered with an unexpected status; try again later.";
    case Case::network:
        return "The trade service could not be reached; check the connection and try again.";
    case Case::refused:
        return "The trade service refused the trade.";
    case Case::unavailable:
        return "The trade service is not available; sign in to the service and try again.";
    case Case::busy:
        return "Another trade request is still running; wait for it to finish.";
    case Case::invalidRequest:
        return "The trade request is malformed and was not sent.";
    case Case::invalidResponse:
        return "The trade service's answer is malformed.";
    case Case::responseTooLarge:
        return "The trade service's answer is larger than allowed.";
    case Case::timedOut:
        return "The trade service did not answer in time; try again.";
    case Case::cancelled:
        return "The trade request was cancelled.";
    case Case::accountChanged:
        return "The account changed while the trade request was running; try again.";
    case Case::credentialRejected:
        return "The trade service rejected the account's credential; sign in again.";
    }
    return "The trade request failed.";
}

} // namespace pryltrade
