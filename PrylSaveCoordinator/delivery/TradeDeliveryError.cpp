/*
 * Maps each failure case to a fixed English message.
 */
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"

namespace prylsavecoordinator {

const char* TradeDeliveryError::text(Case errorCase) noexcept
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a new case without a text.
    switch (errorCase) {
    case Case::busy:
        return "Another trade delivery is running.";
    case Case::retired:
        return "The trade delivery was abandoned because the online session ended.";
    case Case::ownershipChanged:
        return "The running game, account or presence changed during the trade delivery.";
    case Case::invalidRecovery:
        return "The recovered trade does not hold together with the trade journal.";
    case Case::invalidCompletion:
        return "The game's save or the trade ledger's answer does not prove the delivered trade.";
    case Case::recoveryRequired:
        return "The trade journal has moved on since the trade was recovered; recover it again.";
    case Case::unsealedPlan:
        return "The delivery plan was not sealed in the trade journal before the game was changed.";
    }
    // Reached only for a value outside the listed enumerators, so that the function returns a
    // valid string for it too. The results are string literals, so the pointers need no freeing
    // and stay valid for the whole run.
    return "The trade delivery failed.";
}

} // namespace prylsavecoordinator
