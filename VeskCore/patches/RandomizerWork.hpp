#pragma once

#include "VeskCore/patches/PatchList.hpp"
#include "VeskCore/patches/RandomGenerator.hpp"
#include "VeskCore/patches/RandomProfiles.hpp"

#include <array>
#include <cstdint>

struct VeskCore;

namespace veskcore {

inline constexpr std::uint32_t nationalSpecies = 386;
inline constexpr std::uint32_t speciesIds = 412; // ids 0 to 411

// One randomization of a loaded cartridge: what it reads from the ROM as loaded and the changes it
// collects. Every failed check throws LoadStepRefusal.
class RandomizerWork {
public:
    RandomizerWork(const VeskCore& handle, const RandomProfile& profile);

    const RandomProfile& profile() const { return profile_; }
    PatchList& patches() { return patches_; }
    RandomGenerator& generator() { return generator_; }
    const std::array<std::uint8_t, 32>& seed() const { return seed_; }
    // The new starters, in the order of the profile's starter bases.
    const std::array<std::uint16_t, 3>& starters() const { return starters_; }
    void setStarters(const std::array<std::uint16_t, 3>& starters) { starters_ = starters; }

    std::uint8_t u8(std::uint32_t offset) const;
    std::uint16_t u16(std::uint32_t offset) const;
    std::uint32_t u32(std::uint32_t offset) const;
    // The ROM offset a cartridge pointer names, when `length` bytes from there lie inside the ROM.
    std::uint32_t pointerTarget(std::uint32_t pointer, std::uint32_t length) const;
    void requireInside(std::uint32_t offset, std::uint32_t length) const;
    std::uint64_t romSize() const { return romSize_; }

    bool validSpecies(std::uint32_t species) const;
    // The species id of national number n (1 to 386).
    std::uint16_t speciesOfNational(std::uint32_t national) const { return national_[national]; }
    std::uint16_t randomSpecies();
    // The species that a species field gets: drawn once per offset, however often it is reached.
    std::uint16_t randomSpeciesAt(std::uint32_t offset);
    // The moves a Pokemon of `species` knows at `level`, as four entries from `offset`; `update`
    // replaces four existing entries instead.
    void planLevelUpMoves(std::uint16_t species, std::uint8_t level, std::uint32_t offset, bool update);

    // Evolution entry e (0 to 4) of a species: method, parameter, target.
    struct Evolution {
        std::uint16_t method = 0;
        std::uint16_t parameter = 0;
        std::uint16_t target = 0;
    };
    Evolution evolution(std::uint16_t species, unsigned entry) const;

private:
    void buildNationalTable();

    const std::uint8_t* rom_;
    std::uint64_t romSize_;
    std::array<std::uint8_t, 32> seed_;
    const RandomProfile& profile_;
    RandomGenerator generator_;
    PatchList patches_;
    std::array<std::uint16_t, nationalSpecies + 1> national_ {};
    std::array<std::uint16_t, 3> starters_ {};
};

// The randomizer's later stages, in the order they run.
void randomizeRivals(RandomizerWork& work);
void randomizeWildPools(RandomizerWork& work);

// The Liquid Crystal rock-smash entry that the randomizer leaves alone: true for header 40's rock
// smash after checking that it is the expected one.
bool keptLiquidCrystalRockSmash(const RandomizerWork& work, std::uint32_t header, unsigned kind);

} // namespace veskcore
