/*
 * Cleans recognised text, finds the menu arrow in the pixels and joins both into a reading. The
 * lines come out in native pixels, and the cursor must be in the same scale, because the final
 * step compares their positions directly. That step takes the line beside the arrow as the
 * selected option and grows its menu from there; the remaining lines are fixed text. Measuring how
 * far two samples differ stands apart from this path.
 */
#include "PrylReading/ReadingOCRPolicy.hpp"

#include "PrylReading/TextCharacters.hpp"

#include <algorithm>
#include <cmath>

namespace prylreading {
namespace {

// The cursor arrow: "#" is ink (dark), "." background (bright).
constexpr std::array<std::string_view, 9> cursorTemplate {
    "#....",
    "##...",
    "###..",
    "####.",
    "#####",
    "####.",
    "###..",
    "##...",
    "#....",
};
// The width comes from the first row, so each row of the template must be equally long; the
// matcher indexes them all by this count.
constexpr int templateRows = int(cursorTemplate.size());
constexpr int templateColumns = int(cursorTemplate[0].size());

// Signs that can open real text, such as a quotation or an amount. Stripping stops at them instead
// of taking them for the cursor.
constexpr std::array<std::u16string_view, 14> arrowExclusions { u"…", u"\"", u"“", u"‘", u"'", u"(", u"[",
    u"$", u"¥", u"£", u"€", u"?", u"!", u"." };

// Words without vowel or digit that are still words.
constexpr std::array<std::u16string_view, 19> shortWords { u"tm", u"hm", u"hp", u"pp", u"pc", u"tv", u"sp",
    u"mt", u"ss", u"st", u"lv", u"atk", u"def", u"spd", u"exp", u"ko", u"vs", u"nn", u"id" };

constexpr std::u16string_view vowels = u"aeiouyAEIOUYéÉ";

// The cursor stripped from the front of a line hides this many pixels of it.
constexpr double cursorGlyphWidth = 7;
// Lines whose middles are this close share a row.
constexpr double sameRow = 4;

// Compares whole entries, not parts of them. The view borrows the string's UTF-16 data, so it must
// not outlive `text`.
bool contains(auto list, const QString& text)
{
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    return std::find(list.begin(), list.end(), view) != list.end();
}

bool isArrowLikeCharacter(const QString& character)
{
    return !contains(arrowExclusions, character) && !isLetter(character) && !isNumber(character);
}

// The é counts as a capital because the game writes it among capitals, as in POKéMON, where it
// would otherwise look like a stray small letter.
bool isCapital(const QString& letter)
{
    return QChar::isUpper(firstCodePoint(letter)) || letter == u"é" || letter == u"É";
}

// Separates words from recognition noise. One letter or none passes, so numbers survive; longer
// words need a vowel, a digit or a place in the short list. "HP" passes by the list, while "BTRG"
// fails.
bool looksLikeAWordText(const QString& word)
{
    const auto letterList = characters(letters(word));
    if (letterList.size() <= 1)
        return true;
    const auto lower = letters(word).toLower();
    const auto characterList = characters(word);
    const bool hasNumber = std::any_of(characterList.begin(), characterList.end(), isNumber);
    const bool hasVowel = std::any_of(letterList.begin(), letterList.end(),
        [](const QString& letter) { return vowels.find(letter.front().unicode()) != vowels.npos; });
    if (!contains(shortWords, lower) && !hasNumber && !hasVowel)
        return false;
    // This must come before the capital count: "PoKeMON" has five capitals, two small letters and
    // a capital at the end, and would be rejected there.
    if (letterList.size() < 4 || lower.startsWith(u"pok"))
        return true;
    const auto capitals = std::size_t(std::count_if(letterList.begin(), letterList.end(), isCapital));
    // "TRAINERs" has seven capitals and ends small, so it stays; "OAkS" has three, with the small
    // letter inside, so it goes.
    const auto others = letterList.size() - capitals;
    // Upper-case words with a few stray small letters: only a small ending (TRAINERs) is a word.
    if (capitals >= 3 && others >= 1 && others <= 2 && QChar::isUpper(firstCodePoint(letterList.front())))
        return !QChar::isUpper(firstCodePoint(letterList.back()));
    return true;
}

// Unlike QString::trimmed, this stops at line breaks and keeps them.
QString trimmedSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].isSpace() && text[start] != u'\n' && text[start] != u'\r')
        ++start;
    while (end > start && text[end - 1].isSpace() && text[end - 1] != u'\n' && text[end - 1] != u'\r')
        --end;
    return text.mid(start, end - start);
}

