/*
 * Decodes lower-case hex of a fixed length, checking the whole text before joining digit pairs
 * into bytes.
 */
#include "PrylServices/HexText.hpp"

#include "Platform/LowercaseHex.hpp"

#include <algorithm>

namespace prylservices {

namespace {

int nibble(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    // Upper-case digits end up here too.
    return -1;
}

} // namespace

std::optional<std::vector<std::uint8_t>> lowercaseHexBytes(std::string_view text, std::size_t count)
{
    if (!platform::isLowercaseHex(text, count * 2))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    // The first digit of a pair is the high half: "1f" gives 1 << 4 | 15, which is 31.
    for (std::size_t index = 0; index < text.size(); index += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibble(text[index]) << 4 | nibble(text[index + 1])));
    return bytes;
}

} // namespace prylservices
