#pragma once

#include <array>
#include <cstdint>

// Where Inclement Emerald keeps what the in-game save tracker reads: bus addresses of its RAM and the
// Thumb addresses (odd) of its save dialog's functions.
namespace prylruntime::InclementEmeraldSaveSymbols {

inline constexpr std::uint32_t tasks = 0x03004BE0;
inline constexpr std::uint32_t scriptTask = 0x080B9BD5;
inline constexpr std::uint32_t inputTask = 0x080B9639;
inline constexpr std::uint32_t menuCallback = 0x03004BD4;
inline constexpr std::uint32_t running = 0x080B9A49;
inline constexpr std::uint32_t step = 0x02038524;
inline constexpr std::uint32_t counter = 0x03004FF0;
inline constexpr std::uint32_t savingMessage = 0x080B9E39;
inline constexpr std::uint32_t doSave = 0x080B9E51;
inline constexpr std::uint32_t attemptStatus = 0x03005084;
inline constexpr std::uint32_t damage = 0x03004FEC;
inline constexpr std::uint32_t block2Pointer = 0x03004B70;
inline constexpr std::uint32_t block2Base = 0x020259D0;
inline constexpr std::array<std::uint32_t, 8> prompts { 0x080B9CA5, 0x080B9CF1, 0x080B9D0D, 0x080B9D81,
    0x080B9DB9, 0x080B9DD5, 0x080B9DF1, 0x080B9E39 };
inline constexpr std::array<std::uint32_t, 2> successes { 0x080B9EB5, 0x080B9EDD };

} // namespace prylruntime::InclementEmeraldSaveSymbols
