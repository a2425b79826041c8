/*
 * Trims, title-cases, measures and searches console text through QString, so the rules work on
 * Unicode text rather than UTF-8 bytes.
 */
#include "QuorHost/admin/AdminConsoleText.hpp"

#include <QTextBoundaryFinder>

namespace quorhost::adminconsole {

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string titleCased(const std::string& text)
{
    QString words = QString::fromStdString(text).toLower();
    bool wordStart = true;
    for (auto& character : words) {
        if (wordStart && !character.isSpace())
            character = character.toUpper();
        // A run of spaces keeps this true, so the next letter after it is still capitalised.
        wordStart = character.isSpace();
    }
    return words.toStdString();
}

bool acceptableText(const QString& text, int maximum)
{
    if (text.trimmed().isEmpty())
        return false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Counting graphemes makes a letter plus its combining accent one character. Outer whitespace
    // counts too.
    while (graphemes.toNextBoundary() != -1)
        if (++count > maximum)
            return false;
    return true;
}

bool matchesSearch(const QString& text, const QString& search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

} // namespace quorhost::adminconsole
