#pragma once

// Pokémon records under a hack profile: their species and key in its record layout, Radical Red's
// compressed box records, and where a box slot lies.

#include "VeskCore/patches/HackProfiles.hpp"
#include "VeskCore/patches/PokemonIdentity.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct VeskCore;

namespace veskcore {

constexpr std::size_t compressedRecordSize = 58;
constexpr std::uint32_t boxSlotsPerBox = 30;

using BoxedRecord = std::array<std::uint8_t, boxedRecordSize>;
using CompressedRecord = std::array<std::uint8_t, compressedRecordSize>;

std::optional<std::uint16_t> nzr_species(
    const HackProfile& profile, std::span<const std::uint8_t, boxedRecordSize> record);
std::optional<IdentityKey> nzr_key(
    const HackProfile& profile, std::span<const std::uint8_t, boxedRecordSize> record);

// Radical Red's 58-byte box record of a plain record, and the plain record back (with the bytes the
// compressed form drops at 0 and its checksum taken again).
CompressedRecord nzr_compress_cfru(std::span<const std::uint8_t, boxedRecordSize> record);
BoxedRecord nzr_decompress_cfru(std::span<const std::uint8_t, compressedRecordSize> compressed);

struct BoxSlot {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};
// Box slot n (below boxes × 30), which must lie in EWRAM with its size.
std::optional<BoxSlot> nzr_box_slot(VeskCore& handle, const HackProfile& profile, std::uint32_t slot);

} // namespace veskcore
