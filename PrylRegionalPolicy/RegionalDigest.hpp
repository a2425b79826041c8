#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylregionalpolicy {

// The digests and canonical bytes every regional document is checked by.
struct RegionalDigest {
    // SHA-256 as 64 lowercase hexadecimal digits.
    static std::string sha256(std::span<const std::uint8_t> bytes);
    // The canonical JSON bytes of a value (keys sorted, no whitespace, "/" unescaped). Throws only the JSON
    // writer's own error, which callers pass on.
    static std::vector<std::uint8_t> canonical(const nlohmann::json& value);
    // The bytes that lowercase hexadecimal of even length spells; anything else is invalidManifest.
    static std::vector<std::uint8_t> bytes(std::string_view text);
};

} // namespace prylregionalpolicy
