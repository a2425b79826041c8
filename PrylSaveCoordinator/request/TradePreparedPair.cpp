/*
 * Decides whether a pair can still start a trade, and tells the peer's receipt from the player's
 * own by comparing with the baseline's head.
 */
#include "PrylSaveCoordinator/request/TradePreparedPair.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"

namespace prylsavecoordinator {

namespace {

bool ownAgainstPeer(const pryltrade::ServiceSaveReceipt& own, const pryltrade::ServiceSaveReceipt& peer,
    const pryltrade::ServiceSaveReceipt& head)
{
    return own == head && peer.scope.playerID != head.scope.playerID;
}

} // namespace

void TradePreparedPair::requireActive(std::stop_token stop) const
{
    m_validity->requireActive(stop);
    const auto& from = m_preparation.fromReady;
    const auto& to = m_preparation.toReady;
    const auto& head = m_baseline.head();
    // Either side may be the player's own, so both orders are tried; the tests for empty receipts
    // must precede the dereferences.
    if (m_preparation.state != pryltrade::ServiceLedgerTradePreparationState::ready || !from || !to
        || !(ownAgainstPeer(*from, *to, head) || ownAgainstPeer(*to, *from, head)))
        throw TradePreparationError(TradePreparationError::Case::invalidReply);
}

const pryltrade::ServiceSaveReceipt& TradePreparedPair::peerHead() const
{
    // An empty fromReady compares unequal and would then be dereferenced, which is why
    // requireActive has to succeed first.
    if (m_preparation.fromReady == m_baseline.head())
        return *m_preparation.toReady;
    return *m_preparation.fromReady;
}

} // namespace prylsavecoordinator
