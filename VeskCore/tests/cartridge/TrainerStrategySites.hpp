#pragma once

// The test cartridge's trainer strategy sites and tables (TrainerStrategySites.inc) as the strategy row of
// an Emerald-like game whose battle lives in free work RAM. Only test executables include this.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/TrainerStrategy.hpp"

#include "Platform/Digest.hpp"

#include <cstdint>
#include <vector>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t strategyRequests = 0x03000200; // u8: bit 0 hook C, bit 1 hook A, bit 2 hook B
inline constexpr std::uint32_t strategyDecisionPath = 0x03000204; // 1 own, 2 no switch, 3 switched
inline constexpr std::uint32_t strategySentRegisters = 0x03000208; // u8 r0, r1, r2
inline constexpr std::uint32_t strategyPickedSlot = 0x0300020C; // 7 when the game's routine ran
inline constexpr std::uint8_t strategyOwnPick = 7;

enum StrategyRequest : std::uint8_t {
    requestStrategyBattleStart = 1 << 0,
    requestSwitchDecision = 1 << 1,
    requestSwitchPick = 1 << 2,
};

inline constexpr std::uint32_t strategyDecisionSite = 0x0805F122;
inline constexpr std::uint32_t strategyPickSite = 0x0805F180;
inline constexpr std::uint32_t strategyBattleStartSite = 0x0805F100;

// The battle in free work RAM.
inline constexpr std::uint32_t strategyBattleFlags = 0x02030000;
inline constexpr std::uint32_t strategyActiveBattler = 0x02030004; // the battler count 8 bytes on
inline constexpr std::uint32_t strategyPartyIndices = 0x02030010;
inline constexpr std::uint32_t strategyPositions = 0x02030018;
inline constexpr std::uint32_t strategyBattleMons = 0x02030020;
inline constexpr std::uint32_t strategyOpponentParty = 0x02030200;
inline constexpr std::uint32_t strategyBattleStatePointer = 0x02030460;
inline constexpr std::uint32_t strategyLastLandedMoves = 0x02030470;
inline constexpr std::uint32_t strategyDisableRecords = 0x02030480;
inline constexpr std::uint32_t strategyThirdStatus = 0x020304F0;
inline constexpr std::uint32_t strategyBattleResults = 0x02030500;
inline constexpr std::uint32_t strategyOpponentTrainer = 0x02030520;
inline constexpr std::uint32_t strategySideRecords = 0x02030540;
inline constexpr std::uint32_t strategyEnigmaBerries = 0x02030580;
// Bosses of the randomizer tables' trainers: 2 (two members of separate families) and 3 (custom moves),
// both Grass specialists.
inline constexpr std::uint16_t strategyBossTrainer = 2;
inline constexpr std::uint16_t strategyMovesBoss = 3;
inline constexpr std::uint8_t strategyBossType = 12;
inline constexpr std::uint32_t strategyPartySpace = 0x6C000;
inline constexpr std::uint32_t strategyPartySpaceEnd = 0x6E000;

inline std::uint16_t romHalfwordOf(const std::vector<std::uint8_t>& rom, std::uint32_t address)
{
    const std::size_t offset = address - romBase;
    return static_cast<std::uint16_t>(rom[offset] | rom[offset + 1] << 8);
}

// The row of this image (Emerald rules), its hook instructions read from the image itself.
inline TrainerStrategyRow trainerStrategyRowOf(const std::vector<std::uint8_t>& rom)
{
    auto halfword = [&rom](std::uint32_t address) { return romHalfwordOf(rom, address); };
    TrainerStrategyRow row;
    row.romSHA1 = platform::sha1(rom);
    row.rules = RandomRules::emerald;
    row.profile = { strategyDecisionSite, 0x0805F138, 0x0805F130, strategyPickSite, 0x0805F150,
        strategyBattleFlags, strategyActiveBattler, strategyPartyIndices, strategyPositions,
        strategyBattleMons, strategyOpponentParty, strategyBattleStatePointer, strategyLastLandedMoves,
        strategyDisableRecords, strategyThirdStatus, strategyBattleResults, strategyOpponentTrainer,
        strategySideRecords, 0x60000, 0x63000, 0x64100, strategyBattleStartSite, 0x64300,
        strategyEnigmaBerries };
    row.bosses = { { strategyBossTrainer, strategyBossType }, { strategyMovesBoss, strategyBossType } };
    row.expected = std::array<std::uint16_t, 3> { halfword(strategyDecisionSite), halfword(strategyPickSite),
        halfword(strategyBattleStartSite) };
    row.partySpace = strategyPartySpace;
    row.partySpaceEnd = strategyPartySpaceEnd;
    return row;
}

} // namespace veskcore::testcartridge
