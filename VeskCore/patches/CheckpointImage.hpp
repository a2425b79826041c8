#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/patches/RunRules.hpp"

#include <cstdint>
#include <span>

namespace veskcore {

constexpr std::size_t checkpointImageSize = 196608;
constexpr std::size_t checkpointSaveImageSize = 131072;
constexpr std::size_t checkpointInfoSize = 360;

// The map window a checkpoint image keeps: the cells around the player's saved view of the map, from which
// the view is rebuilt for a nearby position.
inline constexpr std::size_t windowRows = 16;
inline constexpr std::size_t windowColumns = 17;
inline constexpr std::size_t viewRows = 14;
inline constexpr std::size_t viewColumns = 15;

// Offsets into a checkpoint image.
enum CheckpointField : std::size_t {
    checkpointMagic = 0,
    checkpointVersion = 8,
    checkpointSizeField = 12,
    checkpointGameKind = 16,
    checkpointEventKind = 20,
    checkpointGeneration = 24,
    checkpointSequence = 32,
    checkpointBattleSerial = 40,
    checkpointBattleFlags = 48,
    checkpointSourceScript = 52,
    checkpointSourceKind = 58,
    checkpointPartyCount = 62,
    checkpointOutcome = 63,
    checkpointRomSHA1 = 64,
    checkpointSeed = 84,
    checkpointSaveDigest = 116,
    checkpointImageDigest = 136,
    checkpointSaveCounter = 156,
    checkpointLastSector = 160,
    checkpointWipeRaised = 162,
    checkpointDelivered = 163,
    checkpointRandomState = 164,
    checkpointLiquidCrystalWord = 168,
    checkpointSaveImageSizeField = 176,
    checkpointClockPresent = 180,
    checkpointClockOffset = 184,
    checkpointClockControl = 192,
    checkpointDeliveredSlot = 200,
    checkpointCaughtPokemon = 204,
    checkpointEventPokemon = 304,
    checkpointEnemyPokemon = 408,
    checkpointEnemyWord = 508,
    checkpointSaveBlock2 = 512,
    checkpointSaveBlock1 = 4608,
    checkpointStorage = 20992,
    checkpointLiquidCrystalArea = 54736,
    checkpointParty = 58516,
    checkpointObjectEvents = 59116,
    checkpointSaveImage = 59692,
    checkpointScriptContext = 190764,
    checkpointTrailingZeros = 191488,
};

// Where a game keeps what a checkpoint copies and a rebuilt save restores: FireRed and Liquid Crystal share
// one layout.
struct CheckpointAddresses {
    std::uint32_t saveBlock1Base, saveBlock1Pointer, saveBlock1Size;
    std::uint32_t saveBlock2Base, saveBlock2Pointer, saveBlock2Size;
    std::uint32_t objectEvents, mapGrid, mapCells, saveCounter, lastSector, scriptContext;
    std::uint32_t scriptVariables, scriptVariablesSize, idleCheck, enemyWord;
    std::uint32_t partyCountInBlock, partyInBlock, objectEventsInBlock;
    bool viewInBlock1;
    std::uint32_t viewInBlock;
};

const CheckpointAddresses& checkpointAddresses(RunRulesGame game);
// The cartridge a checkpoint of this game kind may name: the retail game's, or one with a run-rules row of
// that kind.
bool checkpointRomMatches(const RomDigest& romSHA1, std::uint32_t gameKind);

// Every reader's check: the layout, the zero padding, the cartridge and both digests.
bool nuz_checkpoint_valid(const std::uint8_t* image, std::uint64_t length);

// Writes both digests into an image whose other bytes are final.
void nuz_checkpoint_seal(std::span<std::uint8_t, checkpointImageSize> image);

} // namespace veskcore
