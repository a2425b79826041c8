#include "PrylTradeStorage/disk/JournalFrame.hpp"

#include "SealedJournalFile.hpp"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::string_view magic = "QUORTRD3";

} // namespace

// Any revision file is a frame or corruptJournal; a frame that is read encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readSealedAndAsIs({ data, size }, magic, [](std::span<const std::uint8_t> file) {
        const auto frame = pryltradestorage::JournalFrame::decode(file, magic, 327680);
        if (!std::ranges::equal(pryltradestorage::JournalFrame::encode(magic, frame.payload), file))
            std::abort();
    });
    return 0;
}
