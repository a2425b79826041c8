#pragma once

#include "PrylSaveCoordinator/request/TradePreparedPair.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"

#include <variant>

namespace prylsavecoordinator {

// What one preparation operation reports: still waiting, ready as a pair, or dropped because the ledger
// ended it (cancelled or expired) or a trade request consumed it.
class TradePreparationProgress {
public:
    enum class Case { waiting, ready, ended, consumed };

    static TradePreparationProgress waiting(pryltrade::ServiceLedgerTradePreparation preparation)
    {
        return { Case::waiting, std::move(preparation) };
    }
    static TradePreparationProgress ready(TradePreparedPair pair) { return { Case::ready, std::move(pair) }; }
    // A preparation the coordinator dropped: consumed when the ledger says so, ended otherwise.
    static TradePreparationProgress finished(pryltrade::ServiceLedgerTradePreparation preparation);

    Case progressCase() const { return m_case; }
    // The pair of a ready progress; null otherwise.
    const TradePreparedPair* pair() const { return std::get_if<TradePreparedPair>(&m_payload); }
    // The preparation of every case; for ready, the pair's.
    const pryltrade::ServiceLedgerTradePreparation& preparation() const;

    bool operator==(const TradePreparationProgress&) const = default;

private:
    TradePreparationProgress(
        Case progressCase, std::variant<pryltrade::ServiceLedgerTradePreparation, TradePreparedPair> payload)
        : m_case(progressCase)
        , m_payload(std::move(payload))
    {
    }

    Case m_case;
    std::variant<pryltrade::ServiceLedgerTradePreparation, TradePreparedPair> m_payload;
};

} // namespace prylsavecoordinator
