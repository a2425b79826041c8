#pragma once

#include "VeskCore/patches/GuardedPatches.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veskcore {

inline constexpr std::size_t dexFlagsSize = 62;

struct DexCodeCheck {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    RomDigest digest {};
};

// The replacement text-printer loop: its two guarded patches and their bytes.
struct FastTextProfile {
    std::vector<GuardedPatch> patches;
    std::vector<std::uint8_t> data;
};

struct DexRow {
    std::uint8_t rowId = 0;
    RomDigest romSHA1 {};
    std::array<std::uint8_t, 32> identifier {};
    std::uint32_t nationalHook = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 2> exempt {}; // caller ranges [start, end)
    std::uint32_t mergeHook = 0;
    std::uint32_t saveBlockPointer = 0; // 0: the flag offsets are addresses
    std::uint32_t seen = 0;
    std::uint32_t caught = 0;
    std::optional<std::array<std::uint8_t, dexFlagsSize>> unmergedCaught;
    std::vector<DexCodeCheck> checks;
    std::optional<FastTextProfile> fastText;
};

// The row of the cartridge with this SHA-1, if the dex policy covers it.
std::optional<DexRow> dexRow(const RomDigest& romSHA1);
// Adds a cartridge to those the dex policy covers. Thread-safe; it stays for the life of the process.
void addDexRow(const DexRow& row);

} // namespace veskcore
