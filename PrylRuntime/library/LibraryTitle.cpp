/*
 * Checks, cleans and orders titles by decoding UTF-8 and working on two units: Unicode scalars for
 * trimming, character classes and ordering, and graphemes for the length limit. A stored title is
 * judged by isTitle without being changed, whereas importedTitle reshapes a name until it fits the
 * same limits.
 */
#include "PrylRuntime/library/LibraryTitle.hpp"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace prylruntime::librarytitle {
namespace {

// A tab is not covered: trimmed() leaves it at the ends, isTitle refuses it as a control character
// and importedTitle turns it into a blank first.
bool isSpaceOrLineBreak(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

bool isControlOrFormat(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

std::u32string scalars(std::string_view text)
{
    const QList<uint> ucs4 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    return { ucs4.begin(), ucs4.end() };
}

std::string utf8(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::u32string trim(const std::u32string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpaceOrLineBreak(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrLineBreak(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Boundaries of user-perceived characters, as code unit positions of `text`.
QList<qsizetype> characterBoundaries(const QString& text)
{
    // The start of the text is not recorded, so the list's size is the number of characters and
    // entry n - 1 is where character n ends. Empty text gives an empty list.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

} // namespace

bool isTitle(std::string_view text)
{
    // Malformed UTF-8 decodes to replacement characters, so encoding it again yields different
    // bytes and the comparison below refuses it.
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (text.empty() || text.size() > maximumBytes || qtext.toStdString() != text)
        return false;
    if (characterBoundaries(qtext).size() > maximumCharacters)
        return false;
    const std::u32string characters = scalars(text);
    if (trim(characters) != characters)
        return false;
    // Format characters include the zero-width joiner, so emoji sequences built with it are
    // refused too.
    for (char32_t c : characters) {
        if (isControlOrFormat(c))
            return false;
    }
    return true;
}

std::string trimmed(std::string_view text)
{
    return utf8(trim(scalars(text)));
}

std::string importedTitle(std::string_view name)
{
    std::u32string characters = scalars(name);
    // Must come before the trim, so that control characters at either end become blanks and are
    // removed with them.
    for (char32_t& c : characters) {
        if (isControlOrFormat(c))
            c = U' ';
    }
    QString title = QString::fromStdString(utf8(trim(characters)));
    // Both cuts below use these offsets, which stay valid because truncating removes only the
    // tail. With 80 characters still over the byte limit, the first step cuts at entry 78, the end
    // of the 79th.
    const QList<qsizetype> boundaries = characterBoundaries(title);
    if (boundaries.size() > maximumCharacters)
        title.truncate(boundaries[maximumCharacters - 1]);
    // A long name of wide characters is cut further, whole characters at a time, to the byte limit.
    for (qsizetype count = std::min<qsizetype>(boundaries.size(), maximumCharacters);
         count > 0 && static_cast<std::size_t>(title.toUtf8().size()) > maximumBytes; --count)
        title.truncate(count > 1 ? boundaries[count - 2] : 0);
    // A cut can leave a blank at the new end. A single character larger than the byte limit leaves
    // nothing, which gives the fallback name.
    std::string result = utf8(trim(scalars(title.toStdString())));
    return result.empty() ? "Untitled" : result;
}

int compareTitles(std::string_view a, std::string_view b)
{
    // Composition makes a precomposed é equal to e followed by U+0301. Comparing UCS-4 rather than
    // UTF-16 keeps U+1F600 after U+FF21, which surrogates would reverse.
    auto normalized = [](std::string_view text) {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
            .normalized(QString::NormalizationForm_C)
            .toUcs4();
    };
    const QList<uint> left = normalized(a);
    const QList<uint> right = normalized(b);
    if (left == right)
        return 0;
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end()) ? -1 : 1;
}

} // namespace prylruntime::librarytitle
