#include "PrylNetwork/SPKIPinning.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

// Any input either yields an element lying wholly inside it or is refused as a malformed certificate.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    try {
        auto element = prylnetwork::SPKIPinning::subjectPublicKeyInfo(bytes);
        if (element.size() < 2 || element.size() > size || element.front() != 0x30)
            std::abort();
        if (!prylnetwork::SPKIPinning::accepts(
                bytes, { prylnetwork::SPKIPinning::fingerprint(bytes) }, "a", "A"))
            std::abort();
    } catch (const prylnetwork::SpeechNetworkError&) {
    }
    return 0;
}
