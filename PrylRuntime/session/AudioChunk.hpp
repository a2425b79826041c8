#pragma once

#include "PrylRuntime/session/EmulationCadence.hpp"

#include <cstdint>
#include <vector>

namespace prylruntime {

// One block of emulated sound, read by the emulator thread after a frame.
struct AudioChunk {
    // Changes when the core's output rate changes, when the thread suspends and when an input
    // reservation is released, so that playback starts afresh.
    std::uint64_t epoch = 0;
    std::uint32_t sampleRate = 0;
    // Interleaved stereo, left then right.
    std::vector<std::int16_t> samples;
    EmulationCadence cadence = EmulationCadence::hardware;

    double effectiveSampleRate() const { return prylruntime::effectiveSampleRate(cadence, sampleRate); }
    bool operator==(const AudioChunk&) const = default;
};

} // namespace prylruntime
