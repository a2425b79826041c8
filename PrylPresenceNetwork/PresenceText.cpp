/*
 * Tests identifiers byte by byte but human-readable text by Unicode scalars and characters, so
 * their length limits count different things.
 */
#include "PrylPresenceNetwork/PresenceText.hpp"

#include "PrylServices/HexText.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>

namespace prylpresence {

namespace unicodetext = prylservices::unicodetext;

bool validID(std::string_view text)
{
    if (text.empty() || text.size() > 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](char byte) {
        return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_';
    });
}

bool validText(std::string_view text, std::size_t maximum)
{
    auto scalars = unicodetext::scalars(text);
    if (!scalars || std::any_of(scalars->begin(), scalars->end(), unicodetext::isControlOrFormat))
        return false;
    // Counts characters and not bytes, so an accented letter stored in two bytes uses up one of
    // `maximum`.
    auto count = unicodetext::characterCount(text);
    return count && *count <= maximum;
}

bool validROM(std::string_view text)
{
    // Twenty bytes are written as 40 digits.
    return prylservices::lowercaseHexBytes(text, 20).has_value();
}

} // namespace prylpresence
