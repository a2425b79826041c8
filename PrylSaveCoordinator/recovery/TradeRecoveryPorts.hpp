#pragma once

#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryRecords.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// The recovery coordinator's only effects outside the trade journal. Every closure runs on the main
// thread; the asynchronous ones resume there.
struct TradeRecoveryPorts {
    // One ledger action; the reply unchanged, or the client's or the hub's error.
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(pryltrade::ServiceLedgerTradeAction)> trade;
    // The cartridge selection of the game that runs now.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    // Replaces the running game's battery save under the permit.
    std::function<QCoro::Task<TradeRecoveryRestoration>(TradeRecoverySelection,
        prylruntime::AuthoritativeBatteryReplacement,
        std::shared_ptr<prylruntime::AuthoritativeRestorePermit>)>
        restore;
    // The running game's presence while its connection is up.
    std::function<std::optional<prylservices::ServicePresenceContext>()> currentPresence;
    // Drops the ledger connection: a request in flight fails and its late reply is ignored.
    std::function<void()> resetTransports;
    // A fresh operation id: 32 lowercase hexadecimal characters.
    std::function<std::string()> newOperationID;
    // The running game held unchanged when its save can serve the trade; none when it must be restored.
    std::function<QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>>(
        TradeRecoverySelection, SaveReconciliationAccount)>
        preserveLive;
    // The account the hub is signed in with now; none when there is none or it cannot be read.
    std::function<std::optional<SaveReconciliationAccount>()> currentAccount;
};

} // namespace prylsavecoordinator
