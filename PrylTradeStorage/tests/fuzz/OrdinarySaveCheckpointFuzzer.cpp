#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a checkpoint in canonical form or corruptJournal; one that is read encodes back to the same
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const auto checkpoint = pryltradestorage::OrdinarySaveCheckpoint::decodeFile(file);
        if (!std::ranges::equal(checkpoint.encoded(), file))
            std::abort();
    } catch (const pryltradestorage::TradeJournalError& error) {
        if (error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
            std::abort();
    }
    return 0;
}
