#pragma once

#include <cstddef>
#include <string_view>

// The presence client's checks of identifiers and human-readable texts.
namespace prylpresence {

// 1 to 64 bytes, each an ASCII letter, digit, "-", "." or "_".
bool validID(std::string_view text);

// At most `maximum` user-perceived characters and no control or format characters (Cc, Cf). The empty text
// passes.
bool validText(std::string_view text, std::size_t maximum);

// Exactly 40 characters "0"-"9" and "a"-"f": a cartridge's SHA-1 as the service writes it.
bool validROM(std::string_view text);

} // namespace prylpresence
