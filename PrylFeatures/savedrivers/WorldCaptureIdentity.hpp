#pragma once

#include <cstdint>

namespace prylfeatures {

// The identity of one memory capture: the frame a live-game observation was read from.
struct WorldCaptureIdentity {
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    std::uint32_t emulatorFrame = 0;

    bool operator==(const WorldCaptureIdentity&) const = default;
};

} // namespace prylfeatures
