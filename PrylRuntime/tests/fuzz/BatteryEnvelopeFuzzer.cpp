#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include <algorithm>
#include <cstdlib>

// Any file is decoded or refused as invalidLayout; a decoded image encodes back to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    try {
        const auto image
            = prylruntime::BatteryEnvelope::decode(file, "0123456789abcdef0123456789abcdef01234567");
        const auto encoded = prylruntime::BatteryEnvelope::encode(image);
        if (!std::equal(encoded.begin(), encoded.end(), file.begin(), file.end()))
            std::abort();
    } catch (const prylruntime::SaveError& error) {
        if (error.errorCase() != prylruntime::SaveError::Case::invalidLayout)
            std::abort();
    }
    return 0;
}
