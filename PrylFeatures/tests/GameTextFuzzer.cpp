#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/RomTextIndex.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// Any bytes decode and index without a crash, and each decoded page can be matched against the index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    prylfeatures::RomTextIndex index;
    index.build(bytes);
    for (const auto& page : prylfeatures::GameTextReader::decodePages(bytes)) {
        (void)index.bestMatch(page.text);
        (void)prylfeatures::GameTextReader::encode(page.text);
        (void)prylfeatures::RomTextIndex::looksLikeGameText(page.text);
    }
    return 0;
}
