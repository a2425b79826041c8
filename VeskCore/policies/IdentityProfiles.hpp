#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

// Where one cartridge's new-game setup stores the freshly drawn trainer ID.
struct IdentityProfile {
    RomDigest romSHA1 {};
    std::uint32_t storeRoutine = 0; // stores r0 at r1 as four byte stores, one every 4 bytes
    std::uint32_t callSite = 0; // the new-game setup's call of it
    std::uint32_t saveBlock2Pointer = 0; // gSaveBlock2Ptr
    std::uint32_t lowestSaveBlock2 = 0; // the block lies up to 124 bytes above, 4-byte aligned
    std::uint32_t mainCallback2 = 0; // gMain.callback2
    std::uint32_t newGameCallback = 0; // CB2_NewGame, a Thumb address
    std::uint32_t differentSaveFile = 0; // gDifferentSaveFile (u8)
    std::uint32_t saveFileStatus = 0; // gSaveFileStatus (u16)
    // The 16 bytes of the store routine; unknown until taken from the cartridge, and then nothing is armed.
    std::optional<std::array<std::uint8_t, 16>> storeRoutineCode;
};

inline constexpr std::size_t storeRoutineLength = 16;
inline constexpr std::uint32_t saveBlock2Slack = 124;
inline constexpr std::uint32_t saveBlockTrainerIdOffset = 10;

// The Thumb long branch with link at `site` to `target`, as the 32-bit word the cartridge holds there.
constexpr std::uint32_t thumbCallWord(std::uint32_t site, std::uint32_t target)
{
    const std::uint32_t offset = target - (site + 4);
    const std::uint32_t high = 0xF000 | ((offset >> 12) & 0x7FF);
    const std::uint32_t low = 0xF800 | ((offset >> 1) & 0x7FF);
    return high | low << 16;
}

// The profile of the cartridge with this SHA-1.
std::optional<IdentityProfile> identityProfile(const RomDigest& romSHA1);
// Adds a cartridge to those the trainer identity covers. Thread-safe; it stays for the life of the process.
void addIdentityProfile(const IdentityProfile& profile);

} // namespace veskcore
