/*
 * Maps each failure case of a controlled game to one fixed English sentence, which what() hands
 * out as the error's message.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace prylsavecoordinator {

const char* ControlledGameplayError::text(Case errorCase) noexcept
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a case added without a sentence. The returned literals have static lifetime, so the
    // pointer stays valid after the error object is gone.
    switch (errorCase) {
    case Case::busy:
        return "The game is already being driven for a trade.";
    case Case::retired:
        return "The trade's hold on the game ended before the work finished.";
    case Case::unsupportedGame:
        return "The running game cannot take part in trades.";
    case Case::deadline:
        return "The game did not reach the expected point in time.";
    case Case::notStable:
        return "The game was not in a stable place for the trade.";
    case Case::changedIdentity:
        return "The running game is no longer the one held for the trade.";
    case Case::pendingBattery:
        return "A battery save of the game is still waiting to be stored.";
    case Case::unprovenBattery:
        return "The battery save could not be proven to be the game's own save.";
    case Case::changedBoundary:
        return "The held game moved on from the point it was held at.";
    case Case::partialBatch:
        return "The game did not run the whole scripted input.";
    case Case::invalidNativeReceipt:
        return "The receipt of the memory change does not belong to the trade's change.";
    case Case::invalidSaveProof:
        return "The game's save does not prove the expected party.";
    case Case::invalidStoredImage:
        return "The stored battery save is not the one that was committed.";
    case Case::changedPlan:
        return "The delivery plan no longer matches the game.";
    }
    // Reached only by a value outside the listed cases, such as one made by a cast; without it the
    // function could end without returning a value.
    return "The controlled game failed.";
}

} // namespace prylsavecoordinator
