#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdlib>

// Any revision file is a frame or corruptJournal; a frame that is read encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const auto frame = pryltradestorage::JournalFrame::decode(file, "QUORTRD3", 327680);
        if (!std::ranges::equal(pryltradestorage::JournalFrame::encode("QUORTRD3", frame.payload), file))
            std::abort();
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
            std::abort();
    }
    return 0;
}
