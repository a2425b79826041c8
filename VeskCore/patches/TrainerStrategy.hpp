#pragma once

#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/patches/RandomProfiles.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct VeskCore;

namespace veskcore {

// What a cartridge's trainer strategy reads: per entry a game bus address, except the four tables (base
// stats, moves, type effectiveness, items), which are ROM offsets.
enum TrainerProfileEntry : std::uint8_t {
    decisionHook = 0, // hook A: the opponent's switch decision
    afterSwitch = 1, // where a chosen switch returns to
    noSwitch = 2, // where the decision goes on when no switch is chosen
    pickHook = 3, // hook B: the routine that picks the Pokémon to send in
    sendSwitch = 4, // the routine that sends the switch decision
    battleTypeFlags = 5,
    activeBattler = 6, // u8; the battler count follows 8 bytes later
    partyIndices = 7,
    battlerPositions = 8,
    battleMons = 9,
    opponentParty = 10,
    battleStatePointer = 11,
    lastLandedMoves = 12,
    disableRecords = 13,
    thirdStatus = 14,
    battleResults = 15,
    opponentTrainer = 16,
    sideRecords = 17,
    baseStatsTable = 18,
    movesTable = 19,
    typeEffectiveness = 20,
    battleStartHook = 21, // hook C
    itemsTable = 22,
    enigmaBerries = 23,
    trainerProfileEntries = 24,
};

struct TrainerBoss {
    std::uint16_t trainer = 0;
    std::uint8_t type = 0; // the Gen-3 type the boss specialises in
};

struct TrainerStrategyRow {
    RomDigest romSHA1 {};
    RandomRules rules = RandomRules::fireRed;
    std::array<std::uint32_t, trainerProfileEntries> profile {};
    std::vector<TrainerBoss> bosses;
    // The Thumb instruction at hooks A, B and C, checked before the hooks go in and written back when
    // they go; unknown until taken from the cartridge itself, and then no hooks are installed.
    std::optional<std::array<std::uint16_t, 3>> expected;
    // Where the rewritten boss parties go: ROM offsets of blank (0xFF) space.
    std::uint32_t partySpace = 0xF11000;
    std::uint32_t partySpaceEnd = 0xF19000;
};

// The row of the cartridge with this SHA-1, if the trainer strategy covers it.
std::optional<TrainerStrategyRow> trainerStrategyRow(const RomDigest& romSHA1);
// Adds a cartridge to those the trainer strategy covers. Thread-safe; it stays for the life of the process.
void addTrainerStrategyRow(const TrainerStrategyRow& row);

// Whether `trainer` is a rival (by the randomizer's profile of the cartridge) or one of the row's bosses.
bool trainer_policy_is_boss(const TrainerStrategyRow& row, std::uint16_t trainer);

// The installed strategy: its three hooks and the switches of the battle under way.
struct TrainerStrategy : PolicyRecord {
    VeskCore* handle = nullptr;
    TrainerStrategyRow row;
    std::uint32_t battleTrainer = 0; // the trainer the battle state belongs to
    std::uint32_t lastSlot = 6; // the party slot last switched out, 6 = none
    std::uint32_t battleSwitches = 0;
    std::uint8_t lastSwitchTurn = 0;
    std::uint8_t lastTurnSeen = 0;
    std::uint8_t battleStateSet = 0;
    std::uint8_t switched = 0;
    std::uint64_t switchesTotal = 0;
    std::uint64_t forcedTotal = 0;

    // Starts the battle state of a new battle (or of another trainer).
    void startBattle(std::uint32_t trainer);
    // Removes the hooks, each putting the game's own instruction back.
    void release(VeskCore& core) override;
};

constexpr std::uint32_t noSwitchSlot = 6;

// The opponent battler a decision is for, as read from the battle.
struct SwitchDecisionSite {
    std::uint8_t battler = 0;
    std::uint16_t partySlot = 0; // of the Pokémon in battle
    std::uint32_t battleState = 0; // address of the battle state record
    std::uint16_t trainer = 0;
    std::uint8_t turn = 0;
};

struct SwitchDecision {
    SwitchDecisionSite site;
    std::uint32_t pendingSlot = noSwitchSlot; // the slot the game already chose to send in
    std::uint32_t slot = noSwitchSlot; // the slot to switch to, or noSwitchSlot to stay in
};

// The opponent's choice in a boss's single battle; `forced` when the game must send a Pokémon in. Nothing
// when the battle is not one the strategy decides or a read fails: the game then decides itself.
std::optional<SwitchDecision> trainer_switch_choose(VeskCore& handle, TrainerStrategy& strategy, bool forced);

} // namespace veskcore
