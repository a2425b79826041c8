#include "PrylTradeStorage/disk/JournalHead.hpp"

#include "SealedJournalFile.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a head of the trade journal or of the ordinary save journal, or corruptJournal; a head that
// is read encodes back to exactly the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    struct HeadFormat {
        std::string_view magic;
        std::uint64_t revisionLimit;
    };
    constexpr HeadFormat formats[] = { { "QUORTHD3", 10000 }, { "QUORSHD1", 100000 } };
    for (const HeadFormat& format : formats) {
        readSealedAndAsIs({ data, size }, format.magic, [&](std::span<const std::uint8_t> file) {
            const auto head = pryltradestorage::JournalHead::decode(file, format.magic, format.revisionLimit);
            if (!std::ranges::equal(head.encoded(format.magic), file))
                std::abort();
        });
    }
    return 0;
}
