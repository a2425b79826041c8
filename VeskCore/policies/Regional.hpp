#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

namespace veskcore {

// Where one cartridge's battle tests whether the attacker belongs to the player, and where its script
// engine stores a comparison result (the rival binding, on Liquid Crystal only).
struct RegionalRow {
    RomDigest romSHA1 {};
    std::array<CheckedSpan, 3> spans {}; // A, B, C
    std::uint32_t ownTrainerTest = 0; // the hooked 8-bit load
    std::uint32_t ownTrainerReturn = 0; // the link register there
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t lowestSaveBlock2 = 0;
    std::uint32_t attackingBattler = 0; // u8
    std::uint32_t battlerPartyIndexes = 0; // u16 x 4
    std::uint32_t battleMons = 0; // 88 bytes each
    std::uint32_t playerParty = 0; // 100 bytes each
    std::uint32_t playerPartyCount = 0; // u8
    std::uint32_t rivalStore = 0; // the script engine's 16-bit store of a result; 0 without rival binding
};

std::optional<RegionalRow> regionalRow(const RomDigest& romSHA1);
// Adds a cartridge to those the regional policy covers. Thread-safe; it stays for the life of the process.
void addRegionalRow(const RegionalRow& row);

using NativeKey = std::array<std::uint8_t, 24>;

// The native key of a real, decodable, non-egg Pokémon from the first 80 bytes of its record.
std::optional<NativeKey> regional_mon_key(std::span<const std::uint8_t, 80> record);

// Whether the running game carries the identity in this generation; gives the second save block.
std::optional<std::uint32_t> regional_identity_matches(VeskCore& handle, const RegionalRow& row,
    std::uint64_t generation, std::span<const std::uint8_t, 8> name, std::uint8_t gender,
    std::span<const std::uint8_t, 4> trainerId);

} // namespace veskcore
