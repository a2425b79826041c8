#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// An open ledger request the player looks at. `id` stays the same across polls of the same request;
// `epoch` ties the review to the coordinator operation that made it.
struct TradeRequestReview {
    std::string id;
    pryltrade::ServiceLedgerTradeDirection direction = pryltrade::ServiceLedgerTradeDirection::incoming;
    pryltrade::ServiceLedgerTradeRequest request;
    std::uint64_t epoch = 0;
    SaveReconciliationAccount account;
};

// The request coordinator's only effects outside the trade journal. Every closure runs on the main
// thread; the asynchronous ones resume there.
struct TradeRequestPorts {
    // The player's baseline from the running game; with a receipt, the head it is expected to have.
    std::function<QCoro::Task<TradeRequestBaseline>(std::optional<pryltrade::ServiceSaveReceipt>)>
        prepareBaseline;
    // One ledger action with an optional save-session id; the client's errors pass through.
    std::function<QCoro::Task<pryltrade::ServiceLedgerTradeReply>(
        pryltrade::ServiceLedgerTradeAction, std::optional<std::string>)>
        trade;
    std::function<SaveReconciliationAccount()> account;
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    std::function<std::optional<ReconciledSaveSession>()> currentSession;
    std::function<std::optional<prylservices::ServicePresenceContext>()> currentPresence;
    // Drops the ledger connection so that late replies are ignored.
    std::function<void()> resetTransport;
    // The moves a trade-evolving record keeps: the record received, the record given for it, the
    // baseline's head and whether the other side agreed to the evolution policy; none sends no choices.
    // Refuses a record the game could not take as it evolves with them.
    std::function<QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>>(
        pryltrade::PartyMon, pryltrade::PartyMon, pryltrade::ServiceSaveReceipt, bool)>
        chooseEvolutionMoves = chooseNoMoves;
    std::function<std::string()> newOperationID = randomOperationID;
    std::function<std::string()> newReservationID = randomReservationID;

    static QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> chooseNoMoves(
        pryltrade::PartyMon received, pryltrade::PartyMon given, pryltrade::ServiceSaveReceipt head,
        bool agreed);
    // A random UUID as 32 lowercase hexadecimal digits.
    static std::string randomOperationID();
    // A random UUID in its textual form.
    static std::string randomReservationID();
};

} // namespace prylsavecoordinator
