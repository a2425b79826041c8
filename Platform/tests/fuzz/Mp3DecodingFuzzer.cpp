#include "Platform/Mp3Decoding.hpp"

#include <cstdlib>

namespace {

// About the longest a spoken line lasts.
constexpr double longestSeconds = 240;

} // namespace

// A remote voice's reply is decoded or refused; a decoded clip is whole stereo frames at a real rate, within
// the length it was allowed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = platform::decodeMp3({ data, size }, longestSeconds);
    if (decoded
        && (decoded->sampleRate <= 0 || decoded->interleavedStereo.size() % 2 != 0
            || decoded->duration() > longestSeconds))
        std::abort();
    const auto length = platform::mp3Length({ data, size });
    if (length && !(*length >= 0))
        std::abort();
    return 0;
}
