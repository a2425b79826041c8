#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace prylruntime {

// The loaded cartridge as callers name it: they pass `generation` and `romSHA1` back as the expected
// generation and ROM id of every request that must act on this very load.
struct EmulatorCartridgeIdentity {
    std::uint64_t generation = 0;
    std::string romSHA1;
    std::optional<std::uint64_t> lastFrameSequence; // absent until the first frame has run
    bool operator==(const EmulatorCartridgeIdentity&) const = default;
};

// The save state of the loaded cartridge at one moment.
struct CartridgeSaveBoundary {
    std::uint64_t generation = 0;
    std::string romSHA1;
    std::optional<std::uint64_t> lastFrameSequence;
    bool isPaused = false;
    bool hasInputReservation = false;
    bool writeInProgress = false;
    bool flashBusy = false;
    bool hasPendingSave = false;

    // Paused, and no save anywhere in flight.
    bool isQuiescent() const
    {
        return isPaused && !hasInputReservation && !writeInProgress && !flashBusy && !hasPendingSave;
    }
    bool operator==(const CartridgeSaveBoundary&) const = default;
};

} // namespace prylruntime
