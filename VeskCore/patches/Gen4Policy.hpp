#pragma once

#include "VeskCore/patches/GuardedPatches.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veskcore {

struct Gen4PolicyRow {
    std::uint8_t rowId = 0;
    RomDigest romSHA1 {};
    std::array<std::uint8_t, 32> identifier {};
    std::vector<GuardedPatch> patches;
    std::vector<std::uint8_t> data;
};

// The row of the cartridge with this SHA-1, if the gen4 policy covers it.
std::optional<Gen4PolicyRow> gen4PolicyRow(const RomDigest& romSHA1);
// Adds a cartridge to those the gen4 policy covers. Thread-safe; it stays for the life of the process.
void addGen4PolicyRow(const Gen4PolicyRow& row);

} // namespace veskcore
