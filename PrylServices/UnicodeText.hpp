#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Unicode facts about UTF-8 text that the wire checks need: scalars, user-perceived characters and
// general categories. Text that is not valid UTF-8 has no scalars, and every check refuses it.
namespace prylservices::unicodetext {

std::optional<std::u32string> scalars(std::string_view utf8);

// Extended grapheme clusters, as a person counts characters.
std::optional<std::size_t> characterCount(std::string_view utf8);

// The first `count` extended grapheme clusters; text that is not valid UTF-8 gives nothing.
std::optional<std::string> firstCharacters(std::string_view utf8, std::size_t count);

// General categories Cc (control) and Cf (format).
bool isControlOrFormat(char32_t scalar);

// Cc, Cf, Cs, Zl and Zp: what may never stand in a chat or message text.
bool isForbiddenInMessage(char32_t scalar);

// White space and line breaks, trimmed from both ends of a text before asking whether it is blank.
bool isWhitespaceOrNewline(char32_t scalar);

// True when the text is empty once white space and line breaks are trimmed from both ends.
bool isBlank(const std::u32string& scalars);

} // namespace prylservices::unicodetext
