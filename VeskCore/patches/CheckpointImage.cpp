/*
 * Decides whether a checkpoint image is valid, seals new ones and reads parts out of finished
 * ones. Validation goes from cheap to costly: length and header, value ranges and zero padding,
 * the ROM's identity, and last the two SHA-1 digests that sealing wrote. Both exported calls
 * validate first and copy afterwards, so their fixed offsets always fall inside a complete image.
 * They work from the image alone and need no running game.
 */
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/patches/RunRulesRows.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace veskcore {

namespace {

constexpr std::array<std::uint8_t, 8> checkpointMagicBytes { 'V', 'N', 'U', 'Z', 'C', 'P', '0', '1' };
constexpr std::size_t checkpointDigestSize = 20;
constexpr std::size_t trainerIdentityBytes = 14;

// FireRed, Liquid Crystal and Emerald, in game-kind order.
constexpr std::array<RomDigest, 3> checkpointRetailRoms {
    romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"),
    romDigest("7acf9d4c14b570a375402cb4dd2619f910a8a45b"),
    romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"),
};

template <typename Value> Value imageField(const std::uint8_t* image, std::size_t offset)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        // Fields are stored low byte first, so an image reads the same on any host.
        value |= static_cast<std::uint64_t>(image[offset + i]) << (8 * i);
    }
    return static_cast<Value>(value);
}

template <typename Value> void putRecordField(std::uint8_t* record, std::size_t offset, Value value)
{
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        record[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
}

bool allZero(const std::uint8_t* image, std::size_t from, std::size_t to)
{
    return std::all_of(image + from, image + to, [](std::uint8_t byte) { return byte == 0; });
}

bool paddingIsZero(const std::uint8_t* image, std::uint32_t gameKind)
{
    const bool emerald = gameKind == static_cast<std::uint32_t>(RunRulesGame::emerald);
    // These sizes repeat the save block sizes in checkpointAddresses and must change with them, or
    // the tail of a real block would be tested as padding. Emerald's save block 1 is 32 bytes
    // longer than that of the other two.
    const std::size_t saveBlock2Size = emerald ? 3884 : 3876;
    const std::size_t saveBlock1Size = emerald ? 15752 : 15720;
    // The first range is the two bytes after the enemy word at 508. The Liquid Crystal area may
    // hold data only for that game; the others must leave it zero.
    return allZero(image, 510, 512)
        && allZero(image, checkpointSaveBlock2 + saveBlock2Size, checkpointSaveBlock1)
        && allZero(image, checkpointSaveBlock1 + saveBlock1Size, checkpointStorage)
        && (gameKind == static_cast<std::uint32_t>(RunRulesGame::liquidCrystal)
            || allZero(image, checkpointLiquidCrystalArea, checkpointParty))
        && allZero(image, checkpointTrailingZeros, checkpointImageSize);
}

platform::Sha1Digest imageDigestOf(std::span<const std::uint8_t> image)
{
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    // A digest cannot cover itself, so its 20 bytes count as zero, in a copy that leaves the image
    // unchanged. Sealing and validation both come through here, so whatever stood in the field
    // before has no effect.
    std::fill_n(copy.begin() + checkpointImageDigest, checkpointDigestSize, 0);
    return platform::sha1(copy);
}

bool digestAt(const std::uint8_t* image, std::size_t offset, const platform::Sha1Digest& digest)
{
    return std::memcmp(image + offset, digest.data(), digest.size()) == 0;
}

} // namespace

const CheckpointAddresses& checkpointAddresses(RunRulesGame game)
{
    // The values follow the member order of CheckpointAddresses without names. Swapping two
    // addresses would still compile and send reads to the wrong memory.
    static constexpr CheckpointAddresses fireRedAndLiquidCrystal { 0x0202552C, 0x03005008, 15720, 0x02024588,
        0x0300500C, 3876, 0x02036E38, 0x03005040, 0x02031DFC, 0x03005390, 0x03005380, 0x03000EB0, 0x020370B8,
        56, 0x03007428, 0x0203F3AE, 0x34, 0x38, 0x6A0, false, 0x898 };
    static constexpr CheckpointAddresses emerald { 0x02025A00, 0x03005D8C, 15752, 0x02024A54, 0x03005D90,
        3884, 0x02037350, 0x03005DC0, 0x02032318, 0x03006200, 0x030061F0, 0x03000E40, 0x020375D8, 52,
        0x03007858, 0x0203BC86, 0x234, 0x238, 0xA30, true, 0x34 };
    // Any kind other than Emerald gets the first set, so callers have to rule out unknown kinds
    // beforehand.
    return game == RunRulesGame::emerald ? emerald : fireRedAndLiquidCrystal;
}

bool checkpointRomMatches(const RomDigest& romSHA1, std::uint32_t gameKind)
{
    // The kind comes from the image and is used as an index below, so it is limited to 0, 1 and 2
    // first.
    if (gameKind >= checkpointRetailRoms.size()) {
        return false;
    }
    if (checkpointRetailRoms[gameKind] == romSHA1) {
        return true;
    }
    const auto row = runRulesRow(romSHA1);
    // A ROM outside the retail list needs a row in the run rules table, and that row must name the
    // same game kind. A known ROM under the wrong kind is refused.
    return row && static_cast<std::uint32_t>(row->game) == gameKind;
}

