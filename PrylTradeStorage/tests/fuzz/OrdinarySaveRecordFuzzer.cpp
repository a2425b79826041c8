#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"

#include "SealedJournalFile.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a record or corruptJournal; a record that is read encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pryltradestorage::OrdinarySaveRecord;
    readSealedAndAsIs({ data, size }, OrdinarySaveRecord::magic, [](std::span<const std::uint8_t> file) {
        const auto decoded = OrdinarySaveRecord::decode(file);
        if (!std::ranges::equal(decoded.record.encoded().file, file))
            std::abort();
    });
    return 0;
}
