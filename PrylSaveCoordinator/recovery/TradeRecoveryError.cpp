/*
 * Supplies the fixed wording that what() returns for each reason a trade recovery can stop. String
 * literals last for the whole program, so the pointer outlives the exception, and this noexcept
 * path allocates nothing.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

namespace prylsavecoordinator {

const char* TradeRecoveryError::text(Case errorCase) noexcept
{
    // There is no default label, so compilers that warn about unhandled enumerators can point at a
    // new Case without wording.
    switch (errorCase) {
    case Case::differentCartridge:
        // The wording leaves out the ROM SHA-1; callers read it from romSHA1().
        return "The unfinished trade belongs to another cartridge.";
    case Case::retired:
        return "The trade recovery was abandoned because the game, account or session changed.";
    case Case::busy:
        return "Another trade recovery is running.";
    case Case::invalidReply:
        return "The trade ledger's answer does not fit the trade it is about.";
    case Case::localHistoryRequired:
        return "The trade journal lacks the history the trade ledger's answer presupposes.";
    case Case::recoveryRequired:
        return "The trade request has gone further than it can be settled.";
    case Case::presenceChanged:
        return "The online presence changed during the trade recovery.";
    case Case::budgetExceeded:
        return "The trade recovery needed more requests to the ledger than it may send.";
    case Case::requestChanged:
        return "The trade ledger's request differs from the one being settled.";
    }
    return "The trade recovery failed.";
}

} // namespace prylsavecoordinator
