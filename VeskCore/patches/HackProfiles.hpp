#pragma once

// The hack cartridges' run-rules profiles: one record per cartridge of every address the table-driven
// hooks, the events and the automatic quarantine read.

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/patches/RunRules.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

namespace veskcore {

constexpr std::size_t hackHookCount = 11;

// A wild encounter table the nuzlocke randomizer rewrites: the ROM pointer to its encounter info, the slots
// that info must name, the slot count, its area group, and free space to move info and slots to (or 0).
struct WildTableEntry {
    std::uint32_t pointerAddress = 0;
    std::uint32_t slotsAddress = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t group = 0;
    std::uint32_t freeSpace = 0;
};

// A u16 species in the cartridge that takes new starter `starter` (0 to 2).
struct SpeciesSite {
    std::uint32_t address = 0;
    std::uint8_t starter = 0;
};

struct TextSite {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
};

struct HackProfile {
    RomDigest romSHA1 {};
    RunRulesGame game = RunRulesGame::radicalRed;
    std::uint32_t recordLayout = 0; // 0: encrypted records; else plain, substructures in fixed order
    std::uint32_t safariWidth = 1; // bytes of the Safari Zone value
    std::uint32_t caughtInR0 = 0; // 1: the caught record is at r0; 0: found through the battlers
    std::array<std::uint32_t, hackHookCount> hooks {};
    std::array<std::uint16_t, hackHookCount> expected {};
    std::uint32_t mainState = 0; // callback2 at +4, saved callback at +8, main-state byte at +0x439
    std::uint32_t battleFlags = 0;
    std::uint32_t party = 0;
    std::uint32_t partyCount = 0;
    std::uint32_t enemyParty = 0;
    std::uint32_t mapHeader = 0; // area at +20
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::uint32_t storagePointer = 0;
    std::uint32_t battleOutcome = 0;
    std::uint32_t actingBattler = 0;
    std::uint32_t battlerPartyIndexes = 0;
    std::uint32_t randomState = 0;
    std::uint32_t runningScript = 0;
    std::uint32_t lastTalkedObject = 0;
    std::uint32_t quietByteA = 0; // must be 2
    std::uint32_t quietByteB = 0; // must be 0
    std::uint32_t quietHalfword = 0; // must be 0
    std::uint32_t quietRecord = 0; // its byte at +7 must have bit 7 clear
    std::uint32_t safariValue = 0;
    std::array<std::uint32_t, 2> opponents {}; // trainer opponent A, B
    std::array<std::uint32_t, 3> ordinaryCallbacks {};
    std::array<std::uint32_t, 2> scriptedCallbacks {};
    std::uint32_t overworldCallback = 0;
    std::uint32_t allowedBattleTypes = 0;
    std::uint32_t trainerRangeCount = 0;
    std::array<std::array<std::uint32_t, 2>, 2> trainerRanges {};
    std::uint32_t refusalText = 0;
    std::uint32_t battleScript = 0;
    std::array<std::uint32_t, 2> freeSpace {}; // window for moved encounter tables
    std::uint32_t gateFlag = 0;
    std::uint32_t gateFixedArray = 0; // else the offset in save block 1
    std::uint32_t gateOffset = 0;
    std::uint16_t shedinja = 0; // the one species of the Shedinja list
    std::uint32_t speciesCount = 0; // valid species are 1 to count - 1
    std::uint32_t compressedBoxTable = 0; // table of box pointers, or 0
    std::uint32_t boxes = 0;
    std::uint32_t boxedRecordSize = 0;
    // The nuzlocke randomizer's tables.
    std::span<const WildTableEntry> wildTable;
    std::span<const std::uint16_t> speciesPool;
    std::span<const SpeciesSite> starterSites;
    std::span<const SpeciesSite> rivalSites;
    std::span<const TextSite> textSites;
    std::uint32_t learnsetTable = 0;
    std::uint32_t moveTable = 0;
    std::uint32_t learnsetFormat = 0; // 2: 3-byte entries
    std::uint32_t moveEntrySize = 0;
    std::uint32_t ppOffset = 0;
    std::uint32_t trainerMoves = 0;
};

// The profile of the loaded cartridge (by the digest the load wrote); none while that digest is not valid.
const HackProfile* nzr_lookup(const VeskCore& handle);
// Adds a cartridge to those the hack-game run rules cover. It stays for the life of the process.
void addHackProfile(const HackProfile& profile);
// The profile of Radical Red, the base that test profiles copy.
const HackProfile& radicalRedProfile();

// The game addresses of a hack layer in the form the shared hooks read them.
RunRulesAddresses nzr_addresses(const HackProfile& profile);

} // namespace veskcore
