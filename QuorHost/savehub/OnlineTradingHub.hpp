/*
 * Gives the trading controller the coordinator's trade calls behind the QuorTradingHub interface.
 * The types set the order of a trade: quoteTrade() yields the TradeQuoteReview that confirmTrade()
 * needs, and the TradeRequestReview from confirming or inspecting is what accepting, cancelling
 * and settling take.
 */
#pragma once

#include "QuorHost/trading/QuorTradingHub.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include <memory>

namespace quorhost {

// The online save hub's trade part as the trading controller reaches it. Each operation holds the hub for its
// whole run, so a trade step that started finishes even when the player model lets the hub go meanwhile.
class OnlineTradingHub final : public QuorTradingHub {
public:
    // Shares ownership of the coordinator, which must not be null.
    explicit OnlineTradingHub(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub);

    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override;
    bool hasTradePreparation() const override;
    bool canMonitorTrades() const override;
    std::optional<prylsavecoordinator::TradeRequestBaseline> preparedTradeBaseline() const override;

    QCoro::Task<prylsavecoordinator::TradeRequestBaseline> prepareLocalTradePicker(std::string peer) override;
    QCoro::Task<prylsavecoordinator::TradePreparationProgress> startTradePreparation(
        std::string peer) override;
    QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>> pollTradePreparation() override;
    QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>>
    cancelTradePreparation() override;
    QCoro::Task<prylsavecoordinator::TradeQuoteReview> quoteTrade(
        std::string peer, int ownSlot, int peerSlot) override;
    QCoro::Task<prylsavecoordinator::TradeRequestReview> confirmTrade(
        prylsavecoordinator::TradeQuoteReview review) override;
    // Optional, unlike the result of confirmTrade(): the caller has to allow for there being no
    // review.
    QCoro::Task<std::optional<prylsavecoordinator::TradeRequestReview>> inspectTradeRequest() override;
    QCoro::Task<prylsavecoordinator::TradeRequestStanding> canActOnTradeRequest(
        prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> acceptTrade(prylsavecoordinator::TradeRequestReview review) override;
    // This and endAcceptPress() are plain calls, done when they return, so they can run where
    // nothing can be awaited.
    void keepAcceptPress(
        const prylsavecoordinator::TradeRequestReview& review, std::string peerName) override;
    void endAcceptPress() override;
    QCoro::Task<> cancelTrade(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> settleCancelledTrade(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<bool> retryTradeRecovery() override;

private:
    // Each coroutine copies this to share ownership through its wait; being const, it names the
    // same coordinator from construction to destruction.
    const std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> m_hub;
};

} // namespace quorhost
