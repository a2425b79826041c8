#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade {

// The character set of the names inside Gen-3 records, and the encoding of a species name into it.
struct SpeciesNameEncoding {
    SpeciesNameEncoding() = delete;

    // Byte to text (UTF-8) for the 248 bytes that have a character: the game text reader's table.
    static const std::map<std::uint8_t, std::string>& charmap();
    // Character (one user-perceived character in composed form, UTF-8) to byte, as encoding uses it:
    // single-character rows only, without 0x34, 0x53 to 0x59 and 0xFF, the smallest byte winning.
    static const std::map<std::string, std::uint8_t>& reverse();

    // The bytes of `text` (UTF-8), one per character; none when any character has no byte. Characters
    // compare under canonical equivalence. Adds no terminator and applies no length limit.
    static std::optional<std::vector<std::uint8_t>> encode(std::string_view text);
};

} // namespace pryltrade
