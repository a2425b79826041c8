#pragma once

#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryRecords.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// A delivered and collected trade: the service's receipt of the save that holds the received Pokémon,
// the journal after the collected event, and the game's proven save when this delivery drove it.
struct TradeDeliverySettlement {
    pryltrade::ServiceSaveReceipt receipt;
    pryltradestorage::TradeJournalSnapshot journal;
    std::optional<ControlledSaveCompletion> completion;
};

// A delivered save journaled with its deliver intent, nothing of it sent yet.
struct TradeDeliveryPendingSave {
    pryltradestorage::TradeJournalSnapshot journal;
    pryltradestorage::TradeDeliveredSaveReceipt receipt;
    pryltradestorage::TradeJournalActionIntent intent;
};

// Seals the plan gameplay is about to write into the game; gameplay goes on only once it returned.
using TradeDeliveryPlanSeal = std::function<QCoro::Task<void>(pryltrade::TradeDeliveryPlan)>;

// The delivery coordinator's only effects outside the trade journal. Every closure is called on the main
// thread; the asynchronous ones resume there.
struct TradeDeliveryPorts {
    // Controlled gameplay of a committed trade: plans the party, awaits the seal with the plan before it
    // changes the game's memory, drives the game's own save and returns it proven.
    std::function<QCoro::Task<ControlledSaveCompletion>(RecoveredTradeSession, TradeDeliveryPlanSeal)>
        deliver;
    // One ledger action under the recovered save session.
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(
        pryltrade::ServiceLedgerTradeAction, std::optional<std::string>)>
        trade;
    // The cartridge selection of the game that runs now.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    // The account signed in now; none when there is none.
    std::function<std::optional<SaveReconciliationAccount>()> account;
    // The presence identity in force now; none while there is none.
    std::function<std::optional<prylservices::ServicePresenceContext>()> currentPresence;
    // Asks the owner to retire the controlled gameplay.
    std::function<void()> retireGameplay;
    // Asks the owner to reset its service transports.
    std::function<void()> resetTransports;
    // A fresh operation id: 32 lowercase hexadecimal characters.
    std::function<std::string()> newOperationID;
};

} // namespace prylsavecoordinator
