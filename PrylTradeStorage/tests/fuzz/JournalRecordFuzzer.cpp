#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a trade journal record or corruptJournal; a record that is read encodes back to exactly the
// same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const auto decoded = pryltradestorage::JournalRecord::decode(file);
        if (!std::ranges::equal(decoded.record.encoded().file, file))
            std::abort();
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
            std::abort();
    }
    return 0;
}
