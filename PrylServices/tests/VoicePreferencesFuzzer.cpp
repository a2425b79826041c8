#include "PrylServices/QuorVoicePreferences.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

bool holdsAtMost(const std::string& name, std::size_t scalars)
{
    const auto decoded = prylservices::unicodetext::scalars(name);
    return decoded && decoded->size() <= scalars;
}

} // namespace

// Stored preferences either do not decode or clean into values within their ranges that clean to
// themselves again, and that the app saves and reads back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto stored = prylservices::QuorVoicePreferences::decode(std::span(data, size));
    if (!stored)
        return 0;
    const auto clean = stored->validated();
    if (clean.rate < 0.3f || clean.rate > 0.7f || clean.gameVolume < 0 || clean.gameVolume > 1
        || clean.duckedVolume < 0 || clean.duckedVolume > 1 || clean.voiceBoost < 1 || clean.voiceBoost > 4
        || !holdsAtMost(clean.voiceName, 128) || !holdsAtMost(clean.model, 80) || clean.model.empty()
        || clean.validated() != clean)
        std::abort();
    if (prylservices::QuorVoicePreferences::decode(clean.encoded()) != clean)
        std::abort();
    return 0;
}
