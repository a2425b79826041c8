/*
 * Validates, measures and word-wraps text in the games' character encoding. The code moves through
 * a message by whole tokens, sized by textTokenSize, so that an argument byte of a control
 * sequence is not taken for a space or a line break. wrappedText passes over its input twice, once
 * to choose the font and once to place the words. Output collects in a DisplayText, and malformed
 * or oversized input fails a battle check.
 */
#include "VeskCore/battle/BattleText.hpp"

#include "VeskCore/battle/BattleCheck.hpp"

#include <algorithm>
#include <utility>

namespace veskcore::battle {

namespace {

constexpr std::size_t maximumGlyphs = 24;
constexpr std::uint8_t space = 0x00;
constexpr std::uint8_t twoByteCode = 0xF8;
constexpr std::uint8_t secondFontHalf = 0xF9;
constexpr std::uint8_t laterLineBreak = 0xFA;
constexpr std::uint8_t newBox = 0xFB;
constexpr std::uint8_t control = 0xFC;
constexpr std::uint8_t lineEnd = 0xFD;
constexpr std::uint8_t firstLineBreak = 0xFE;
constexpr std::uint8_t endOfText = 0xFF;
constexpr std::uint8_t allowedSecondHalfGlyph = 0x09;
constexpr std::uint32_t secondHalfWidths = 0x100;
// Sizes of the control sequences 0xFC c for c = 1 to 20; any other c makes 2.
constexpr std::array<std::uint8_t, 20> controlSizes { 3, 3, 3, 5, 3, 3, 2, 3, 2, 2, 4, 3, 3, 3, 2, 4, 3, 3, 3,
    3 };
// Put before the text to switch fonts. It is a control sequence, so it takes three bytes of the
// output but no pixels of the line.
constexpr std::array<std::uint8_t, 3> smallFont { control, 0x06, 0x00 };

// 0xBB to 0xEE are the 52 letters as asciiText writes them: 'Z' is 0xBB + 25 = 0xD4 and 'z' is
// 0xD5 + 25 = 0xEE.
bool allowedGlyph(std::uint8_t c)
{
    return (c >= 0xA1 && c <= 0xAA) || (c >= 0xBB && c <= 0xEE) || c == 0xAD || c == 0xAE;
}

bool isLineBreak(std::uint8_t c)
{
    return c == laterLineBreak || c == newBox || c == firstLineBreak;
}

// The pixel width a token adds to its line; control codes add nothing.
std::uint32_t tokenWidth(const std::uint8_t* token, const std::function<std::uint8_t(std::uint32_t)>& widths)
{
    // 0xF8 is below 0xF9, so a two-byte code is measured by its first byte alone.
    if (token[0] < secondFontHalf)
        return widths(token[0]);
    // Callers measure a token before textTokenSize checks its length. Reading token[1] still stays
    // in the buffer, because wrappedText requires a 0xFF after the last byte.
    if (token[0] == secondFontHalf)
        return widths(secondHalfWidths + token[1]);
    return 0;
}

// The small font when some line of the text is wider than the box in the message font.
bool needsSmallFont(const std::uint8_t* text, std::size_t size, const TextFonts& fonts)
{
    std::uint32_t width = 0;
    for (std::size_t at = 0; at < size; at += textTokenSize(text + at, size - at)) {
        const std::uint8_t c = text[at];
        if (c == laterLineBreak || c == newBox || c == lineEnd || c == firstLineBreak)
            width = 0;
        else
            width += tokenWidth(text + at, fonts.message);
        // A line exactly as wide as the box fits: with a width of 222, only 223 pixels or more
        // select the small font.
        if (width > fonts.textWidth)
            return true;
    }
    return false;
}

} // namespace

void DisplayText::append(const std::uint8_t* from, std::size_t count, int line, const char* check)
{
    // The strict comparison keeps `size` at 1022 or less, so end() has a byte to write: from size
    // 1000, 22 more bytes pass and 23 fail.
    battleCheck(size + count + 1 < displayCapacity, line, check);
    std::copy_n(from, count, bytes.begin() + std::ptrdiff_t(size));
    size += count;
}

std::size_t displayNameSize(const std::uint8_t* name)
{
    std::size_t n = 0;
    std::size_t glyphs = 0;
    while (n < displayNameBytes && name[n] != endOfText) {
        const std::uint8_t c = name[n++];
        // A 0xF9 pair takes two bytes but counts as one glyph, so 24 such pairs and the 0xFF fill
        // the 49 bytes exactly.
        if (c == secondFontHalf)
            battleCheck(
                n < displayNameBytes && name[n++] == allowedSecondHalfGlyph, 33, "n<49 && name[n++]==9");
        else
            battleCheck(
                allowedGlyph(c), 34, "(c>=0xA1 && c<=0xAA) || (c>=0xBB && c<=0xEE) || c==0xAD || c==0xAE");
        battleCheck(++glyphs <= maximumGlyphs, 35, "++glyphs<=24");
    }
    // Reaching 49 means that no 0xFF was found. An empty name is refused too.
    battleCheck(n < displayNameBytes && glyphs != 0, 37, "n<49 && glyphs");
    return n;
}

std::size_t textTokenSize(const std::uint8_t* text, std::size_t remaining)
{
    battleCheck(remaining != 0, 47, "remaining");
    std::size_t size = 1;
    if (text[0] == twoByteCode || text[0] == secondFontHalf) {
        size = 2;
    } else if (text[0] == control) {
        battleCheck(remaining >= 2, 50, "remaining>=2");
        const std::uint8_t c = text[1];
        // 0xFC 0x04 gives controlSizes[3], 5 bytes, while 0xFC 0x15 lies past the table and gives
        // 2. The result is never 0, so loops that advance by it end.
        size = c >= 1 && c <= controlSizes.size() ? controlSizes[c - 1] : 2;
    }
    battleCheck(size <= remaining, 55, "size<=remaining");
    return size;
}

// Writes one byte per character, adds no 0xFF and checks no capacity: `out` must have room for the
// whole string.
std::size_t asciiText(std::uint8_t* out, const char* text)
{
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        const char c = text[n];
        if (c >= 'A' && c <= 'Z')
            out[n] = std::uint8_t(0xBB + (c - 'A'));
        else if (c >= 'a' && c <= 'z')
            out[n] = std::uint8_t(0xD5 + (c - 'a'));
        else if (c == '.')
            out[n] = 0xAD;
        else if (c == '\n')
            out[n] = firstLineBreak;
        else
            out[n] = space;
    }
    return n;
}

