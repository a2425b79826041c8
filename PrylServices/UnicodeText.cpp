/*
 * Decodes UTF-8 strictly and answers questions about the result. `scalars` is the gate: the two
 * functions that work on grapheme clusters call it first and give nothing if it refuses the text,
 * and only then hand the bytes to Qt. The category tests take single scalars, so callers run them
 * over what `scalars` returned.
 */
#include "PrylServices/UnicodeText.hpp"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace prylservices::unicodetext {

std::optional<std::u32string> scalars(std::string_view utf8)
{
    std::u32string result;
    // Each scalar takes at least one byte, so the byte count is an upper bound and the string does
    // not grow again.
    result.reserve(utf8.size());
    std::size_t index = 0;
    while (index < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[index]);
        std::size_t length = 0;
        char32_t scalar = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            scalar = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            scalar = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            scalar = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            scalar = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
            return std::nullopt;
        }
        if (index + length > utf8.size())
            return std::nullopt;
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<unsigned char>(utf8[index + offset]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 130, then 8364,
            // which is U+20AC.
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // `minimum` refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
        // reach.
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return std::nullopt;
        result.push_back(scalar);
        index += length;
    }
    return result;
}

std::optional<std::size_t> characterCount(std::string_view utf8)
{
    if (!scalars(utf8))
        return std::nullopt;
    // Qt replaces malformed bytes instead of failing, so the strict check has to come first.
    auto text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::size_t count = 0;
    // The finder starts at 0 and each step lands on the end of a cluster: "e" followed by U+0301
    // counts as one.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<std::string> firstCharacters(std::string_view utf8, std::size_t count)
{
    if (!scalars(utf8))
        return std::nullopt;
    auto text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        auto next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    // `end` is a UTF-16 index on a cluster boundary, so no surrogate pair is split. A `count` of 0
    // gives an empty string, one past the end the whole text.
    return text.first(end).toStdString();
}

bool isControlOrFormat(char32_t scalar)
{
    auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isForbiddenInMessage(char32_t scalar)
{
    auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format
        || category == QChar::Other_Surrogate || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isWhitespaceOrNewline(char32_t scalar)
{
    return QChar::isSpace(scalar);
}

bool isBlank(const std::u32string& scalars)
{
    // Trimming leaves nothing exactly when every scalar is white space, so no trimmed copy is
    // made. An empty text is blank.
    return std::all_of(scalars.begin(), scalars.end(), isWhitespaceOrNewline);
}

} // namespace prylservices::unicodetext
