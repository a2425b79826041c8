#pragma once

#include <cstdint>

// The RAM that the geography policies read: Liquid Crystal and Redux keep it where FireRed does.
namespace veskcore {

inline constexpr std::uint32_t saveBlock1Highest = 0x0203C298;
inline constexpr std::uint32_t scriptContext = 0x03000EB0;
inline constexpr std::uint32_t selectedObjectEvent = 0x03005074;
inline constexpr std::uint32_t lastTalked = 0x020370D2;

} // namespace veskcore
