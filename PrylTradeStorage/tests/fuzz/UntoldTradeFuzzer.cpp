#include "PrylTradeStorage/told/UntoldTrades.hpp"

#include <cstdlib>

// Any file is an untold trade or none; a trade that is read encodes to a file that reads as the same trade
// and encodes to exactly the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto trade = pryltradestorage::UntoldTrade::decode({ data, size });
    if (!trade)
        return 0;
    const std::vector<std::uint8_t> encoded = trade->encoded();
    const auto again = pryltradestorage::UntoldTrade::decode(encoded);
    if (again != trade || again->encoded() != encoded)
        std::abort();
    return 0;
}
