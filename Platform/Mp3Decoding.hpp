#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// Sound decoded from a file: interleaved stereo samples in -1…1 at its own rate.
struct DecodedAudio {
    long sampleRate = 0;
    std::vector<float> interleavedStereo;

    double duration() const
    {
        return sampleRate > 0
            ? static_cast<double>(interleavedStereo.size() / 2) / static_cast<double>(sampleRate)
            : 0.0;
    }
};

// Decodes a whole MP3 file (mono is spread to both channels) with libmpg123. Nothing when the bytes hold
// no MPEG audio frame or the stream changes its format midway.
std::optional<DecodedAudio> decodeMp3(std::span<const std::uint8_t> file);

} // namespace platform
