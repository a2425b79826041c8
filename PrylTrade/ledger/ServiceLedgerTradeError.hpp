#pragma once

#include "PrylTrade/ledger/ServiceClientError.hpp"

namespace pryltrade {

struct ServiceLedgerTradeErrorVocabulary {
    using Case = ServiceClientErrorCase;
    static const char* message(Case errorCase) noexcept;
};

// The failure of every ledger trade operation: of its value types, codec and client.
using ServiceLedgerTradeError = ServiceClientError<ServiceLedgerTradeErrorVocabulary>;

} // namespace pryltrade
