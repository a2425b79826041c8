#pragma once

#include "PrylSaveCoordinator/request/TradePreparedPair.hpp"
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// A ledger quote checked against everything asked, with the coordinator epoch it was made in, the baseline
// it was made on and the preparation it belongs to. Confirmation takes it back only within that epoch.
struct TradeQuoteReview {
    std::string id;
    pryltrade::ServiceLedgerTradeQuote quote;
    std::uint64_t epoch = 0;
    TradeRequestBaseline baseline;
    std::optional<TradePreparedPair> preparedPair;

    const pryltrade::TradePartyImage& party() const { return baseline.party(); }
};

} // namespace prylsavecoordinator
