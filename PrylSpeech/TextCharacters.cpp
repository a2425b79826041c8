/*
 * Splits UTF-8 into grapheme clusters by way of QString and classifies each cluster by its first
 * code point, so a letter with combining marks is judged by the letter. Counting splits the whole
 * text, so its cost grows with the length.
 */
#include "PrylSpeech/TextCharacters.hpp"

#include "PrylReading/TextCharacters.hpp"

#include <QString>

#include <algorithm>

namespace prylspeech::textcharacters {

namespace {

char32_t firstScalar(std::string_view character)
{
    return prylreading::firstCodePoint(prylreading::fromUtf8(character));
}

} // namespace

std::vector<std::string> split(std::string_view utf8)
{
    std::vector<std::string> characters;
    for (const QString& character : prylreading::characters(prylreading::fromUtf8(utf8)))
        characters.push_back(character.toStdString());
    return characters;
}

std::size_t count(std::string_view utf8)
{
    return split(utf8).size();
}

bool isLetterOrDigit(std::string_view character)
{
    return QChar::isLetterOrNumber(firstScalar(character));
}

bool hasLetterOrDigit(const std::vector<std::string>& characters)
{
    return std::ranges::any_of(
        characters, [](const std::string& character) { return isLetterOrDigit(character); });
}

bool isWhitespaceOrNewline(std::string_view character)
{
    return QChar::isSpace(firstScalar(character));
}

bool isWhitespace(std::string_view character)
{
    const char32_t scalar = firstScalar(character);
    // Line and paragraph separators have Unicode categories of their own and therefore do not
    // match.
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

std::string lettersAndDigitsLowercased(std::string_view utf8)
{
    QString kept;
    // Walks code points rather than clusters, so combining marks are dropped: an "e" followed by a
    // combining accent leaves "e".
    for (const char32_t scalar : prylreading::fromUtf8(utf8).toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(scalar))
            kept += QString::fromUcs4(&scalar, 1);
    }
    return kept.toStdString();
}

} // namespace prylspeech::textcharacters
