#pragma once

#include "Platform/LowercaseHex.hpp"

#include <cstddef>
#include <string_view>

// The two text rules that every service codec applies.
namespace pryltrade::ServiceTradeCodec {

// 1 to 64 bytes, each an ASCII letter, digit, ".", "_" or "-": the form of account and player ids.
bool identifier(std::string_view text);

// Exactly `count` bytes, each 0-9 or a-f: operation, request and trade ids and digests.
inline bool hex(std::string_view text, std::size_t count)
{
    return platform::isLowercaseHex(text, count);
}

} // namespace pryltrade::ServiceTradeCodec
