#pragma once

#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/patches/PokemonIdentity.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct VeskCore;

namespace veskcore {

struct HackProfile;

constexpr std::size_t runRuleHookCount = 27;
constexpr std::uint32_t eventQueueLength = 32;
constexpr std::uint32_t pendingCatchCapacity = 512;
constexpr std::uint16_t noDeliveredSlot = 0xFFFF;
constexpr std::uint8_t noPartySlot = 255;
// The cartridge's free space that attach fills with its texts and scripts.
constexpr std::uint32_t runRulesTextSpace = 0x08F05000;
constexpr std::uint32_t runRulesTextSpaceLength = 192;

using NativeEventRecord = std::array<std::uint8_t, VESK_NUZLOCKE_EVENT_SIZE>;

// Which cartridge a layer serves: 0 FireRed, 1 Liquid Crystal, 2 Emerald; 3 to 5 are the hack games.
enum class RunRulesGame : std::uint32_t {
    fireRed = 0,
    liquidCrystal = 1,
    emerald = 2,
    radicalRed = 3,
    redux = 4,
    inclementEmerald = 5,
};

// The game's RAM that the events and hooks read.
struct RunRulesAddresses {
    std::uint32_t party = 0; // 6 records of 100 bytes
    std::uint32_t partyCount = 0; // u8
    std::uint32_t mapSection = 0; // u8: the region-map section of the current map
    std::uint32_t battleFlags = 0; // u32
    std::uint32_t mainState = 0; // u8, bit 1: in battle
    std::uint32_t enemyParty = 0;
    std::uint32_t battleOutcome = 0; // u8
    std::uint32_t actingBattler = 0; // u8
    std::uint32_t battlerPartyIndexes = 0; // 4 x u16
    std::uint32_t randomState = 0; // u32
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t savedMainCallback = 0; // u32
    std::uint32_t runningScript = 0; // u32
    std::uint32_t lastTalkedObject = 0; // u16
    std::uint32_t safariZoneByte = 0; // u8
    std::uint32_t storageCursor = 0; // area (0 box, 1 party), position, holding flag
    std::uint32_t storageScreen = 0; // pointer to the storage screen's data
    std::uint32_t heldPokemonOffset = 0; // of the held Pokémon in that data
    std::uint32_t excludedBattleTypes = 0;
    std::array<std::uint32_t, 2> scriptedCallbacks {}; // 0: none
    std::array<std::uint32_t, 3> ordinaryCallbacks {};
};

const RunRulesAddresses& runRulesAddresses(RunRulesGame game);

// What a hook's cheat set leads back to.
struct RunRuleHookSlot {
    VeskCore* handle = nullptr;
    std::uint8_t index = 0;
    std::uint16_t expected = 0; // the instruction word the hook replaced
};

// The run-rules layer of a nuzlocke run: its native events, the app's answers and what the hooks track
// during a battle. It belongs to one cartridge generation and lives until reset or destroy.
struct NuzlockeLayer {
    std::array<std::unique_ptr<CheatHook>, runRuleHookCount> cheatSets;
    std::array<RunRuleHookSlot, runRuleHookCount> hookSlots {};
    std::array<NativeEventRecord, eventQueueLength> eventQueue {};
    std::vector<IdentityKey> deadKeys; // sorted, no duplicates
    std::array<IdentityKey, pendingCatchCapacity> pendingCatches {};
    std::uint64_t generation = 0;
    std::uint64_t eventSequence = 0;
    std::uint64_t battleSerial = 0;
    std::uint64_t checkpointSequence = 0;
    std::uint64_t baselineSequence = 0;
    IdentityKey baselineCheckpointDigest {};
    IdentityKey baselineSaveDigest {};
    RunRulesGame game = RunRulesGame::fireRed;
    std::uint32_t queueHead = 0;
    std::uint32_t queuedEvents = 0;
    std::uint32_t pendingCount = 0;
    std::uint8_t storageRefusal = 0;
    std::uint8_t failed = 0;
    std::uint8_t permissionSet = 0;
    std::uint8_t captureAllowed = 0;
    std::uint8_t catchRecorded = 0;
    std::uint8_t wipeRaised = 0;
    std::uint8_t throwRefusal = 0;
    std::uint8_t encounterActive = 0;
    std::uint32_t sourceScript = 0;
    std::uint16_t sourceObject = 0;
    std::uint8_t sourceKind = 0;
    std::uint8_t sourceMapGroup = 0;
    std::uint8_t sourceMapNumber = 0;
    PokemonRecord caughtPokemon {};
    std::uint32_t caughtAddress = 0;
    std::uint32_t randomStateAtCatch = 0;
    std::uint32_t liquidCrystalWordAtCatch = 0;
    std::uint16_t deliveredSlot = noDeliveredSlot;
    std::uint8_t delivered = 0;
    std::uint32_t textSpace = 0; // where attach wrote the texts; 0 before
    // The last trainer-battle command Liquid Crystal's script interpreter reached.
    std::uint16_t trainerOpponent = 0;
    std::uint8_t trainerBattleType = 0;
    std::uint8_t trainerSeen = 0;
    std::uint32_t trainerCommandAddress = 0;
    // A hack cartridge's layer: its profile and those of its addresses the shared hooks read.
    const HackProfile* profile = nullptr;
    RunRulesAddresses hackAddresses {};
    std::uint32_t afterFrames = 0;
    std::uint8_t textsWritten = 0;

    bool waits() const { return failed || queuedEvents > 0; }
    const NativeEventRecord& oldestEvent() const { return eventQueue[queueHead]; }
    const RunRulesAddresses& addresses() const { return profile ? hackAddresses : runRulesAddresses(game); }
};

// Queues one native event of the current battle and returns it; fails the layer (null) when the queue
// is full or the party cannot be read. `pokemon` is the Pokémon concerned, if any.
NativeEventRecord* nuz_event(VeskCore& handle, std::uint32_t kind, std::uint32_t battleFlags,
    std::uint8_t slot, const PokemonRecord* pokemon);

// Liquid Crystal gives a caught Pokémon a new personality and the player's trainer data when delivering
// it; this re-encodes the Pokémon actually caught under those values. False on any mismatch.
bool nuz_lc_repair_delivery(VeskCore& handle);

} // namespace veskcore
