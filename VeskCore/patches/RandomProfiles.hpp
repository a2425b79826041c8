#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veskcore {

// Which game's randomization rules a cartridge follows; also the row index that seeds rival branch choices.
enum class RandomRules : std::uint8_t {
    fireRed = 0,
    liquidCrystal = 1,
    emerald = 2,
};

struct RivalRow {
    std::uint16_t trainer = 0;
    std::uint8_t group = 0; // 0 to 2
    std::uint8_t variant = 0; // 0 to 6
};

// Where a cartridge keeps what the randomizer reads and patches; all values are offsets into the ROM.
struct RandomProfile {
    RomDigest romSHA1 {};
    RandomRules rules = RandomRules::fireRed;
    std::uint32_t wildHeaders = 0;
    std::uint32_t trainers = 0;
    std::uint32_t speciesToNational = 0;
    std::uint32_t learnsets = 0;
    std::uint32_t starterTable = 0; // 0: the starters are set by the three starter scripts
    std::uint16_t wildHeaderCount = 0;
    std::uint16_t trainerCount = 0;
    std::uint32_t evolutions = 0;
    std::uint32_t mapGroups = 0;
    std::array<std::uint16_t, 3> starterBases {};
    std::vector<RivalRow> rivals;
};

// The profile of the cartridge with this SHA-1, if the randomizer covers it.
std::optional<RandomProfile> randomProfile(const RomDigest& romSHA1);
// Adds a cartridge to those the randomizer covers. Thread-safe; it stays for the life of the process.
void addRandomizerProfile(const RandomProfile& profile);

} // namespace veskcore
