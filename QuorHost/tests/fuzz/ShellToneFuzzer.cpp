#include "QuorHost/player/presentation/HandheldShellTone.hpp"

#include <cstdlib>
#include <string>

// The stored shell tone, and the legacy palette index in its first byte: the tone restored from them is
// always a valid one, the stored tone itself when it is valid, and a valid tone writes back as text that
// reads as the same tone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorhost::HandheldShellTone;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const long long legacyIndex = static_cast<std::int8_t>(data[0]);
    const auto stored = HandheldShellTone::fromJson(text);
    const HandheldShellTone restored = HandheldShellTone::restored(text, legacyIndex);
    if (!restored.isValid() || (stored && stored->isValid() && restored != *stored))
        std::abort();
    if (stored && stored->isValid() && HandheldShellTone::fromJson(stored->json()) != stored)
        std::abort();
    return 0;
}
