/*
 * Converts bytes to Base64 text and back in groups of three bytes and four characters. Encoding
 * fills a string already sized and padded. Decoding looks each character up in a table built at
 * compile time from the same alphabet, and gives up at the first character that has no value
 * there.
 */
#include "PrylCore/Base64.hpp"

#include <algorithm>
#include <array>

namespace prylcore {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int notInAlphabet = -1;

constexpr std::array<int, 256> decodingTable()
{
    std::array<int, 256> table {};
    // Zero is the value of 'A', so unused entries need a negative mark of their own.
    table.fill(notInAlphabet);
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        table[static_cast<unsigned char>(alphabet[index])] = static_cast<int>(index);
    return table;
}

} // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes)
{
    // Rounds up to whole groups, so 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Places the loop
    // leaves unwritten keep their '=' as padding.
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += 3, written += 4) {
        const std::size_t available = std::min<std::size_t>(3, bytes.size() - offset);
        std::uint32_t group = std::uint32_t { bytes[offset] } << 16;
        if (available > 1)
            group |= std::uint32_t { bytes[offset + 1] } << 8;
        if (available > 2)
            group |= bytes[offset + 2];
        // One byte needs two digits, two need three and three need four, hence the inclusive
        // bound.
        for (std::size_t digit = 0; digit <= available; ++digit)
            text[written + digit] = alphabet[(group >> (18 - 6 * digit)) & 0x3F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text)
{
    static constexpr std::array<int, 256> table = decodingTable();
    // Also keeps the size below from wrapping: a lone "=" would give 0 - 1. Empty text passes and
    // decodes to an empty vector.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Stops at two; a third '=' counts as a character and is refused by the table.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // Written in place: the decoders of whole saves run this over hundreds of kilobytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
    const auto value = [&](std::size_t index) { return table[static_cast<unsigned char>(text[index])]; };
    // Whole groups four characters at a time, one test for all four: a character outside the alphabet
    // makes their union negative.
    const std::size_t whole = (text.size() - padding) / 4 * 4;
    std::size_t written = 0;
    for (std::size_t index = 0; index < whole; index += 4) {
        const int first = value(index), second = value(index + 1), third = value(index + 2),
                  fourth = value(index + 3);
        if ((first | second | third | fourth) < 0)
            return std::nullopt;
        const auto group = static_cast<std::uint32_t>(first << 18 | second << 12 | third << 6 | fourth);
        bytes[written++] = std::uint8_t(group >> 16);
        bytes[written++] = std::uint8_t(group >> 8);
        bytes[written++] = std::uint8_t(group);
    }
    std::uint32_t group = 0;
    for (std::size_t index = whole; index < text.size() - padding; ++index) {
        if (value(index) == notInAlphabet)
            return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value(index));
    }
    // The last, padded group carries one or two bytes in its leading bits.
    if (padding == 2) {
        // Two characters hold 12 bits, the byte in the upper 8: "TQ==" gives 19 << 6 | 16 = 1232,
        // and 1232 >> 4 = 77, 'M'.
        bytes[written] = std::uint8_t(group >> 4);
    } else if (padding == 1) {
        // Three characters hold 18 bits: two bytes, then two bits that are not used.
        bytes[written++] = std::uint8_t(group >> 10);
        bytes[written] = std::uint8_t(group >> 2);
    }
    return bytes;
}

} // namespace prylcore
