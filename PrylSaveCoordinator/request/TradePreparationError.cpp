/*
 * Turns each reason a preparation can stop into one fixed sentence for `what()`, and lets code
 * that holds only a captured exception tell a refused claim from the other reasons.
 */
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

#include "PrylSaveCoordinator/FailureCase.hpp"

namespace prylsavecoordinator {

const char* TradePreparationError::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::busy:
        return "Another trade preparation is being handled.";
    case Case::retired:
        return "The trade preparation was abandoned because the game, account or preparation changed.";
    case Case::ineligible:
        return "The running game cannot be used for this trade preparation now.";
    case Case::invalidReply:
        return "The trade ledger's answer does not describe the preparation asked about.";
    case Case::invalidBaseline:
        return "The save made for the trade is not the one the preparation is about.";
    case Case::preparationChanged:
        return "The trade preparation is no longer the one it was.";
    case Case::expired:
        return "The trade preparation has expired.";
    case Case::recoveryRequired:
        return "An unfinished trade must be settled first.";
    case Case::leaseRequired:
        return "The trade preparation needs the running game's admitted online session.";
    }
    // Reached only with a value outside the enumerators, since each of them returns above. The
    // switch has no default, so a compiler can warn when a new case is added without its text.
    return "The trade preparation failed.";
}

bool isIneligibleFailure(const std::exception_ptr& failure)
{
    return failedWith<TradePreparationError>(failure, TradePreparationError::Case::ineligible);
}

} // namespace prylsavecoordinator
