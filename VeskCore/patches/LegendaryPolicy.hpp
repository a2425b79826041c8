#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veskcore {

struct LegendaryCodeCheck {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    RomDigest digest {};
};

struct LegendaryPatch {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> replacement;
};

inline constexpr std::uint8_t legendaryDayCareSource = 0xFF; // the save's day care, not a register

struct LegendaryRow {
    RomDigest romSHA1 {};
    std::uint8_t rowId = 0;
    std::uint32_t flagsHook = 0;
    std::uint32_t flagsValue = 0x09FFFFFF;
    std::uint32_t saveBlock1Pointer = 0;
    std::vector<std::uint16_t> forced; // sorted
    std::vector<LegendaryPatch> patches;
    std::uint16_t rowValue = 0; // reported in the status
    std::uint32_t catchHook = 0;
    std::uint8_t catchRegister = 0;
    std::uint32_t catchMask = 0;
    std::uint32_t catchValue = 0;
    std::uint32_t battleTypeFlags = 0;
    std::uint32_t targetBattler = 0;
    std::uint32_t partyIndices = 0;
    std::uint32_t opponentParty = 0;
    std::uint8_t encrypted = 0;
    std::array<std::uint32_t, 2> eggHooks {};
    std::array<std::uint8_t, 2> eggSources {}; // a register number, or legendaryDayCareSource
    std::uint32_t dayCare = 0; // offset in save block 1
    std::vector<std::uint16_t> forbidden; // sorted
    std::vector<std::uint16_t> legendary; // sorted
    std::vector<LegendaryCodeCheck> checks;
};

// The row of the cartridge with this SHA-1, if the legendary policy covers it.
std::optional<LegendaryRow> legendaryRow(const RomDigest& romSHA1);
// Adds a cartridge to those the legendary policy covers. Thread-safe; it stays for the life of the process.
void addLegendaryRow(const LegendaryRow& row);

} // namespace veskcore
