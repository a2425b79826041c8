#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace prylfeatures {

// How many bytes the game text byte at `position` takes with its arguments: 1 for a character, more for
// the control codes 0xF7 to 0xF9, 0xFC and 0xFD; 0 for a 0xFC that is the last byte, which ends the text.
// The decoder and the ROM text scan step through text by this one rule.
std::size_t controlCodeLength(std::span<const std::uint8_t> bytes, std::size_t position);

// Entry sizes of the ROM name tables.
inline constexpr std::int64_t moveNameLength = 13;
inline constexpr std::int64_t speciesNameLength = 11;
inline constexpr std::int64_t typeNameLength = 7;

// The little-endian 32-bit word that starts `bytes`, which holds at least 4.
inline std::uint32_t littleEndianWord(std::span<const std::uint8_t> bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

} // namespace prylfeatures
