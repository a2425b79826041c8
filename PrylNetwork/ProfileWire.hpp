#pragma once

#include <string_view>

namespace prylnetwork {

// The text checks applied to everything that crosses the profile service's wire. They look at UTF-8
// bytes, not characters. Pure; any thread.
struct ProfileWire {
    // 1 to 64 bytes, each an ASCII letter, a digit, ".", "_" or "-".
    static bool identifier(std::string_view text);
    // 3 to 24 bytes, an identifier, not starting with "." or "-".
    static bool name(std::string_view text);
    // At most 254 bytes of 0x21 to 0x7E, exactly one "@", a non-empty local part, a "." in the domain.
    static bool email(std::string_view text);
};

} // namespace prylnetwork
