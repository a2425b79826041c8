/*
 * Reads species and identity keys out of hack cartridge records, converts records between the
 * plain and the 58-byte compressed form, and locates box slots in memory. The hooks and the
 * quarantine share these functions, so both see the same key for a record and the same address for
 * a slot. Compressing loses some bytes, and decompressing leaves those zero and computes a new
 * checksum.
 */
#include "VeskCore/patches/HackRecords.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"

#include <algorithm>

namespace veskcore {

namespace {

// A plain record's substructures in their fixed order.
constexpr std::size_t plainGrowth = 32;
constexpr std::size_t plainAttacks = 44;
constexpr std::size_t plainEffort = 56;
constexpr std::size_t plainMiscellaneous = 68;
constexpr std::size_t plainChecksum = 28;
// Where the compressed record keeps them.
constexpr std::size_t compressedHeader = 28;
constexpr std::size_t compressedGrowth = 28;
constexpr std::size_t compressedGrowthBytes = 11;
constexpr std::size_t compressedMoves = 39;
constexpr std::size_t compressedEffort = 44;
constexpr std::size_t compressedEffortBytes = 6;
constexpr std::size_t compressedMiscellaneous = 50;
constexpr std::size_t compressedMiscellaneousBytes = 8;
// Four moves of 10 bits fill exactly the five bytes from 39 to 43. A move number above 1023 loses
// its upper bits.
constexpr std::uint32_t moveBits = 10;

} // namespace

std::optional<std::uint16_t> nzr_species(
    const HackProfile& profile, std::span<const std::uint8_t, boxedRecordSize> record)
{
    std::optional<std::uint16_t> species;
    // Any other layout is plain, and there bit 1 of the flags must be set and bit 0 clear. Bit 1
    // is also what the quarantine takes as the sign of an occupied box slot.
    if (profile.recordLayout == 0) {
        species = nuz_encrypted_species(record);
    } else if ((record[pokemonFlagsOffset] & 0x03) == 0x02) {
        species = static_cast<std::uint16_t>(record[plainGrowth] | record[plainGrowth + 1] << 8);
    }
    // With a speciesCount of 1376, species 1375 passes and 1376 does not.
    if (!species || *species == 0 || *species >= profile.speciesCount) {
        return std::nullopt;
    }
    return species;
}

std::optional<IdentityKey> nzr_key(
    const HackProfile& profile, std::span<const std::uint8_t, boxedRecordSize> record)
{
    const std::optional<std::uint16_t> species = nzr_species(profile, record);
    if (!species) {
        return std::nullopt;
    }
    return identityKeyOf(record, *species == profile.shedinja);
}

CompressedRecord nzr_compress_cfru(std::span<const std::uint8_t, boxedRecordSize> record)
{
    CompressedRecord compressed {};
    std::copy_n(record.begin(), compressedHeader, compressed.begin());
    std::copy_n(record.begin() + plainGrowth, compressedGrowthBytes, compressed.begin() + compressedGrowth);
    std::uint64_t moves = 0;
    for (std::uint32_t move = 0; move < 4; ++move) {
        const std::size_t at = plainAttacks + 2 * move;
        const std::uint64_t value = (record[at] | record[at + 1] << 8) & ((1U << moveBits) - 1);
        // Move 0 takes the lowest bits. Moves 1, 2, 3 and 4 give 0x100300801, stored as 01 08 30
        // 00 01; the fourth move reaches bit 39, which is why the sum is 64 bits wide.
        moves |= value << (moveBits * move);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        compressed[compressedMoves + i] = static_cast<std::uint8_t>(moves >> (8 * i));
    }
    std::copy_n(record.begin() + plainEffort, compressedEffortBytes, compressed.begin() + compressedEffort);
    std::copy_n(record.begin() + plainMiscellaneous, compressedMiscellaneousBytes,
        compressed.begin() + compressedMiscellaneous);
    return compressed;
}

BoxedRecord nzr_decompress_cfru(std::span<const std::uint8_t, compressedRecordSize> compressed)
{
    BoxedRecord record {};
    std::copy_n(compressed.begin(), compressedHeader, record.begin());
    record[plainChecksum] = 0;
    record[plainChecksum + 1] = 0;
    std::copy_n(compressed.begin() + compressedGrowth, compressedGrowthBytes, record.begin() + plainGrowth);
    std::uint64_t moves = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        moves |= static_cast<std::uint64_t>(compressed[compressedMoves + i]) << (8 * i);
    }
    for (std::uint32_t move = 0; move < 4; ++move) {
        const auto value = static_cast<std::uint16_t>(moves >> (moveBits * move) & ((1U << moveBits) - 1));
        record[plainAttacks + 2 * move] = static_cast<std::uint8_t>(value);
        record[plainAttacks + 2 * move + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::copy_n(compressed.begin() + compressedEffort, compressedEffortBytes, record.begin() + plainEffort);
    std::copy_n(compressed.begin() + compressedMiscellaneous, compressedMiscellaneousBytes,
        record.begin() + plainMiscellaneous);
    // The checksum adds the 16-bit words from offset 32 to the end and wraps at 65536. It has to
    // come after all the copies, since it covers the bytes they fill.
    std::uint16_t sum = 0;
    for (std::size_t i = plainGrowth; i < boxedRecordSize; i += 2) {
        sum = static_cast<std::uint16_t>(sum + (record[i] | record[i + 1] << 8));
    }
    record[plainChecksum] = static_cast<std::uint8_t>(sum);
    record[plainChecksum + 1] = static_cast<std::uint8_t>(sum >> 8);
    return record;
}

// Slots are numbered through all boxes. In the compressed form, the third slot of the second box
// uses the pointer at table + 4 and lies 2 * 58 = 116 bytes into that box; otherwise the slots
// follow one another from 4 bytes past the storage pointer.
std::optional<BoxSlot> nzr_box_slot(VeskCore& handle, const HackProfile& profile, std::uint32_t slot)
{
    if (slot >= profile.boxes * boxSlotsPerBox) {
        return std::nullopt;
    }
    BoxSlot place;
    if (profile.compressedBoxTable != 0) {
        const auto box = static_cast<std::uint32_t>(handle.core->rawRead32(
            handle.core, profile.compressedBoxTable + 4 * (slot / boxSlotsPerBox), -1));
        place = { box + (slot % boxSlotsPerBox) * profile.boxedRecordSize, profile.boxedRecordSize };
    } else {
        const std::optional<std::uint32_t> storage
            = runrules::readGame<std::uint32_t>(handle, profile.storagePointer);
        if (!storage) {
            return std::nullopt;
        }
        place = { *storage + 4 + static_cast<std::uint32_t>(boxedRecordSize) * slot,
            static_cast<std::uint32_t>(boxedRecordSize) };
    }
    // The base address comes from game memory or a table and may be nonsense, so the whole slot
    // has to lie in EWRAM before a caller reads or writes there.
    if (!runrules::inEwram(place.address, place.size)) {
        return std::nullopt;
    }
    return place;
}

} // namespace veskcore
