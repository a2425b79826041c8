#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "SealedJournalFile.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a trade journal record or corruptJournal; a record that is read encodes back to exactly the
// same bytes, and as a journal's first record it either starts the journal at revision 1 with its own
// digest or is refused with an error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pryltradestorage::JournalRecord;
    readSealedAndAsIs({ data, size }, JournalRecord::magic, [](std::span<const std::uint8_t> file) {
        const auto decoded = JournalRecord::decode(file);
        if (!std::ranges::equal(decoded.record.encoded().file, file))
            std::abort();
        try {
            const auto snapshot = decoded.record.applying(std::nullopt, decoded.digest);
            if (snapshot.token.revision != 1 || snapshot.token.digest != decoded.digest)
                std::abort();
        } catch (const std::exception& error) {
            // The value checks refuse with their own errors; a fault of the code is no refusal.
            if (pryltradestorage::isCodeFault(error))
                std::abort();
        }
    });
    return 0;
}
