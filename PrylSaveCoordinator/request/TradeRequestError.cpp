/*
 * Maps each error case to a fixed English sentence, which what() hands out. The texts are string
 * literals, so the pointer outlives the exception and nothing is allocated.
 */
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

namespace prylsavecoordinator {

const char* TradeRequestError::text(Case errorCase) noexcept
{
    // Without a default label a compiler can warn about a case that has no text; a value outside
    // the enum reaches the general sentence after the switch.
    switch (errorCase) {
    case Case::busy:
        return "Another trade request is being handled.";
    case Case::retired:
        return "The trade request was abandoned because the game, account or session changed.";
    case Case::staleReview:
        return "The trade request shown is no longer current.";
    case Case::invalidReply:
        return "The trade ledger's answer does not describe what was asked.";
    case Case::invalidBaseline:
        return "The save is not the one the trade request is about.";
    case Case::leaseRequired:
        return "The trade needs the running game's admitted online session.";
    case Case::recoveryRequired:
        return "An unfinished trade must be settled first.";
    case Case::playedOnSinceSave:
        return "Your game has changed since the save this request uses, so the trade could not be received "
               "into it. Decline this request, then trade again from your game as it is now.";
    }
    return "The trade request failed.";
}

} // namespace prylsavecoordinator
