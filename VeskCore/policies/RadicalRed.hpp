#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace veskcore {

// One follower or menu byte row: its replacement (the original bytes are the ROM's).
struct RadicalRedByteRow {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> replacement;
};

// Where Radical Red's hooks sit, what its patches change and the tables its trainer moves come from.
struct RadicalRedRow {
    RomDigest romSHA1 {};
    // Console check, save gate, flag read, compare handler, trainer battle start.
    std::array<std::uint32_t, 5> hooks {};
    std::uint32_t starterFrame = 0; // 7 bytes
    std::array<std::uint32_t, 3> signs {}; // 32-bit text pointers
    std::vector<RadicalRedByteRow> followers;
    std::uint32_t learnsetTable = 0; // a ROM pointer per species
    std::uint32_t ppTable = 0; // 12-byte move records, PP first
    std::vector<CheckedSpan> spans;
};

std::optional<RadicalRedRow> radicalRedRow(const RomDigest& romSHA1);
// Adds a cartridge to those the policy covers. Thread-safe; it stays for the life of the process.
void addRadicalRedRow(const RadicalRedRow& row);

} // namespace veskcore
