/*
 * Cuts text into grapheme clusters and classifies each by its first code point, so callers count
 * what a reader sees, not bytes or UTF-16 units.
 */
#include "PrylReading/TextCharacters.hpp"

#include <QtCore/QTextBoundaryFinder>

namespace prylreading {

char32_t firstCodePoint(const QString& character)
{
    if (character.isEmpty())
        return 0;
    const auto first = character.front();
    // Code points above U+FFFF take two UTF-16 units and are joined here; a high surrogate
    // standing alone is returned as it is.
    if (first.isHighSurrogate() && character.size() > 1)
        return QChar::surrogateToUcs4(first, character[1]);
    return first.unicode();
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::vector<QString> characters(const QString& text)
{
    std::vector<QString> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        // The finder starts at 0, so each call yields the end of the current cluster: an "e"
        // followed by a combining accent comes out as one piece of two units.
        const auto end = finder.toNextBoundary();
        result.push_back(text.mid(start, end - start));
        start = end;
    }
    return result;
}

bool isLetter(const QString& character)
{
    return QChar::isLetter(firstCodePoint(character));
}

bool isNumber(const QString& character)
{
    return QChar::isNumber(firstCodePoint(character));
}

bool isDigit(const QString& character)
{
    return QChar::isDigit(firstCodePoint(character));
}

QString letters(const QString& text)
{
    QString result;
    for (const auto& character : characters(text))
        if (isLetter(character))
            result += character;
    return result;
}

bool isUpperCase(const QString& text)
{
    // Also true for empty text and for digits, so callers looking for shouted words must check for
    // letters themselves.
    return text.toUpper() == text;
}

std::vector<QString> words(const QString& text)
{
    std::vector<QString> result;
    for (const auto& word : text.split(u' ', Qt::SkipEmptyParts))
        result.push_back(word);
    return result;
}

} // namespace prylreading
