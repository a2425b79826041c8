#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// User-perceived characters (extended grapheme clusters) of UTF-8 text, as the speech rules count and
// cut them. Invalid UTF-8 is read with replacement characters.
namespace prylspeech::textcharacters {

std::vector<std::string> split(std::string_view utf8);
std::size_t count(std::string_view utf8);

// A character whose base scalar has the Unicode letter or number property.
bool isLetterOrDigit(std::string_view character);
bool hasLetterOrDigit(const std::vector<std::string>& characters);
// White space including line breaks.
bool isWhitespaceOrNewline(std::string_view character);
// White space other than line breaks: space separators and the tab.
bool isWhitespace(std::string_view character);

// The text lower-cased and reduced to its letters and digits.
std::string lettersAndDigitsLowercased(std::string_view utf8);

} // namespace prylspeech::textcharacters
