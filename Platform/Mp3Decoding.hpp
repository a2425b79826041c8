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

// The length an MP3 file gives itself, in seconds: from its header frame where it has one, else from its
// first frame's bit rate and the file's size. Nothing when the bytes hold no MPEG audio frame. Reads only
// the first frames, so it is cheap on any thread.
std::optional<double> mp3Length(std::span<const std::uint8_t> file);

// Decodes a whole MP3 file (mono is spread to both channels) with libmpg123. Nothing when the bytes hold
// no MPEG audio frame, the stream changes its format midway, or it sounds for longer than `longestSeconds`
// (decoding stops there: a few megabytes of small frames would otherwise decode to gigabytes).
std::optional<DecodedAudio> decodeMp3(std::span<const std::uint8_t> file, double longestSeconds);

} // namespace platform
