#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <cstdint>
#include <optional>

namespace veskcore {

// Where a hack checks obedience and keeps what the check of a migrated Pokémon reads.
struct MigrationRow {
    RomDigest romSHA1 {};
    std::uint32_t checkAddress = 0;
    std::uint32_t checkLength = 0;
    RomDigest checkDigest {};
    std::uint32_t hook = 0;
    std::uint16_t originalInstruction = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t saveBlock2 = 0; // the pointer lies within it and 124 bytes above, a multiple of 4
    std::uint32_t playerParty = 0;
    std::uint32_t partyCount = 0;
    std::uint32_t attackingBattler = 0;
    std::uint32_t partyIndices = 0;
    std::uint32_t positions = 0;
    std::uint32_t battleMons = 0;
    std::uint8_t battleMonSize = 88;
    std::uint8_t personalityOffset = 72;
    std::uint8_t trainerIdOffset = 84;
    std::uint8_t encrypted = 0;
    std::uint8_t resultMode = 0; // 1: r0 = 100; 0: r0 = 0 and return
};

// The row of the cartridge with this SHA-1, if migration obedience covers it.
std::optional<MigrationRow> migrationRow(const RomDigest& romSHA1);
// Adds a cartridge to those migration obedience covers. Thread-safe; it stays for the life of the process.
void addMigrationRow(const MigrationRow& row);

} // namespace veskcore
