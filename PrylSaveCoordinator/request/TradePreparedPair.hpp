#pragma once

#include "PrylSaveCoordinator/request/TradePreparationValidity.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"

#include <memory>
#include <stop_token>

namespace prylsavecoordinator {

// A preparation ready on both sides, with the own save the trade starts from. The validity is the
// preparation's own, shared: the pair stops being usable when the coordinator ends the preparation.
class TradePreparedPair {
public:
    TradePreparedPair(pryltrade::ServiceLedgerTradePreparation preparation, TradeRequestBaseline baseline,
        std::shared_ptr<const TradePreparationValidity> validity)
        : m_preparation(std::move(preparation))
        , m_baseline(std::move(baseline))
        , m_validity(std::move(validity))
    {
    }

    const pryltrade::ServiceLedgerTradePreparation& preparation() const { return m_preparation; }
    const TradeRequestBaseline& baseline() const { return m_baseline; }

    // The validity's failure, then invalidReply unless the preparation is ready with the baseline's head
    // as one ready receipt and another player's as the other.
    void requireActive(std::stop_token stop = {}) const;
    // The other player's ready receipt; read only after requireActive succeeded.
    const pryltrade::ServiceSaveReceipt& peerHead() const;

    bool operator==(const TradePreparedPair&) const = default;

private:
    pryltrade::ServiceLedgerTradePreparation m_preparation;
    TradeRequestBaseline m_baseline;
    std::shared_ptr<const TradePreparationValidity> m_validity;
};

} // namespace prylsavecoordinator
