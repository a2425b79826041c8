/*
 * Lays out a name tag as lit pixels from a small built-in font. Text is decoded from UTF-8, turned
 * into capitals, cut to the character limit and drawn glyph by glyph, after an optional framed
 * badge. Measuring and drawing share the same character limit rules and badge gap, so both must
 * change together. Coordinates start at the tag's top-left, with y growing downwards.
 */
#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace prylworld::PrylNameTag {
namespace {

// Characters are counted whatever the limit passed.
constexpr std::int64_t hardLimit = 32;
// The font has no glyph for it, so a malformed byte shows as a blank of one character's width.
constexpr char32_t replacement = 0xFFFD;
// Blank columns between the badge and the text.
constexpr int badgeGap = 2;

using Glyph = std::array<std::uint8_t, glyphHeight>;

// Rows top first; 4 is the left pixel, 2 the middle, 1 the right.
const std::map<char32_t, Glyph>& glyphs()
{
    // Built once, on the first call. Each number is one row: A is 2, 5, 7, 5, 5, so its top row
    // lights the middle pixel, the second both sides and the third all three.
    static const std::map<char32_t, Glyph> font {
        { U'\u20BD', { 6, 5, 6, 7, 4 } },
        { U':', { 0, 2, 0, 2, 0 } },
        { U',', { 0, 0, 0, 2, 4 } },
        { U'A', { 2, 5, 7, 5, 5 } },
        { U'B', { 6, 5, 6, 5, 6 } },
        { U'C', { 3, 4, 4, 4, 3 } },
        { U'D', { 6, 5, 5, 5, 6 } },
        { U'E', { 7, 4, 6, 4, 7 } },
        { U'F', { 7, 4, 6, 4, 4 } },
        { U'G', { 3, 4, 5, 5, 3 } },
        { U'H', { 5, 5, 7, 5, 5 } },
        { U'I', { 7, 2, 2, 2, 7 } },
        { U'J', { 1, 1, 1, 5, 2 } },
        { U'K', { 5, 5, 6, 5, 5 } },
        { U'L', { 4, 4, 4, 4, 7 } },
        { U'M', { 5, 7, 7, 5, 5 } },
        { U'N', { 5, 7, 7, 7, 5 } },
        { U'O', { 2, 5, 5, 5, 2 } },
        { U'P', { 6, 5, 6, 4, 4 } },
        { U'Q', { 2, 5, 5, 7, 3 } },
        { U'R', { 6, 5, 6, 5, 5 } },
        { U'S', { 3, 4, 2, 1, 6 } },
        { U'T', { 7, 2, 2, 2, 2 } },
        { U'U', { 5, 5, 5, 5, 3 } },
        { U'V', { 5, 5, 5, 5, 2 } },
        { U'W', { 5, 5, 7, 7, 5 } },
        { U'X', { 5, 5, 2, 5, 5 } },
        { U'Y', { 5, 5, 2, 2, 2 } },
        { U'Z', { 7, 1, 2, 4, 7 } },
        { U'0', { 7, 5, 5, 5, 7 } },
        { U'1', { 2, 6, 2, 2, 7 } },
        { U'2', { 6, 1, 2, 4, 7 } },
        { U'3', { 6, 1, 2, 1, 6 } },
        { U'4', { 5, 5, 7, 1, 1 } },
        { U'5', { 7, 4, 6, 1, 6 } },
        { U'6', { 3, 4, 6, 5, 2 } },
        { U'7', { 7, 1, 2, 2, 2 } },
        { U'8', { 2, 5, 2, 5, 2 } },
        { U'9', { 2, 5, 3, 1, 6 } },
        { U'.', { 0, 0, 0, 0, 2 } },
        { U'-', { 0, 0, 7, 0, 0 } },
        { U'_', { 0, 0, 0, 0, 7 } },
        { U'\'', { 2, 2, 0, 0, 0 } },
        { U' ', { 0, 0, 0, 0, 0 } },
    };
    return font;
}

// Code points of UTF-8 text; every byte that does not start a well-formed sequence is one U+FFFD.
std::u32string decoded(std::string_view text)
{
    std::u32string result;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[index]);
        // The high bits of the first byte give the length. Continuation bytes and bytes from 0xF8
        // up get 0 and are malformed as a first byte.
        const int length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6       ? 2
            : (lead >> 4) == 0xE       ? 3
            : (lead >> 3) == 0x1E      ? 4
                                       : 0;
        // Removes the length bits and keeps the payload. The bytes C3 9F start with 3, and the
        // loop below adds 1F to make U+00DF.
        char32_t value = length == 1 ? lead
            : length == 2            ? lead & 0x1F
            : length == 3            ? lead & 0x0F
                                     : lead & 0x07;
        // Checked before the loop reads on, so a sequence cut off at the end of the text is never
        // read past it.
        bool wellFormed = length > 0 && index + static_cast<std::size_t>(length) <= text.size();
        for (int next = 1; wellFormed && next < length; ++next) {
            const auto byte = static_cast<std::uint8_t>(text[index + static_cast<std::size_t>(next)]);
            wellFormed = (byte & 0xC0) == 0x80;
            value = value << 6 | (byte & 0x3F);
        }
        // The smallest value each length may encode, which rejects overlong forms: C0 80 decodes
        // to 0, below 0x80. Surrogates and values above 0x10FFFF are rejected as well.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        wellFormed
            = wellFormed && value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        result.push_back(wellFormed ? value : replacement);
        // A malformed sequence advances by one byte only, so decoding can pick up again at the
        // next valid start. A lone E2 82 gives two replacements.
        index += wellFormed ? static_cast<std::size_t>(length) : 1;
    }
    return result;
}

