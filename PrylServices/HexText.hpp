#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Lower-case hexadecimal as the service writes identities and digests: "0" to "9" and "a" to "f" only.
namespace prylservices {

// Exactly `count` bytes written as 2 × `count` lower-case digits, the high half first; anything else gives
// nothing.
std::optional<std::vector<std::uint8_t>> lowercaseHexBytes(std::string_view text, std::size_t count);

} // namespace prylservices