// The text without cursor glyphs at its front, and whether any was stripped; none when nothing is left.
std::optional<std::pair<QString, bool>> withoutCursorGlyphs(QString text)
{
    bool stripped = false;
    for (;;) {
        // Each pass removes one whole character and the spaces after it, so the loop ends. "► ►HP"
        // becomes "HP" after two passes, and "►" alone gives none.
        const auto list = characters(text);
        if (list.empty() || !isArrowLikeCharacter(list.front()))
            return std::pair { text, stripped };
        text = trimmedSpaces(text.mid(list.front().size()));
        if (text.isEmpty())
            return std::nullopt;
        stripped = true;
    }
}

// Rows top to bottom, left to right within a row. Not a strict ordering, so the insertion sort that
// settles each line behind the last one it does not come before keeps the outcome well defined.
void sortInReadingOrder(std::vector<TextLine>& lines)
{
    // Middles of 10, 13 and 16 show the problem: the first two share a row and so do the last two,
    // but the first and third do not. std::sort needs a consistent order and must not be used with
    // this comparison.
    const auto before = [](const TextLine& a, const TextLine& b) {
        if (std::abs(a.frame.midY() - b.frame.midY()) > sameRow)
            return a.frame.midY() < b.frame.midY();
        return a.frame.minX() < b.frame.minX();
    };
    for (std::size_t index = 1; index < lines.size(); ++index)
        for (std::size_t at = index; at > 0 && before(lines[at], lines[at - 1]); --at)
            std::swap(lines[at], lines[at - 1]);
}

// The larger of the two differences is the horizontal gap, negative when the lines overlap. A line
// from 80 to 100 and a member from 10 to 50 are 30 apart, so on one row they are linked.
bool linked(const Rect& line, const Rect& member)
{
    const bool sameColumn
        = std::abs(line.minX() - member.minX()) <= 6 && std::abs(line.midY() - member.midY()) <= 36;
    const bool sameRowNearby = std::abs(line.midY() - member.midY()) <= sameRow
        && std::max(line.minX() - member.maxX(), member.minX() - line.maxX()) <= 40;
    return sameColumn || sameRowNearby;
}

} // namespace

const std::array<std::string_view, 63> ReadingOCRPolicy::vocabulary { "POKéMON", "POKÉMON", "Pokémon",
    "POKéDEX", "Pokédex", "POKé BALL", "Poké Ball", "POKéMART", "POKéMON CENTER", "OAK", "PROF. OAK", "GARY",
    "RED", "LEAF", "MOM", "PALLET TOWN", "VIRIDIAN", "PEWTER", "CERULEAN", "VERMILION", "LAVENDER", "CELADON",
    "FUCHSIA", "SAFFRON", "CINNABAR", "KANTO", "JOHTO", "HOENN", "BULBASAUR", "CHARMANDER", "SQUIRTLE",
    "PIKACHU", "EEVEE", "PIDGEY", "RATTATA", "CATERPIE", "WEEDLE", "MEWTWO", "MEW", "TM", "HM", "HP", "PP",
    "EXP", "Lv", "ATTACK", "DEFENSE", "SPEED", "SP. ATK", "SP. DEF", "FIGHT", "BAG", "RUN", "ITEMS", "SAVE",
    "OPTION", "EXIT", "TRAINER", "GYM LEADER", "ELITE FOUR", "TEAM ROCKET", "YES", "NO" };

bool ReadingOCRPolicy::isArrowLike(std::string_view character)
{
    return isArrowLikeCharacter(fromUtf8(character));
}

bool ReadingOCRPolicy::looksLikeAWord(std::string_view word)
{
    return looksLikeAWordText(fromUtf8(word));
}

std::vector<TextLine> ReadingOCRPolicy::lines(
    const std::vector<RecognizedTextCandidate>& candidates, double nativeWidth, double nativeHeight)
{
    std::vector<TextLine> result;
    for (const auto& candidate : candidates) {
        // A confidence of exactly 0.5 is kept.
        if (candidate.confidence < 0.5f)
            continue;
        // Trimming has to come first. A leading space is neither letter, number nor excluded sign,
        // so it would be stripped as a cursor and shift the line by 7 pixels.
        const auto trimmed = fromUtf8(candidate.string).trimmed();
        if (trimmed.isEmpty())
            continue;
        const auto stripped = withoutCursorGlyphs(trimmed);
        if (!stripped)
            continue;
        QStringList kept;
        for (const auto& word : words(stripped->first))
            if (looksLikeAWordText(word))
                kept.push_back(word);
        const auto text = kept.join(u' ');
        // Counts letters, not characters, so a bare number such as "120" is dropped while "Lv5"
        // stays.
        if (characters(letters(text)).size() < 2)
            continue;
        // The recogniser's box still covers the stripped glyph. Moving the left edge right and
        // narrowing the width by the same amount leaves the right edge in place.
        const double offset = stripped->second ? cursorGlyphWidth : 0;
        const auto& box = candidate.boundingBox;
        // The y axis is flipped, so the top comes from the box's upper edge. At a native height of
        // 160, a box with y 0.25 and height 0.125 ends at 0.375 and gives a top of 100 and a
        // height of 20.
        result.push_back(TextLine { text.toStdString(),
            Rect { offset + nativeWidth * box.minX(), nativeHeight * (1 - box.maxY()),
                nativeWidth * box.width - offset, nativeHeight * box.height } });
    }
    sortInReadingOrder(result);
    return result;
}

