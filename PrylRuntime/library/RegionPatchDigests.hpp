#pragma once

#include <string_view>

// The SHA-256 of each patch file that ships with the app, in one place. The patch files are supplied
// with a release build; an entry whose file is not installed, or whose file does not hash to its value
// here, cannot be verified, and preparing its game fails with the entry's patch text.
namespace prylruntime::regionpatchdigests {

inline constexpr std::string_view unpublished
    = "0000000000000000000000000000000000000000000000000000000000000000";

inline constexpr std::string_view liquidCrystal = unpublished;
inline constexpr std::string_view radicalRed = unpublished;
inline constexpr std::string_view crystalAdvanceRedux = unpublished;
inline constexpr std::string_view inclementEmerald = unpublished;

} // namespace prylruntime::regionpatchdigests
