#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"

#include "SealedJournalFile.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is a checkpoint in canonical form or corruptJournal; one that is read encodes back to the same
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pryltradestorage::OrdinarySaveCheckpoint;
    readSealedAndAsIs({ data, size }, OrdinarySaveCheckpoint::magic, [](std::span<const std::uint8_t> file) {
        const auto checkpoint = OrdinarySaveCheckpoint::decodeFile(file);
        if (!std::ranges::equal(checkpoint.encoded(), file))
            std::abort();
    });
    return 0;
}
