/*
 * Fixes at construction which cartridge, receipt and validated frame a held game stands on, then
 * lets callers ask again whether that still holds. The lease is shared and its counter and
 * boundary can change, while this object's own copies are const, so requireHeld detects movement
 * by comparing the two sides.
 */
#include "PrylSaveCoordinator/controlled/HeldLiveTradeBaseline.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameValues.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

namespace prylsavecoordinator {

// Initialisers run in declaration order: `selection` reads the `lease` parameter before the last
// initialiser moves it away. Declaring the `lease` member earlier would make `selection`
// dereference an emptied pointer. The lease must not be null.
HeldLiveTradeBaseline::HeldLiveTradeBaseline(std::shared_ptr<ControlledTradeLease> lease,
    SaveReconciliationAccount account, prylservices::ServicePresenceContext presence,
    pryltrade::ServiceSaveReceipt receipt, prylfeatures::FireRedLiveSaveValidation validation)
    : selection { SaveReconciliationSelection::tokenOf(lease->identity.cartridgeToken()),
        lease->identity.romSHA1(), lease->identity.nativeGeneration() }
    , account(std::move(account))
    , presence(std::move(presence))
    , receipt(std::move(receipt))
    , validation(std::move(validation))
    , lease(std::move(lease))
{
}

void HeldLiveTradeBaseline::requireHeld() const
{
    // One mismatch is enough to retire the baseline. If the receipt carries counter 7 and the
    // lease is told of a completed save with counter 8, the counter comparison fails even though
    // the reservation is still active.
    const auto& reservation = *lease->reservation;
    const auto& boundary = lease->boundary;
    const bool held = reservation.isActive() && liveIdentity(lease->identity) == validation.identity
        && reservation.generation() == selection.generation && reservation.romID() == selection.romSHA1
        && lease->saveCounter == receipt.counter && lease->saveCounter == validation.saveCounter
        && validation.baselineDigest == receipt.digest && boundary.frameSequence == validation.frameSequence
        && boundary.generation == selection.generation && boundary.romID == selection.romSHA1;
    if (!held)
        throw TradeRecoveryError(TradeRecoveryError::Case::retired);
}

} // namespace prylsavecoordinator
