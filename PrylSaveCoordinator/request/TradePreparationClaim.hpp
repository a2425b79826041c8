#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <optional>
#include <string>

namespace prylsavecoordinator {

// The local claim on one ledger preparation, made before the running game is touched for it. `session`
// is the admitted save session it was made in: its head is the baseline offered, and its account and
// cartridge must still be the current ones at every step.
struct TradePreparationClaim {
    prylcore::Uuid id {};
    std::string preparationID;
    pryltrade::ServiceLedgerTradeDirection direction = pryltrade::ServiceLedgerTradeDirection::outgoing;
    std::string peerPlayerID;
    ReconciledSaveSession session;
    // The invitation exactly as the ledger reported it; only for an incoming claim.
    std::optional<pryltrade::ServiceLedgerTradePreparation> invitation;
    // Absent for an ordinary trade, "social" for a social exchange.
    std::optional<std::string> purpose;

    bool operator==(const TradePreparationClaim&) const = default;
};

} // namespace prylsavecoordinator