// The font has capitals only; the small letters whose capitals it holds are drawn with them, including
// the few that become more than one capital.
std::u32string upperCased(const std::u32string& text)
{
    static const std::map<char32_t, std::u32string> expansions { { U'\u00DF', U"SS" }, { U'\u0131', U"I" },
        { U'\u017F', U"S" }, { U'\uFB00', U"FF" }, { U'\uFB01', U"FI" }, { U'\uFB02', U"FL" },
        { U'\uFB03', U"FFI" }, { U'\uFB04', U"FFL" }, { U'\uFB05', U"ST" }, { U'\uFB06', U"ST" } };
    std::u32string result;
    // The result can be longer than the input: six characters of "Straße" become the seven of
    // "STRASSE". Other letters pass through unchanged and stay blank if the font lacks them.
    for (const char32_t character : text) {
        if (character >= U'a' && character <= U'z')
            result.push_back(character - U'a' + U'A');
        else if (const auto expansion = expansions.find(character); expansion != expansions.end())
            result += expansion->second;
        else
            result.push_back(character);
    }
    return result;
}

// A negative limit counts as zero. Forty characters with a limit of 50 give 32.
std::int64_t effectiveCount(std::size_t characters, std::int64_t limit)
{
    if (limit < 0)
        return 0;
    return std::min({ static_cast<std::int64_t>(characters), limit, hardLimit });
}

void litGlyph(const Glyph& glyph, int x0, int y0, std::vector<Point>& points)
{
    for (int row = 0; row < glyphHeight; ++row)
        for (int column = 0; column < glyphWidth; ++column)
            if (glyph[row] & (4 >> column))
                points.push_back({ x0 + column, y0 + row });
}

} // namespace

// Counts characters before they are turned into capitals, whereas `pixels` applies the limit
// afterwards. A "ß" therefore measures as one character and draws as two.
int width(std::string_view name, std::int64_t maximumCharacters, bool nuzlocke)
{
    const auto n = static_cast<int>(effectiveCount(decoded(name).size(), maximumCharacters));
    // Without text there is no gap after the badge, and the formula below would give a negative
    // width.
    if (n == 0)
        return nuzlocke ? modeBadgeWidth : 0;
    // The last character has no spacing after it.
    const int text = n * (glyphWidth + spacing) - spacing;
    return nuzlocke ? modeBadgeWidth + badgeGap + text : text;
}

int height(bool nuzlocke)
{
    return nuzlocke ? modeBadgeHeight : glyphHeight;
}

std::vector<Point> pixels(std::string_view name, std::int64_t maximumCharacters, bool nuzlocke)
{
    std::vector<Point> points;
    if (nuzlocke) {
        const Glyph& letter = glyphs().at(U'N');
        for (int y = 0; y < modeBadgeHeight; ++y)
            for (int x = 0; x < modeBadgeWidth; ++x) {
                const bool frame = x == 0 || x == modeBadgeWidth - 1 || y == 0 || y == modeBadgeHeight - 1;
                // The letter fills columns 2 to 4 and rows 1 to 5 of the badge. The range tests
                // come before `letter[y - 1]` and keep that index between 0 and 4.
                const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 5 && (letter[y - 1] & (4 >> (x - 2)));
                if (frame || inside)
                    points.push_back({ x, y });
            }
    }
    const std::u32string text = upperCased(decoded(name));
    const auto n = effectiveCount(text.size(), maximumCharacters);
    const int x0 = nuzlocke ? modeBadgeWidth + badgeGap : 0;
    // One pixel down, which puts the name on the same rows as the badge's letter.
    const int y0 = nuzlocke ? 1 : 0;
    // The position comes from the index, so a character without a glyph leaves a blank and those
    // after it keep their places.
    for (std::int64_t index = 0; index < n; ++index)
        if (const auto glyph = glyphs().find(text[static_cast<std::size_t>(index)]); glyph != glyphs().end())
            litGlyph(glyph->second, x0 + static_cast<int>(index) * (glyphWidth + spacing), y0, points);
    return points;
}

// Amounts that are absent, negative or above 999,999 get no label, so one comma is enough. 12500
// becomes "12,500" after the sign, and 500 stays as it is. The font holds a glyph for each
// character used here.
std::optional<std::string> moneyLabel(std::optional<std::int64_t> amount)
{
    if (!amount || *amount < 0 || *amount > 999'999)
        return std::nullopt;
    std::string digits = std::to_string(*amount);
    if (digits.size() > 3)
        digits.insert(digits.size() - 3, ",");
    return "\u20BD: " + digits;
}

} // namespace prylworld::PrylNameTag