DisplayText wrappedText(const std::uint8_t* text, std::size_t size, const TextFonts& fonts)
{
    battleCheck(
        size < displayCapacity && text[size] == endOfText, 64, "size<DISPLAY_CAPACITY && text[size]==0xFF");
    DisplayText out;
    const bool small = needsSmallFont(text, size, fonts);
    const auto& widths = small ? fonts.small : fonts.message;
    if (small) {
        std::copy(smallFont.begin(), smallFont.end(), out.bytes.begin());
        out.size = smallFont.size();
    }
    std::uint32_t lineWidth = 0;
    bool boxHasBreak = false;
    // The first break in a box is 0xFE and later ones are 0xFA, until a 0xFB starts a new box and
    // clears the flag.
    const auto lineBreak = [&] { return std::exchange(boxHasBreak, true) ? laterLineBreak : firstLineBreak; };
    std::size_t at = 0;
    while (true) {
        // Spaces are only noted here and written once a word follows on the same line. Runs
        // therefore shrink to one, and spaces before a break or at the end vanish.
        bool skippedSpace = false;
        for (; at < size && text[at] == space; ++at)
            skippedSpace = true;
        if (at >= size)
            break;
        if (isLineBreak(text[at])) {
            std::uint8_t written = newBox;
            if (text[at] == newBox)
                boxHasBreak = false;
            else
                written = lineBreak();
            out.append(&written, 1, 80, "n+1<sizeof(out)");
            lineWidth = 0;
            ++at;
            continue;
        }
        std::size_t end = at;
        std::uint32_t wordWidth = 0;
        while (end < size && text[end] != space && !isLineBreak(text[end])) {
            wordWidth += tokenWidth(text + end, widths);
            end += textTokenSize(text + end, size - end);
        }
        // Words are never split, so one wider than the box cannot be placed.
        battleCheck(wordWidth <= fonts.textWidth, 88, "word_width<=kp->text_width");
        const std::uint32_t spaceWidth = skippedSpace ? widths(space) : 0;
        // In a box of 208, a line of 150 plus a space of 5 and a word of 60 makes 215, so a break
        // replaces the space. The zero test avoids a break before a line's first word.
        if (lineWidth != 0 && lineWidth + wordWidth + spaceWidth > fonts.textWidth) {
            const std::uint8_t written = lineBreak();
            out.append(&written, 1, 89, "n+1<sizeof(out)");
            lineWidth = 0;
        } else if (lineWidth != 0 && skippedSpace) {
            out.append(&space, 1, 90, "n+1<sizeof(out)");
            lineWidth += spaceWidth;
        }
        out.append(text + at, end - at, 91, "n+end-j+1<sizeof(out)");
        lineWidth += wordWidth;
        at = end;
    }
    out.end();
    return out;
}

// Writes without append's capacity check because the size is bounded: 11 + at most 48 + 13 = 72
// bytes. displayNameSize must accept the name before it is copied.
DisplayText waitingMessage(const std::uint8_t* opponentName)
{
    DisplayText text;
    text.size = asciiText(text.bytes.data(), "Waiting on ");
    const std::size_t nameSize = displayNameSize(opponentName);
    std::copy_n(opponentName, nameSize, text.bytes.begin() + std::ptrdiff_t(text.size));
    text.size += nameSize;
    text.size += asciiText(text.bytes.data() + text.size, "\nto continue.");
    text.end();
    return text;
}

} // namespace veskcore::battle
