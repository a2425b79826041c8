#pragma once

#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

// A range of ball item ids; first 0 is no range.
struct BallRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// The return addresses on the stack that prove a Pokémon is being made for a wild encounter.
struct WildCallChain {
    std::array<std::uint32_t, 2> linkRegister {}; // the second 0: no second choice
    std::array<std::uint8_t, 2> firstOffset {};
    std::array<std::uint32_t, 2> firstReturn {};
    std::uint8_t secondStep = 0;
    std::uint32_t secondReturnA = 0;
    std::uint8_t thirdStepA = 0;
    std::array<std::uint32_t, 2> thirdReturnsA {};
    std::uint32_t secondReturnB = 0;
    std::uint8_t thirdStepB = 0;
    std::uint32_t thirdReturnB = 0;
};

// Where the operator tools find one cartridge's save blocks, battle and hooks.
struct AdminProfile {
    RomDigest romSHA1 {};
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t lowestSaveBlock1 = 0;
    std::uint32_t lowestSaveBlock2 = 0;
    std::uint32_t playerParty = 0;
    std::uint32_t inBattle = 0; // bit 1
    std::uint16_t highestSpecies = 0;
    std::uint32_t battleOutcome = 0;
    std::uint32_t battleTypeFlags = 0;
    std::uint32_t nextCatchBattleTypes = 0; // the flags a next catch may happen in
    std::uint32_t experienceBattleTypes = 0;
    std::uint32_t experienceHook = 0;
    std::uint32_t experienceState = 0; // its byte + 28 reads 2 while experience is handed out
    std::uint32_t battleDataPointer = 0;
    std::uint32_t experienceValue = 0;
    std::uint8_t gainerIndexOffset = 0; // in the battle data
    std::uint32_t nextCatchHook = 0;
    std::uint32_t catchGuard = 0; // a word that must be 0
    std::uint32_t targetBattler = 0;
    std::uint32_t attackingBattler = 0;
    std::uint32_t ballItem = 0; // u16
    std::uint32_t battleMons = 0;
    std::uint32_t speciesInfoOffset = 0; // in the ROM
    std::uint32_t speciesInfoSize = 0;
    std::uint8_t catchRegister = 6; // set to 255 for a sure catch
    std::uint32_t battleMonSize = 88;
    std::uint32_t battleMonHPOffset = 40;
    std::array<BallRange, 2> balls { BallRange { 1, 12 }, BallRange {} };
    std::array<std::uint16_t, 2> excludedBalls {}; // 0: none; the Safari Ball (5) is always excluded
    // The next wild encounter.
    std::uint32_t storagePointer = 0;
    std::uint32_t lowestStorage = 0;
    std::uint32_t enemyParty = 0;
    std::uint32_t wildFlagOffset = 0; // in save block 1; the flag must be clear
    std::uint8_t wildFlagMask = 0;
    std::uint32_t speciesToNationalOffset = 0; // u16 per species id from 1
    std::uint16_t speciesToNationalLength = 0;
    std::uint32_t wildHook = 0; // the Pokémon-creation routine; 0: none
    std::uint32_t personalitySearchHook = 0; // after the creation routine; 0: none
    WildCallChain chain;
    // The personality search's chain: a return address between the first and the second slot; 0: none.
    std::uint32_t searchExtraReturn = 0;
    std::uint8_t searchExtraStep = 0;
    std::uint16_t unownSpecies = 0;
};

std::optional<AdminProfile> admin_profile(const RomDigest& romSHA1);
// Adds a cartridge to those the operator tools cover. Thread-safe; it stays for the life of the process.
void addAdminProfile(const AdminProfile& profile);

} // namespace veskcore
