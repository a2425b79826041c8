#include "PrylFeatures/profiles/RomIdentification.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Any bytes are identified or refused without a crash, and every identification describes itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto identification
        = prylfeatures::RomIdentification::make(std::vector<std::uint8_t>(data, data + size))) {
        (void)identification->description();
        (void)identification->usesBaseGameMemoryLayout();
    }
    return 0;
}
