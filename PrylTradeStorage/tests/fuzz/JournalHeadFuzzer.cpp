#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a head or corruptJournal; a head that is read encodes back to exactly the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const auto head = pryltradestorage::JournalHead::decode(file);
        const auto encoded = head.encoded();
        if (!std::ranges::equal(encoded, file))
            std::abort();
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
            std::abort();
    }
    return 0;
}
