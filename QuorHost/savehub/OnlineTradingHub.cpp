/*
 * Passes the trading controller's steps to the save coordinator, one call each, with results
 * unchanged. The waiting steps are coroutines that first copy m_hub, so the coordinator lasts
 * through the wait even if this object does not. No trade state is kept here: what one step
 * returns, such as the review of a quote, the caller hands to the next.
 */
#include "QuorHost/savehub/OnlineTradingHub.hpp"

namespace quorhost {

using prylsavecoordinator::TradePreparationProgress;
using prylsavecoordinator::TradeQuoteReview;
using prylsavecoordinator::TradeRequestBaseline;
using prylsavecoordinator::TradeRequestReview;

OnlineTradingHub::OnlineTradingHub(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
    : m_hub(std::move(hub))
{
}

std::optional<prylsavecoordinator::ReconciledSaveSession> OnlineTradingHub::tradeAdmission() const
{
    return m_hub->tradeAdmission();
}

bool OnlineTradingHub::hasTradePreparation() const
{
    return m_hub->hasTradePreparation();
}

bool OnlineTradingHub::canMonitorTrades() const
{
    return m_hub->canMonitorTrades();
}

std::optional<TradeRequestBaseline> OnlineTradingHub::preparedTradeBaseline() const
{
    return m_hub->preparedTradeBaseline();
}

QCoro::Task<TradeRequestBaseline> OnlineTradingHub::prepareLocalTradePicker(std::string peer)
{
    // Has to come before the co_await. A QCoro task starts running at the call, so the copy is
    // made while this object surely still exists; after the wait m_hub may be gone.
    const auto hub = m_hub;
    co_return co_await hub->prepareLocalTradePicker(std::move(peer));
}

QCoro::Task<TradePreparationProgress> OnlineTradingHub::startTradePreparation(std::string peer)
{
    const auto hub = m_hub;
    co_return co_await hub->startTradePreparation(std::move(peer));
}

QCoro::Task<std::optional<TradePreparationProgress>> OnlineTradingHub::pollTradePreparation()
{
    const auto hub = m_hub;
    co_return co_await hub->pollTradePreparation();
}

// An empty result is passed on as it is, so the caller has to allow for there being no progress.
QCoro::Task<std::optional<TradePreparationProgress>> OnlineTradingHub::cancelTradePreparation()
{
    const auto hub = m_hub;
    co_return co_await hub->cancelTradePreparation();
}

// The slots go on without a range check, own slot first. Both are ints, so swapping them would
// still compile.
QCoro::Task<TradeQuoteReview> OnlineTradingHub::quoteTrade(std::string peer, int ownSlot, int peerSlot)
{
    const auto hub = m_hub;
    co_return co_await hub->quoteTrade(std::move(peer), ownSlot, peerSlot);
}

// The review comes by value and so belongs to the coroutine frame; the caller's own copy may go
// away during the wait.
QCoro::Task<TradeRequestReview> OnlineTradingHub::confirmTrade(TradeQuoteReview review)
{
    const auto hub = m_hub;
    co_return co_await hub->confirmTrade(std::move(review));
}

QCoro::Task<std::optional<TradeRequestReview>> OnlineTradingHub::inspectTradeRequest()
{
    const auto hub = m_hub;
    co_return co_await hub->inspectTradeRequest();
}

QCoro::Task<prylsavecoordinator::TradeRequestStanding> OnlineTradingHub::canActOnTradeRequest(
    TradeRequestReview review)
{
    const auto hub = m_hub;
    co_return co_await hub->canActOnTradeRequest(std::move(review));
}

QCoro::Task<> OnlineTradingHub::acceptTrade(TradeRequestReview review)
{
    const auto hub = m_hub;
    co_await hub->acceptTrade(std::move(review));
}

// Not a coroutine: the call runs to its end before returning, so the review can come by reference.
// In the coroutines a reference could outlive its object.
void OnlineTradingHub::keepAcceptPress(const TradeRequestReview& review, std::string peerName)
{
    m_hub->keepAcceptPress(review, std::move(peerName));
}

void OnlineTradingHub::endAcceptPress()
{
    m_hub->endAcceptPress();
}

QCoro::Task<> OnlineTradingHub::cancelTrade(TradeRequestReview review)
{
    const auto hub = m_hub;
    co_await hub->cancelTrade(std::move(review));
}

QCoro::Task<> OnlineTradingHub::settleCancelledTrade(TradeRequestReview review)
{
    const auto hub = m_hub;
    co_await hub->settleCancelledTrade(std::move(review));
}

QCoro::Task<bool> OnlineTradingHub::retryTradeRecovery()
{
    const auto hub = m_hub;
    co_return co_await hub->retryTradeRecovery();
}

} // namespace quorhost
