/*
 * Compares a shared lease, read anew at each check, with values fixed at construction, and throws
 * at the first mismatch. requireHeld includes requireActive and adds the exact save and frame.
 */
#include "PrylSaveCoordinator/recovery/HeldLiveTradeBaseline.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

namespace prylsavecoordinator {

namespace {

void requireStill(bool condition)
{
    if (!condition)
        throw TradeRecoveryError(TradeRecoveryError::Case::retired);
}

} // namespace

// `lease` must not be null. The selection is read from it before it is moved into m_lease, which
// relies on m_selection being declared first and m_lease last.
HeldLiveTradeBaseline::HeldLiveTradeBaseline(std::shared_ptr<ControlledTradeLease> lease,
    SaveReconciliationAccount account, prylservices::ServicePresenceContext presence,
    pryltrade::ServiceSaveReceipt receipt, prylfeatures::FireRedLiveSaveValidation validation)
    : m_selection { SaveReconciliationSelection::tokenOf(lease->identity.cartridgeToken()),
        lease->identity.romSHA1(), lease->identity.nativeGeneration() }
    , m_account(std::move(account))
    , m_presence(std::move(presence))
    , m_receipt(std::move(receipt))
    , m_validation(std::move(validation))
    , m_lease(std::move(lease))
{
}

void HeldLiveTradeBaseline::requireActive() const
{
    const auto& reservation = *m_lease->reservation;
    requireStill(reservation.isActive());
    requireStill(m_lease->identity == m_validation.identity);
    requireStill(reservation.generation() == m_selection.generation);
    requireStill(reservation.romID() == m_selection.romSHA1);
}

void HeldLiveTradeBaseline::requireHeld() const
{
    requireActive();
    // Receipt, lease and validation must agree on one counter: with a receipt at 12, a lease that
    // has moved on to 13 fails.
    requireStill(m_lease->saveCounter == m_receipt.counter);
    requireStill(m_validation.saveCounter == m_lease->saveCounter);
    requireStill(m_validation.baselineDigest == m_receipt.digest);
    const auto& boundary = m_lease->boundary;
    // Pins the hold to the validated frame; a later frame fails even if the save counter is
    // unchanged.
    requireStill(boundary.frameSequence == m_validation.frameSequence);
    requireStill(boundary.generation == m_selection.generation);
    requireStill(boundary.romID == m_selection.romSHA1);
}

} // namespace prylsavecoordinator