bool nuz_checkpoint_valid(const std::uint8_t* image, std::uint64_t length)
{
    // Null and length are tested before any byte is read; every later offset relies on that
    // length.
    if (!image || length != checkpointImageSize
        || std::memcmp(image, checkpointMagicBytes.data(), checkpointMagicBytes.size()) != 0
        || imageField<std::uint32_t>(image, checkpointVersion) != 1
        || imageField<std::uint32_t>(image, checkpointSizeField) != checkpointImageSize) {
        return false;
    }
    const auto gameKind = imageField<std::uint32_t>(image, checkpointGameKind);
    const auto eventKind = imageField<std::uint32_t>(image, checkpointEventKind);
    // Zero is never a valid generation or sequence, so a header left blank fails here even when
    // its magic is right.
    if (gameKind > 2 || eventKind < VESK_NUZLOCKE_WILD_START || eventKind > VESK_NUZLOCKE_CAPTURE_DELIVERED
        || imageField<std::uint64_t>(image, checkpointGeneration) == 0
        || imageField<std::uint64_t>(image, checkpointSequence) == 0 || image[checkpointPartyCount] > 6
        || image[checkpointWipeRaised] > 1 || image[checkpointDelivered] > 1
        || imageField<std::uint32_t>(image, checkpointSaveImageSizeField) != checkpointSaveImageSize
        || !paddingIsZero(image, gameKind)) {
        return false;
    }
    RomDigest rom {};
    std::memcpy(rom.data(), image + checkpointRomSHA1, rom.size());
    if (!checkpointRomMatches(rom, gameKind)) {
        return false;
    }
    // Hashing the whole image needs a copy of it. Running out of memory counts as invalid, which
    // keeps the exception from crossing the C interface.
    try {
        return digestAt(image, checkpointSaveDigest,
                   platform::sha1({ image + checkpointSaveImage, checkpointSaveImageSize }))
            && digestAt(image, checkpointImageDigest, imageDigestOf({ image, checkpointImageSize }));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void nuz_checkpoint_seal(std::span<std::uint8_t, checkpointImageSize> image)
{
    const platform::Sha1Digest save
        = platform::sha1(image.subspan(checkpointSaveImage, checkpointSaveImageSize));
    // The save digest has to be in place before the whole image is hashed, because that hash
    // covers it. In the other order nuz_checkpoint_valid would reject the result.
    std::copy(save.begin(), save.end(), image.begin() + checkpointSaveDigest);
    const platform::Sha1Digest whole = imageDigestOf(image);
    std::copy(whole.begin(), whole.end(), image.begin() + checkpointImageDigest);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_nuzlocke_checkpoint_info(const uint8_t* image, uint64_t length, uint8_t* record)
{
    if (!record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Cleared before validation, so a refused image leaves zeros and no data from an earlier call.
    std::memset(record, 0, checkpointInfoSize);
    if (!nuz_checkpoint_valid(image, length)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    putRecordField<std::uint32_t>(record, 0, 1);
    putRecordField<std::uint32_t>(record, 4, checkpointImageSize);
    putRecordField<std::uint32_t>(record, 8, checkpointSaveImageSize);
    std::memcpy(record + 12, image + checkpointSaveCounter, 4);
    // One copy serves three 64-bit fields, which works only while they stay next to each other in
    // the image; the other combined copies below depend on the same kind of order.
    std::memcpy(record + 16, image + checkpointGeneration, 24); // generation, sequence, battle serial
    std::memcpy(record + 40, image + checkpointEventKind, 4);
    std::memcpy(record + 44, image + checkpointRomSHA1, 52); // ROM SHA-1 and seed
    std::memcpy(record + 96, image + checkpointSaveDigest, 40); // both digests
    std::memcpy(record + 136, image + checkpointRandomState, 8); // random state, Liquid Crystal word
    std::memcpy(record + 144, image + checkpointDeliveredSlot, 2);
    record[146] = image[checkpointWipeRaised] != 0 ? 1 : 0;
    std::memcpy(record + 147, image + checkpointSaveBlock2, 8); // trainer name
    record[155] = image[checkpointSaveBlock2 + 8];
    // Byte 9 of save block 2 is left out, as in the catch event. Bytes 0 to 7 go to 147, byte 8 to
    // 155 and bytes 10 to 13 to 156 to 159, so the Pokémon records follow at 160 and end at 360.
    std::memcpy(record + 156, image + checkpointSaveBlock2 + 10, trainerIdentityBytes - 10);
    std::memcpy(record + 160, image + checkpointCaughtPokemon, 200); // caught and event Pokémon
    return VESK_RESULT_OK;
}

VeskResult vesk_core_nuzlocke_checkpoint_battery(
    const uint8_t* image, uint64_t length, uint8_t* buffer, uint64_t capacity, uint64_t* battery_length)
{
    if (!battery_length) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *battery_length = 0;
    // Validation comes before the size is reported, so a bad image yields length 0.
    if (!nuz_checkpoint_valid(image, length)) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *battery_length = checkpointSaveImageSize;
    // With a valid image, a null or short buffer still gets the needed size through
    // *battery_length, and nothing is written to the buffer.
    if (!buffer || capacity < checkpointSaveImageSize) {
        return VESK_RESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, image + checkpointSaveImage, checkpointSaveImageSize);
    return VESK_RESULT_OK;
}

} // extern "C"
