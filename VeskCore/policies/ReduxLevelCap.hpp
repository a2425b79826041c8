#pragma once

#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

// Where Redux awards experience, where its own cap is checked, and the tables the cap is computed from.
struct ReduxLevelCapRow {
    RomDigest romSHA1 {};
    std::uint32_t capHook = 0; // Thumb instruction where a battle awards experience
    std::uint32_t hackCapHook = 0; // Thumb instruction of the game's own cap check
    std::uint32_t speciesInfoOffset = 0; // ROM offset of 28-byte species records
    std::uint32_t experienceTablesOffset = 0; // ROM offset of 101 u32 totals per growth rate
    std::array<CheckedSpan, 3> spans {}; // the cap site, the experience tables, the game's cap stub
};

std::optional<ReduxLevelCapRow> reduxLevelCapRow(const RomDigest& romSHA1);
// Adds a cartridge to those the level cap covers. Thread-safe; it stays for the life of the process.
void addReduxLevelCapRow(const ReduxLevelCapRow& row);

// The applied level cap and what it has done so far; the handle keeps it until load, reset or destroy.
struct ReduxLevelCap final : PolicyRecord {
    VeskCore* handle = nullptr;
    ReduxLevelCapRow row;
    std::uint64_t generation = 0;
    std::uint64_t value = 0;
    std::uint64_t applications = 0;
    std::uint64_t experienceWithheld = 0;
    std::uint64_t hackCapsOff = 0;
    std::uint8_t lastCap = 0;
    std::uint8_t lastLevel = 0;
    bool active = false;
};

} // namespace veskcore
