#include "Platform/Mp3Decoding.hpp"

#include <cstdlib>

// A remote voice's reply is decoded or refused; a decoded clip is whole stereo frames at a real rate.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = platform::decodeMp3({ data, size });
    if (decoded && (decoded->sampleRate <= 0 || decoded->interleavedStereo.size() % 2 != 0))
        std::abort();
    return 0;
}
