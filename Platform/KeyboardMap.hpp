#pragma once

#include <cstdint>

namespace platform {

// The handheld's keys as bits of its key register (A, B, Select, Start, Right, Left, Up, Down, R, L).
namespace HandheldKey {
inline constexpr std::uint16_t a = 1u << 0;
inline constexpr std::uint16_t b = 1u << 1;
inline constexpr std::uint16_t select = 1u << 2;
inline constexpr std::uint16_t start = 1u << 3;
inline constexpr std::uint16_t right = 1u << 4;
inline constexpr std::uint16_t left = 1u << 5;
inline constexpr std::uint16_t up = 1u << 6;
inline constexpr std::uint16_t down = 1u << 7;
inline constexpr std::uint16_t r = 1u << 8;
inline constexpr std::uint16_t l = 1u << 9;
} // namespace HandheldKey

// The keyboard map of desktop emulators: arrows, X for A, Z for B, S for R, A for L, Enter for Start and
// Backspace for Select. `qtKey` is a Qt::Key value; other keys give 0.
std::uint16_t handheldKeyForKeyboard(int qtKey);

} // namespace platform
