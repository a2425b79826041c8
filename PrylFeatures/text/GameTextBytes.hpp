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

// Offsets and sizes of the game's records that several readers share.
inline constexpr std::uint32_t mainCallbackOffset = 4;
inline constexpr std::int64_t playerNameLength = 8;
inline constexpr std::uint32_t partyRecordSize = 100;
inline constexpr std::size_t monNicknameOffset = 8;
inline constexpr std::size_t monNicknameLength = 10;
inline constexpr std::int64_t itemRecordSize = 44;
inline constexpr int lastType = 17;

// The little-endian 16-bit value that starts `bytes`, which holds at least 2.
inline std::uint16_t littleEndianHalf(std::span<const std::uint8_t> bytes)
{
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// The little-endian 32-bit word that starts `bytes`, which holds at least 4.
inline std::uint32_t littleEndianWord(std::span<const std::uint8_t> bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

} // namespace prylfeatures
