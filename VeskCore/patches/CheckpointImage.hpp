#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/patches/RunRules.hpp"

#include <cstdint>
#include <span>

namespace veskcore {

constexpr std::size_t checkpointImageSize = 196608;
constexpr std::size_t checkpointSaveImageSize = 131072;
constexpr std::size_t checkpointInfoSize = 360;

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
    checkpointPartyCount = 62,
    checkpointRomSHA1 = 64,
    checkpointSeed = 84,
    checkpointSaveDigest = 116,
    checkpointImageDigest = 136,
    checkpointSaveCounter = 156,
    checkpointWipeRaised = 162,
    checkpointDelivered = 163,
    checkpointRandomState = 164,
    checkpointLiquidCrystalWord = 168,
    checkpointSaveImageSizeField = 176,
    checkpointDeliveredSlot = 200,
    checkpointCaughtPokemon = 204,
    checkpointEventPokemon = 304,
    checkpointSaveBlock2 = 512,
    checkpointSaveBlock1 = 4608,
    checkpointStorage = 20992,
    checkpointLiquidCrystalArea = 54736,
    checkpointParty = 58516,
    checkpointSaveImage = 59692,
    checkpointTrailingZeros = 191488,
};

// The cartridge a checkpoint of this game kind may name: the retail game's, or one with a run-rules row of
// that kind.
bool checkpointRomMatches(const RomDigest& romSHA1, std::uint32_t gameKind);

// Every reader's check: the layout, the zero padding, the cartridge and both digests.
bool nuz_checkpoint_valid(const std::uint8_t* image, std::uint64_t length);

// Writes both digests into an image whose other bytes are final.
void nuz_checkpoint_seal(std::span<std::uint8_t, checkpointImageSize> image);

} // namespace veskcore
