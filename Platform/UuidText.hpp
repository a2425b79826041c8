#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t uuidTextLength = 36;

// The spelling of the UUIDs this app puts into file names: 36 characters, upper-case hexadecimal digits
// with hyphens after the 8th, 12th, 16th and 20th. Names of any other spelling are not ours.
inline bool isUppercaseUuid(std::string_view text)
{
    if (text.size() != uuidTextLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace platform
