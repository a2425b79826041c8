#pragma once

#include <array>
#include <cstdint>

namespace veskcore {

// The randomizer's part of the handle: configured before a load, filled by the load-time randomization
// (or later by the nuzlocke randomizer of a hack cartridge). Configuration clears it as a whole.
struct RandomizerBlock {
    std::array<std::uint8_t, 32> seed {}; // all zero: no randomizer configured
    std::uint32_t applied = 0;
    std::uint32_t species_changes = 0; // species values written
    std::array<std::uint16_t, 3> starters {};
    std::uint8_t randomized = 0;

    bool seeded() const
    {
        for (std::uint8_t byte : seed) {
            if (byte != 0) {
                return true;
            }
        }
        return false;
    }
    // Forgets an outcome but keeps the configured seed.
    void clearOutcome()
    {
        applied = 0;
        species_changes = 0;
        starters = {};
        randomized = 0;
    }
};

} // namespace veskcore
