#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeMutation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// Any bytes are either refused with the ledger error or restore a mutation whose stored form is exactly
// those bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span input(data, size);
    try {
        const auto mutation = pryltrade::ServiceLedgerTradeMutation::restore(input);
        const auto again = mutation.persistenceData();
        if (!std::equal(again.begin(), again.end(), input.begin(), input.end()))
            std::abort();
    } catch (const pryltrade::ServiceLedgerTradeError&) {
    }
    return 0;
}
