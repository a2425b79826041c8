/*
 * Reduces text to lower-case letters and numbers before comparing it, so spacing, punctuation and
 * case do not count as differences. Similarity is an edit distance over those characters, and both
 * the search for new lines and the word coverage apply their own thresholds to it. Nothing is kept
 * between calls: the caller passes in the lines read before.
 */
#include "PrylReading/ReadingTextPolicy.hpp"

#include "PrylReading/TextCharacters.hpp"

#include <algorithm>
#include <numeric>

namespace prylreading {
namespace {

// The normalized text as characters, each in composed form so that they compare by canonical equivalence.
std::vector<QString> comparedCharacters(std::string_view text)
{
    std::vector<QString> result;
    for (const auto& character : characters(fromUtf8(text).toLower()))
        if (isLetter(character) || isNumber(character))
            result.push_back(character.normalized(QString::NormalizationForm_C));
    return result;
}

// Keeps two rows instead of a full table: `previous` holds the costs for the first i characters of
// `a`, `row` those for one more. The swap after each pass makes the finished row `previous`, so
// the answer is read from there, also when `a` is empty and the loop never runs.
std::size_t editDistance(const std::vector<QString>& a, const std::vector<QString>& b)
{
    std::vector<std::size_t> previous(b.size() + 1);
    std::iota(previous.begin(), previous.end(), std::size_t { 0 });
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t i = 0; i < a.size(); ++i) {
        row[0] = i + 1;
        for (std::size_t j = 0; j < b.size(); ++j)
            row[j + 1] = std::min({ previous[j] + (a[i] == b[j] ? 0 : 1), row[j] + 1, previous[j + 1] + 1 });
        std::swap(row, previous);
    }
    return previous[b.size()];
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " ") + line;
    return text;
}

constexpr double sameLine = 0.8;
constexpr double sameText = 0.85;
constexpr double backedWord = 0.75;

} // namespace

double ReadingTextPolicy::similarity(std::string_view a, std::string_view b)
{
    const auto first = comparedCharacters(a);
    const auto second = comparedCharacters(b);
    // Two empty keys would otherwise divide zero by zero below.
    if (first.empty() || second.empty())
        return first.empty() && second.empty() ? 1.0 : 0.0;
    const auto distance = editDistance(first, second);
    // "Potion" against "Potlon" is one substitution in six characters: 1 - 1/6, about 0.83, which
    // reaches `sameLine` but not `sameText`.
    return 1.0 - double(distance) / double(std::max(first.size(), second.size()));
}

std::string ReadingTextPolicy::normalized(std::string_view text)
{
    QString result;
    for (const auto& character : characters(fromUtf8(text).toLower()))
        if (isLetter(character) || isNumber(character))
            result += character;
    return result.toStdString();
}

std::vector<std::string> ReadingTextPolicy::linesNotAlreadyRead(
    const std::vector<std::string>& lines, const std::vector<std::string>& previous)
{
    if (lines.empty() || lines == previous)
        return {};
    if (previous.empty())
        return lines;
    // Looks for the longest end of `previous` that matches the start of `lines`, as when text
    // scrolls. With {A, B} before and {B, C} now, overlap 2 fails, overlap 1 matches B, and {C} is
    // returned.
    for (auto overlap = std::min(previous.size(), lines.size()); overlap > 0; --overlap) {
        const auto tail = previous.end() - std::ptrdiff_t(overlap);
        const auto continues = std::equal(tail, previous.end(), lines.begin(),
            [](const auto& before, const auto& now) { return similarity(before, now) >= sameLine; });
        if (continues)
            return { lines.begin() + std::ptrdiff_t(overlap), lines.end() };
    }
    // Catches the same text broken into lines at other places, which comparing line by line would
    // miss.
    if (similarity(joined(lines), joined(previous)) >= sameText)
        return {};
    std::vector<std::string> unread;
    for (const auto& line : lines) {
        const auto read = std::ranges::any_of(
            previous, [&](const auto& before) { return similarity(before, line) >= sameLine; });
        if (!read)
            unread.push_back(line);
    }
    return unread;
}

double ReadingTextPolicy::wordCoverage(std::string_view text, std::string_view reference)
{
    std::vector<std::string> significant;
    // The length is taken in characters, not bytes, so an accented letter counts once.
    for (const auto& word : words(fromUtf8(text)))
        if (auto key = normalized(word.toStdString()); characters(QString::fromStdString(key)).size() > 2)
            significant.push_back(std::move(key));
    std::vector<std::string> references;
    for (const auto& word : words(fromUtf8(reference)))
        if (auto key = normalized(word.toStdString()); !key.empty())
            references.push_back(std::move(key));
    if (significant.empty() || references.empty())
        return 0.0;
    // For "Pallet Town" against "PALLET T0WN", "town" and "t0wn" differ in one of four characters,
    // which gives exactly 0.75 and still counts, so the coverage is 2/2.
    const auto covered = std::ranges::count_if(significant, [&](const auto& word) {
        return std::ranges::any_of(
            references, [&](const auto& backing) { return similarity(backing, word) >= backedWord; });
    });
    return double(covered) / double(significant.size());
}

} // namespace prylreading
