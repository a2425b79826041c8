#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform {

// Identities held as text (ROM SHA-1, SHA-256 digests) are compared byte for byte, so only their one
// lowercase spelling is accepted.
inline bool isLowercaseHex(std::string_view text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

inline constexpr std::size_t sha1HexLength = 40;
inline constexpr std::size_t sha256HexLength = 64;

} // namespace platform
