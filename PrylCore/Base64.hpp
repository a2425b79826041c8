#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylcore {

// Standard alphabet with padding.
std::string base64Encoded(std::span<const std::uint8_t> bytes);
// Nothing unless the text is whole groups of four alphabet characters, padded only at its end.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

} // namespace prylcore
