#pragma once

#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/recovery/EndedTradeRequest.hpp"
#include "PrylSaveCoordinator/recovery/HeldLiveTradeBaseline.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prylsavecoordinator {

// The save a recovered trade continues from: the journal's reservation, the ledger's debt and stage, the
// service save of that stage and the trade part of its authoritative restore.
struct TradeRecoverySelection {
    pryltradestorage::TradeJournalSnapshot journal;
    pryltrade::ServiceLedgerTradeDebt debt;
    pryltrade::ServiceLedgerTradeStage stage = pryltrade::ServiceLedgerTradeStage::committed;
    pryltrade::ServiceSaveReceipt receipt;
    std::vector<std::uint8_t> image;
    prylruntime::AuthoritativeTradeRecovery binding;
};

// A save restored on the device for a trade, with the game's selection and presence after the restore.
struct TradeRecoveryRestoration {
    prylruntime::AuthoritativeRestoreReceipt receipt;
    SaveReconciliationSelection selection;
    prylservices::ServicePresenceContext presence;

    bool operator==(const TradeRecoveryRestoration&) const = default;
};

// How the running game was readied for delivery: the stage's save restored, or the live game held.
struct TradeNativePreparation {
    std::variant<TradeRecoveryRestoration, std::shared_ptr<const HeldLiveTradeBaseline>> value;

    const SaveReconciliationSelection& selection() const;
    const prylservices::ServicePresenceContext& presence() const;
    // The held baseline, or nothing for a restored save.
    const HeldLiveTradeBaseline* live() const;
};

// What recovery hands to delivery.
struct RecoveredTradeSession {
    TradeRecoverySelection recovery;
    TradeNativePreparation native;
    SaveReconciliationAccount account;
    std::string sessionID;

    const SaveReconciliationSelection& selection() const { return native.selection(); }
    const prylservices::ServicePresenceContext& presence() const { return native.presence(); }
};

// Recovery's result: a trade ready for delivery, or nothing left to recover (empty).
using TradeRecoveryOutcome = std::optional<RecoveredTradeSession>;

} // namespace prylsavecoordinator
