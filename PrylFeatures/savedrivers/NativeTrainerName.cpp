/*
 * Converts between usernames and the bytes the game stores for a trainer name, keeping a readable
 * and an encoded form of the same text. One constructor encodes a username, the other decodes a
 * save's name field, and both throw through refuseName on input they cannot represent. The two
 * character functions are inverses of each other, so a name read back from its own encoded bytes
 * compares equal.
 */
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::size_t shortestUsername = 3;
constexpr std::size_t longestUsername = 24;
constexpr std::size_t longestName = 7;

[[noreturn]] void refuseName()
{
    throw NativeTrainerNameError(NativeTrainerNameError::Case::unsupportedUsername);
}

} // namespace

const char* NativeTrainerNameErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::unsupportedUsername:
        return "The name cannot be written in the game: use 3 to 24 ASCII letters, digits, '-', '.' or '_', "
               "not starting with '-' or '.'.";
    }
    return "The name cannot be written in the game.";
}

std::optional<std::uint8_t> NativeTrainerName::encodeCharacter(char character)
{
    // The ranges do not overlap: 'A' (65) becomes 0xBB, 'Z' becomes 0xD4 and 'a' (97) follows at
    // 0xD5, while '0' (48) becomes 0xA1.
    if (character >= 'A' && character <= 'Z')
        return static_cast<std::uint8_t>(character + 122);
    if (character >= 'a' && character <= 'z')
        return static_cast<std::uint8_t>(character + 116);
    if (character >= '0' && character <= '9')
        return static_cast<std::uint8_t>(character + 113);
    if (character == '.')
        return 0xAD;
    if (character == '-')
        return 0xAE;
    return std::nullopt;
}

std::optional<char> NativeTrainerName::decodeCharacter(std::uint8_t byte)
{
    if (byte >= 0xBB && byte <= 0xD4)
        return static_cast<char>(byte - 122);
    if (byte >= 0xD5 && byte <= 0xEE)
        return static_cast<char>(byte - 116);
    if (byte >= 0xA1 && byte <= 0xAA)
        return static_cast<char>(byte - 113);
    if (byte == 0xAD)
        return '.';
    if (byte == 0xAE)
        return '-';
    return std::nullopt;
}

NativeTrainerName::NativeTrainerName(std::string_view username)
{
    if (username.size() < shortestUsername || username.size() > longestUsername)
        refuseName();
    const bool allowed = std::all_of(
        username.begin(), username.end(), [](char c) { return c == '_' || encodeCharacter(c).has_value(); });
    if (!allowed || username.front() == '-' || username.front() == '.')
        refuseName();
    // The whole username is checked before it is cut: "red_player" becomes "red_pla", then
    // "red-pla". Long usernames with the same first seven characters give the same name.
    m_display = std::string(username.substr(0, longestName));
    // Must run before encoding: '_' passes the check above but has no game byte, so the
    // dereference below would have no value to read.
    std::replace(m_display.begin(), m_display.end(), '_', '-');
    for (const char character : m_display)
        m_encoded.push_back(*encodeCharacter(character));
    m_encoded.push_back(terminator);
}

NativeTrainerName::NativeTrainerName(const std::vector<std::uint8_t>& field)
{
    if (field.size() != fieldBytes)
        refuseName();
    const auto end = std::find(field.begin(), field.end(), terminator);
    if (end == field.end() || end == field.begin())
        refuseName();
    for (auto byte = field.begin(); byte != end; ++byte) {
        const auto character = decodeCharacter(*byte);
        if (!character)
            refuseName();
        m_display.push_back(*character);
    }
    // Bytes after the first terminator are dropped, so leftover padding in the field does not
    // affect equality or the hash.
    m_encoded.assign(field.begin(), end + 1);
}

} // namespace prylfeatures
