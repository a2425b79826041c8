#include "PrylSpeech/TextCharacters.hpp"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace prylspeech::textcharacters {

namespace {

QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

char32_t firstScalar(std::string_view character)
{
    const auto ucs4 = toQString(character).toUcs4();
    return ucs4.isEmpty() ? 0 : ucs4.front();
}

} // namespace

std::vector<std::string> split(std::string_view utf8)
{
    const QString text = toQString(utf8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<std::string> characters;
    qsizetype start = 0;
    for (auto end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            characters.push_back(text.sliced(start, end - start).toStdString());
        start = end;
    }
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
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

std::string lettersAndDigitsLowercased(std::string_view utf8)
{
    QString kept;
    for (const char32_t scalar : toQString(utf8).toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(scalar))
            kept += QString::fromUcs4(&scalar, 1);
    }
    return kept.toStdString();
}

} // namespace prylspeech::textcharacters