std::optional<Point> ReadingOCRPolicy::findCursor(const Luminance& image)
{
    const int width = image.width();
    const int height = image.height();
    // The search also reads one pixel around the arrow, and Luminance::at does not check bounds.
    // The smallest picture that passes, 8 by 12, leaves one position to test, at (1, 1).
    if (width <= templateColumns + 2 || height <= templateRows + 2)
        return std::nullopt;
    const auto dark = [&](int x, int y) { return image.at(x, y) < 128; };
    const auto brightRow = [&](int x, int y) {
        for (int column = 0; column < templateColumns; ++column)
            if (dark(x + column, y))
                return false;
        return true;
    };
    const auto matchesTemplate = [&](int x, int y) {
        for (int row = 0; row < templateRows; ++row)
            for (int column = 0; column < templateColumns; ++column)
                if (dark(x + column, y + row)
                    != (cursorTemplate[std::size_t(row)][std::size_t(column)] == '#'))
                    return false;
        return true;
    };
    constexpr int middle = templateRows / 2;
    // Scans row by row, so the topmost arrow wins, then the leftmost. The three single-pixel tests
    // reject most places before the full template is compared. The bright row above and below and
    // the bright pixels at mid-height on both sides keep a shape inside a larger dark area from
    // matching.
    for (int y = 1; y <= height - templateRows - 2; ++y)
        for (int x = 1; x <= width - templateColumns - 2; ++x)
            if (dark(x, y) && dark(x, y + templateRows - 1) && !dark(x - 1, y + middle)
                && matchesTemplate(x, y) && brightRow(x, y - 1) && brightRow(x, y + templateRows)
                && !dark(x + templateColumns, y + middle))
                return Point { double(x), double(y) };
    return std::nullopt;
}

double ReadingOCRPolicy::changedFraction(
    const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Samples that can't be compared count as fully changed, and the early return also prevents a
    // division by zero.
    if (a.empty() || a.size() != b.size())
        return 1.0;
    std::size_t changed = 0;
    // A step from 20 to 52 is exactly 32 and does not count; 20 to 53 does. One such sample in
    // four gives 0.25.
    for (std::size_t index = 0; index < a.size(); ++index)
        changed += std::abs(int(a[index]) - int(b[index])) > 32;
    return double(changed) / double(a.size());
}

ScreenReading ReadingOCRPolicy::reading(const std::vector<TextLine>& lines, std::optional<Point> cursor)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.text);
    // A cursor with no label beside it is left out of the result too, and every line is then fixed
    // text.
    const auto withoutSelection = [&] { return ScreenReading(texts, texts, std::nullopt, std::nullopt); };
    if (!cursor)
        return withoutSelection();

    // The label starts 3 to 24 pixels right of the arrow's left edge, level with its middle.
    const double arrowMiddle = cursor->y + 4.5;
    std::optional<std::size_t> selected;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto& frame = lines[index].frame;
        // With the arrow at (100, 40) its middle is 44.5, and a label may start from x 103 to 124.
        // A line whose box began at the arrow itself fits only because lines() moved it 7 pixels
        // right. The leftmost match wins, and on a tie the earlier line.
        if (frame.minY() - 3 <= arrowMiddle && arrowMiddle <= frame.maxY() + 3
            && cursor->x + 3 <= frame.minX() && frame.minX() <= cursor->x + 24
            && (!selected || frame.minX() < lines[*selected].frame.minX()))
            selected = index;
    }
    if (!selected)
        return withoutSelection();

    // The options of the selected one's menu: its column and its row, grown until nothing more joins.
    std::vector<bool> inGroup(lines.size());
    inGroup[*selected] = true;
    // Repeating the pass lets distant options join through those between them. With middles at 40,
    // 72 and 104 in one column, the first and last are 64 apart, beyond the limit of 36, but the
    // middle one links both. Lines are added and not removed, so the loop ends.
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (inGroup[index])
                continue;
            for (std::size_t member = 0; member < lines.size() && !inGroup[index]; ++member)
                if (inGroup[member] && linked(lines[index].frame, lines[member].frame))
                    inGroup[index] = grown = true;
        }
    }
    // `texts` has the same indexes as `lines`, so the fixed lines keep their reading order.
    std::vector<std::string> staticLines;
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (!inGroup[index])
            staticLines.push_back(texts[index]);
    return ScreenReading(texts, std::move(staticLines), texts[*selected], cursor);
}

} // namespace prylreading
