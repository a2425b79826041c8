#pragma once

#include <string>
#include <string_view>

// The rules for game titles, counted in user-perceived characters.
namespace prylruntime::librarytitle {

inline constexpr int maximumCharacters = 80;
inline constexpr std::size_t maximumBytes = 1'024;

// Not empty, at most 80 characters and 1,024 UTF-8 bytes, not padded with white space or line breaks,
// and free of control (Cc) and format (Cf) characters.
bool isTitle(std::string_view text);
// Trims Unicode white space (category Z) and the line breaks U+000A to U+000D and U+0085.
std::string trimmed(std::string_view text);
// The title a file name gives: control and format characters become blanks, the result is trimmed,
// cut to 80 characters and to 1,024 bytes, trimmed again; "Untitled" when nothing is left.
std::string importedTitle(std::string_view name);
// Orders titles by Unicode scalars after canonical composition; -1, 0 or 1.
int compareTitles(std::string_view a, std::string_view b);

} // namespace prylruntime::librarytitle
