#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veskcore::battle {

struct BattleRomPatch {
    std::uint32_t address = 0; // 0 ends the list
    std::uint8_t length = 0;
    std::array<std::uint8_t, 24> expected {};
    std::array<std::uint8_t, 24> replacement {};
};

struct BattleHook {
    std::uint32_t address = 0;
    std::uint16_t opcode = 0;
};

// Where one battle cartridge keeps what the pair writes and watches.
struct BattleProfile {
    const char* name = "";
    RomDigest romSHA1 {};
    std::uint32_t romSize = 0; // 0: 16 MiB
    std::array<BattleRomPatch, 2> romPatches {};
    std::uint32_t mainCallback1 = 0;
    std::uint32_t mainCallback2 = 0;
    std::uint32_t party = 0;
    std::uint32_t partyCount = 0;
    std::uint32_t battleTypeFlags = 0;
    std::uint32_t battleOutcome = 0;
    std::uint32_t rngState = 0;
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t saveNameOffset = 0;
    std::uint32_t playerNumber = 0;
    std::uint32_t linkType = 0;
    std::uint32_t opponentID = 0;
    std::uint32_t linkPlayerNames = 0;
    std::uint32_t battleText = 0;
    std::array<std::uint32_t, 3> setupCalls {};
    std::uint32_t battleStart = 0;
    std::uint32_t battleEnd = 0;
    std::array<BattleHook, 3> hooks {};
    std::uint8_t expandDestReg = 0;
    std::uint8_t copyDestReg = 0;
    std::uint8_t copySourceReg = 0;
    std::uint8_t copyOffsetReg = 0;
    std::uint8_t printTextReg = 0;
    std::uint8_t printWindowReg = 0;
    std::uint32_t smallFontWidths = 0;
    std::uint32_t fontWidths = 0;
    std::uint32_t waitingText = 0;
    std::uint32_t displayScratch = 0;
    std::uint32_t textWidth = 0;
    std::uint32_t savedLinkCount = 0;
    std::uint32_t savedLinkPlayers = 0;
};

// The six supported battle cartridges, in their table order.
const std::array<BattleProfile, 6>& battleProfiles();
// Adds a cartridge the pair may run, after the six. Thread-safe; it stays for the life of the process.
void addBattleProfile(const BattleProfile& profile);

struct BattleImage {
    std::vector<std::uint8_t> bytes;
    BattleProfile profile;
};

// Reads the battle image at `path`, knows it by its SHA-1 and applies its profile's ROM patches, then its
// cartridge's gen4 and difficulty rows; every failure is a failed battle check.
BattleImage loadBattleImage(const char* path);

} // namespace veskcore::battle
