#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/request/TradePreparationProgress.hpp"
#include "PrylSaveCoordinator/request/TradeQuoteReview.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"
#include "PrylSaveCoordinator/request/TradeRequestStanding.hpp"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace quorhost {

// What the trading controller needs of the online save hub's trade part. The hub changes the ledger, the
// trade journal and the save; the controller only decides what the screen shows. The hub implements it;
// the controller holds it weakly. Main thread only; the asynchronous operations resume there.
class QuorTradingHub {
public:
    virtual ~QuorTradingHub() = default;

    // The admitted online save session; none while none is admitted.
    virtual std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const = 0;
    // Whether a trade preparation is held or pending.
    virtual bool hasTradePreparation() const = 0;
    // Whether trade requests may be polled now.
    virtual bool canMonitorTrades() const = 0;
    virtual std::optional<prylsavecoordinator::TradeRequestBaseline> preparedTradeBaseline() const = 0;

    // Checks that the player may trade with `peer` and builds the live game's trade baseline.
    virtual QCoro::Task<prylsavecoordinator::TradeRequestBaseline> prepareLocalTradePicker(std::string peer)
        = 0;
    virtual QCoro::Task<prylsavecoordinator::TradePreparationProgress> startTradePreparation(std::string peer)
        = 0;
    virtual QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>> pollTradePreparation()
        = 0;
    virtual QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>> cancelTradePreparation()
        = 0;
    // The service's quote of the prepared pair for the two 0-based party slots.
    virtual QCoro::Task<prylsavecoordinator::TradeQuoteReview> quoteTrade(
        std::string peer, int ownSlot, int peerSlot)
        = 0;
    // Reserves the request of a quote exactly as quoteTrade returned it.
    virtual QCoro::Task<prylsavecoordinator::TradeRequestReview> confirmTrade(
        prylsavecoordinator::TradeQuoteReview review)
        = 0;
    // The open request that concerns the admitted save, in either direction.
    virtual QCoro::Task<std::optional<prylsavecoordinator::TradeRequestReview>> inspectTradeRequest() = 0;
    virtual QCoro::Task<prylsavecoordinator::TradeRequestStanding> canActOnTradeRequest(
        prylsavecoordinator::TradeRequestReview review)
        = 0;
    virtual QCoro::Task<> acceptTrade(prylsavecoordinator::TradeRequestReview review) = 0;
    // The player pressed ACCEPT TRADE on the incoming request of `review`, whose requester the screen names
    // `peerName`; kept at once, until endAcceptPress(), so that a crash on the way is told at the next start.
    virtual void keepAcceptPress(const prylsavecoordinator::TradeRequestReview& review, std::string peerName)
        = 0;
    virtual void endAcceptPress() = 0;
    // Declines an incoming request or withdraws the player's own.
    virtual QCoro::Task<> cancelTrade(prylsavecoordinator::TradeRequestReview review) = 0;
    virtual QCoro::Task<> settleCancelledTrade(prylsavecoordinator::TradeRequestReview review) = 0;
    // True when the hub finished its recovery and admitted play again.
    virtual QCoro::Task<bool> retryTradeRecovery() = 0;
};

} // namespace quorhost
