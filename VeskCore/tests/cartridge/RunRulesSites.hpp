#pragma once

// The test cartridge's run-rules hook sites (RunRulesSites.inc) as a run-rules row of a FireRed-like game.
// Only test executables include this.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRulesRows.hpp"

#include "Platform/Digest.hpp"

#include <cstdint>
#include <vector>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t runRulesRequests = 0x03000040; // u8, one bit per site
inline constexpr std::uint32_t runRulesHPValue = 0x03000044;
inline constexpr std::uint32_t runRulesHPAddress = 0x03000048;
inline constexpr std::uint32_t runRulesThrowResult = 0x0300004C;
inline constexpr std::uint32_t runRulesRefusalText = 0x03000050;
inline constexpr std::uint32_t runRulesStorageResults = 0x03000054; // three u8
inline constexpr std::uint32_t runRulesStorageMessage = 0x03000058;
inline constexpr std::uint32_t runRulesReleaseAnswer = 0x0300005C;
inline constexpr std::uint32_t runRulesSafariThrow = 0x0300005D;
inline constexpr std::uint32_t runRulesDeliveryDestination = 0x0300005E;
inline constexpr std::uint32_t runRulesSafariScript = 0x03000060;
inline constexpr std::uint32_t runRulesLiquidCrystalRequests = 0x03000042; // bit 0: the Liquid Crystal sites
inline constexpr std::uint32_t runRulesSpeciesInR4 = 0x03000064;
inline constexpr std::uint32_t runRulesSpeciesPassed = 0x03000068;
inline constexpr std::uint32_t runRulesRecordInR4 = 0x0300006C;
inline constexpr std::uint32_t runRulesRecordSpeciesPassed = 0x03000070;
inline constexpr std::uint32_t runRulesBranchR0 = 0x03000074;
inline constexpr std::uint32_t runRulesBranchPath = 0x03000078; // 1 the game's instruction, 2 the branch
inline constexpr std::uint32_t runRulesTrainerCommandR0 = 0x0300007C;
inline constexpr std::uint32_t runRulesSetUpRan = 0x03000080; // u8 the battle's, u8 the rematch's
inline constexpr std::uint32_t trainerBattleCommand = 0x080302E0; // type 0, trainer 7
inline constexpr std::uint32_t trainerRematchCommand = 0x080302E4; // type 5, trainer 444

enum LiquidCrystalRequest : std::uint8_t {
    requestLiquidCrystalSites = 1 << 0,
    requestTrainerCommand = 1 << 1,
    requestTrainerSetUp = 1 << 2,
    requestRematchSetUp = 1 << 3,
    requestDeliveryRepair = 1 << 4,
};
inline constexpr std::uint32_t runRulesTextSpaceInCartridge = 0x08070000; // in the blank padding

enum RunRulesRequest : std::uint8_t {
    requestBattleStart = 1 << 0,
    requestHPStore = 1 << 1,
    requestPartyLost = 1 << 2,
    requestBallThrow = 1 << 3,
    requestBattleEnd = 1 << 4,
    requestCatch = 1 << 5,
    requestStorage = 1 << 6,
    requestAftermath = 1 << 7,
};

// Hook index and site, as RunRulesSites.inc places them.
inline constexpr std::pair<std::size_t, std::uint32_t> runRulesSites[] = {
    { 0, 0x08030102 },
    { 1, 0x08030126 },
    { 2, 0x08030142 },
    { 3, 0x080301A2 },
    { 4, 0x08030166 },
    { 5, 0x08030168 },
    { 6, 0x08030182 },
    { 7, 0x08030204 },
    { 8, 0x08030208 },
    { 9, 0x080301C4 },
    { 10, 0x080301C8 },
    { 11, 0x080301D0 },
    { 12, 0x080301D4 },
    { 13, 0x080301CC },
    { 14, 0x0803020C },
    { 15, 0x08030302 },
};

inline std::uint16_t romHalfword(const std::vector<std::uint8_t>& rom, std::uint32_t address)
{
    const std::size_t offset = address - romBase;
    return static_cast<std::uint16_t>(rom[offset] | rom[offset + 1] << 8);
}

// The Liquid Crystal sites: two species corrections, the empty-trainer sites and a branch point.
inline constexpr std::pair<std::size_t, std::uint32_t> liquidCrystalSites[] = {
    { 16, 0x08030248 },
    { 17, 0x0803024E },
    { 20, 0x080302A0 },
    { 21, 0x080302C0 },
    { 22, 0x08030284 },
    { 23, 0x08030252 },
};

// The row of this cartridge image, its expected words read from the image itself; a Liquid Crystal row
// also hooks the Liquid Crystal sites.
inline RunRulesRow runRulesRowOf(
    const std::vector<std::uint8_t>& rom, RunRulesGame game = RunRulesGame::fireRed)
{
    RunRulesRow row;
    row.romSHA1 = platform::sha1(rom);
    row.game = game;
    for (const auto& [index, address] : runRulesSites) {
        row.hooks[index] = address;
        row.expected[index] = romHalfword(rom, address);
    }
    if (game == RunRulesGame::liquidCrystal) {
        for (const auto& [index, address] : liquidCrystalSites) {
            row.hooks[index] = address;
            row.expected[index] = romHalfword(rom, address);
        }
    }
    row.textSpace = runRulesTextSpaceInCartridge;
    return row;
}

} // namespace veskcore::testcartridge
