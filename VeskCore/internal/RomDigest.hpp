/*
 * Turns a SHA-1 literal into bytes during compilation. A throw that is reached there stops the
 * build, so a wrong length or character never gets into the program.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace veskcore {

using RomDigest = std::array<std::uint8_t, 20>;

// A SHA-1 written as 40 lowercase hexadecimal characters, turned into bytes at compile time.
consteval RomDigest romDigest(std::string_view hex)
{
    if (hex.size() != 40) {
        throw "a SHA-1 has 40 hexadecimal characters";
    }
    auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') {
            return static_cast<std::uint8_t>(c - '0');
        }
        if (c >= 'a' && c <= 'f') {
            return static_cast<std::uint8_t>(c - 'a' + 10);
        }
        throw "not a lowercase hexadecimal digit";
    };
    RomDigest digest {};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The first character of a pair is the high half: "a9" gives 10 * 16 + 9 = 169.
        digest[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    }
    return digest;
}

} // namespace veskcore
