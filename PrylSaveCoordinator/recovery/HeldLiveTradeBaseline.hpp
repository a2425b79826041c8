#pragma once

#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <memory>

namespace prylsavecoordinator {

// The running game held under a controlled-gameplay lease and proven to be one service save revision.
// Immutable after creation; the lease's save counter and boundary move on, so every check reads them
// afresh. Only the proof of the live game creates one. Main thread only.
class HeldLiveTradeBaseline {
public:
    // Makes no checks: the selection is derived from the lease's identity.
    HeldLiveTradeBaseline(std::shared_ptr<ControlledTradeLease> lease, SaveReconciliationAccount account,
        prylservices::ServicePresenceContext presence, pryltrade::ServiceSaveReceipt receipt,
        prylfeatures::FireRedLiveSaveValidation validation);

    const SaveReconciliationSelection& selection() const { return m_selection; }
    const SaveReconciliationAccount& account() const { return m_account; }
    const prylservices::ServicePresenceContext& presence() const { return m_presence; }
    const pryltrade::ServiceSaveReceipt& receipt() const { return m_receipt; }
    const prylfeatures::FireRedLiveSaveValidation& validation() const { return m_validation; }

    // Whether `lease` is the very lease object held here.
    bool owns(const ControlledTradeLease& lease) const { return &lease == m_lease.get(); }
    // TradeRecoveryError::retired unless the hold is still ours on the proven cartridge.
    void requireActive() const;
    // TradeRecoveryError::retired unless the game still stands exactly on the proven save.
    void requireHeld() const;

private:
    SaveReconciliationSelection m_selection;
    SaveReconciliationAccount m_account;
    prylservices::ServicePresenceContext m_presence;
    pryltrade::ServiceSaveReceipt m_receipt;
    prylfeatures::FireRedLiveSaveValidation m_validation;
    std::shared_ptr<ControlledTradeLease> m_lease;
};

} // namespace prylsavecoordinator
