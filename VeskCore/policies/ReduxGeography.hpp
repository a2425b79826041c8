#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veskcore {

// One place of Redux's story data that the geography policy rewrites; its bytes are known once taken
// from the cartridge (until then both lists are empty and the policy is refused).
struct ReduxStoryRow {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> replacement;
};

// Where Redux looks up warps and runs scripts, the code that must be there, and its story rows.
struct ReduxGeographyRow {
    RomDigest romSHA1 {};
    std::uint32_t warpLoad = 0; // the 16-bit load of a warp event's x
    std::uint32_t warpReturn = 0; // the link register there
    std::uint32_t scriptLoad = 0; // the 32-bit load of the script pointer
    std::uint32_t scriptReturn = 0; // the link register there (the global script run)
    std::uint32_t mapTable = 0; // the ROM's map groups
    // Warp lookup, its wrapper, script run, global script run, unlock.
    std::array<CheckedSpan, 5> spans {};
    std::vector<ReduxStoryRow> story;
};

std::optional<ReduxGeographyRow> reduxGeographyRow(const RomDigest& romSHA1);
// Adds a cartridge to those the geography policy covers. Thread-safe; it stays for the life of the process.
void addReduxGeographyRow(const ReduxGeographyRow& row);

// Whether Redux's geography blocks the map.
bool redux_blocked_target(std::uint8_t group, std::uint8_t number);

} // namespace veskcore
