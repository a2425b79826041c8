#pragma once

#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <memory>

namespace prylsavecoordinator {

// A held live game proven to be the save the service holds, for one account and one presence connection.
// It stays valid only while the game has not moved under its lease; compared by object identity. Main
// thread only.
class HeldLiveTradeBaseline {
public:
    HeldLiveTradeBaseline(std::shared_ptr<ControlledTradeLease> lease, SaveReconciliationAccount account,
        prylservices::ServicePresenceContext presence, pryltrade::ServiceSaveReceipt receipt,
        prylfeatures::FireRedLiveSaveValidation validation);
    HeldLiveTradeBaseline(const HeldLiveTradeBaseline&) = delete;
    HeldLiveTradeBaseline& operator=(const HeldLiveTradeBaseline&) = delete;

    bool owns(const std::shared_ptr<ControlledTradeLease>& held) const { return held == lease; }
    // Throws TradeRecoveryError (retired) unless the reservation is still active for the selection and
    // the lease still stands on the validated frame under the receipt's save counter and digest.
    void requireHeld() const;

    const SaveReconciliationSelection selection;
    const SaveReconciliationAccount account;
    const prylservices::ServicePresenceContext presence;
    const pryltrade::ServiceSaveReceipt receipt;
    const prylfeatures::FireRedLiveSaveValidation validation;
    const std::shared_ptr<ControlledTradeLease> lease;
};

} // namespace prylsavecoordinator
