/*
 * Finds the readable strings of a ROM image and swaps an imperfectly recognised line for the
 * closest of them. The build splits the image at end bytes, filters by byte counts and then by
 * decoded words, and publishes the survivors in one step. A match shortlists entries by shared
 * words, or by length when no word is shared, scores them and accepts only a clear winner. Live
 * names join the same contents, so they must come after the build, which replaces everything held.
 */
#include "PrylFeatures/text/RomTextIndex.hpp"

#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/TextSimilarity.hpp"
#include "PrylReading/ReadingTextPolicy.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <tuple>

namespace prylfeatures {
namespace {

using prylreading::characters;

// Every vowel byte is also a letter byte, so vowels never outnumber letters. Bytes of the third
// table keep a string going without being counted.
struct ByteClasses {
    std::array<bool, 256> letter {};
    std::array<bool, 256> vowel {};
    std::array<bool, 256> otherText {};
};

// The bytes an indexed string may hold, by what the scan counts them as.
constexpr ByteClasses byteClasses = [] {
    ByteClasses classes;
    for (int byte = 0xBB; byte <= 0xEE; ++byte)
        classes.letter[byte] = true;
    for (int byte = 0x53; byte <= 0x59; ++byte)
        classes.letter[byte] = true;
    classes.letter[0x1B] = classes.letter[0x34] = true;
    classes.vowel[0x1B] = true;
    // Both alphabets run in order, so E, four after A, is 0xBB + 4 = 0xBF and 0xD5 + 4 = 0xD9.
    for (const char vowel : std::string_view("AEIOUY")) {
        classes.vowel[0xBB + (vowel - 'A')] = true;
        classes.vowel[0xD5 + (vowel - 'A')] = true;
    }
    for (int byte = 0xA1; byte <= 0xBA; ++byte)
        classes.otherText[byte] = true;
    classes.otherText[0x2D] = classes.otherText[0x2E] = classes.otherText[0x5C] = classes.otherText[0x5D]
        = true;
    classes.otherText[0xF0] = true;
    return classes;
}();

constexpr std::uint8_t romStringEnd = 0xFF;
constexpr std::uint8_t spaceByte = 0x00;
constexpr std::size_t shortestText = 3;
constexpr std::size_t longestText = 1200;
// A text this short may be one word, a name or a label.
constexpr std::size_t longestUnbrokenText = 14;
constexpr std::int64_t longestWord = 17;
constexpr std::size_t shortlistLength = 16;
// Follows from the two limits below: a fallback entry has at most 24 characters and differs from
// the query by at most 3, so a query above 27 could find none.
constexpr std::int64_t longestUnindexedQuery = 27;
constexpr std::int64_t fallbackLengthSlack = 3;
constexpr std::int64_t fallbackLongestEntry = 25;
constexpr std::size_t fallbackShortlistLength = 256;
constexpr double shortestLengthRatio = 0.6;
constexpr double longestLengthRatio = 1.6;
constexpr double acceptedScore = 0.72;
constexpr double certainScore = 0.95;
constexpr double clearLead = 0.06;

struct StringCounts {
    std::size_t letters = 0;
    std::size_t vowels = 0;
    std::size_t breaks = 0;
};

// Letters make most of the bytes and vowels between a fifth and four fifths of the letters.
bool isCandidate(std::size_t length, const StringCounts& counts)
{
    // Ratios are cross-multiplied to stay in integers. Ten bytes with 6 letters and 2 vowels pass,
    // as 6 <= 10 <= 24 and 60 >= 60; with 1 vowel they fail, as 6 > 5. Text over 14 bytes also
    // needs a break.
    return length >= shortestText && length <= longestText && counts.letters >= 3
        && counts.letters <= 5 * counts.vowels && 5 * counts.vowels <= 4 * counts.letters
        && 10 * counts.letters >= 6 * length && (counts.breaks >= 1 || length <= longestUnbrokenText);
}

std::string spokenText(std::span<const std::uint8_t> bytes)
{
    auto text = GameTextReader::decodeText(bytes);
    std::ranges::replace(text, '\n', ' ');
    return text;
}

// Counts characters, not UTF-8 bytes, so an accented letter weighs the same as a plain one.
// Signed, because lengths are subtracted from each other.
std::int64_t normalizedLength(const std::string& text)
{
    return std::int64_t(characters(QString::fromStdString(text)).size());
}

// Keeps the digits in order but loses the gaps between them: "route12to3" gives "123".
std::string digitsOf(const std::string& text)
{
    std::string digits;
    for (const auto& character : characters(QString::fromStdString(text)))
        if (prylreading::isDigit(character))
            digits += character.toStdString();
    return digits;
}

bool isLatinLetter(const QString& character)
{
    return character.size() == 1
        && ((character[0] >= u'a' && character[0] <= u'z') || (character[0] >= u'A' && character[0] <= u'Z')
            || character[0] == u'é' || character[0] == u'É');
}

bool isVowelLetter(const QString& character)
{
    return character.size() == 1 && QStringView(u"aeiouyAEIOUYéÉ").contains(character[0]);
}

// A word of game text: not too long, with a vowel once it has three letters, and capitals after small
// letters only in the games' own brand spelling.
bool looksLikeWord(const QString& piece)
{
    const auto letters = characters(prylreading::letters(piece));
    // The limit is exclusive: 16 letters pass, 17 do not.
    if (std::int64_t(letters.size()) >= longestWord)
        return false;
    if (letters.size() < 3)
        return true;
    if (std::ranges::none_of(letters, isVowelLetter))
        return false;
    // The first letter is left out, so "Pikachu" (no capitals in the rest) and "PIKACHU" (nothing
    // but capitals) pass, while "PikaChu" is mixed and fails.
    const auto rest = std::span(letters).subspan(1);
    const auto upper = std::ranges::count_if(rest, prylreading::isUpperCase);
    const auto mixed = upper > 0 && upper < std::ptrdiff_t(rest.size());
    return !mixed || piece.startsWith(u"POKé") || piece.startsWith(u"Poké");
}

// Removing repeats keeps an entry from being listed twice under one word and lets a repeated query
// word count as one hit.
std::vector<std::string> distinctWords(std::string_view text)
{
    auto result = RomTextIndex::words(text);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace

bool RomTextIndex::Contents::add(std::string text, std::string normalizedText, std::int64_t length)
{
    // The first spelling wins: after "Hello!", a later "HELLO" has the same normalized form and is
    // dropped. The set takes a copy, as the string itself is moved into the entry below.
    if (!normalizedForms.insert(normalizedText).second)
        return false;
    // The index the new entry is about to get. Entries and lengths must grow together, since the
    // word index addresses both by this number.
    const auto position = std::int32_t(entries.size());
    for (auto& word : distinctWords(text))
        wordIndex[std::move(word)].push_back(position);
    entries.push_back({ std::move(text), std::move(normalizedText) });
    lengths.push_back(length);
    return true;
}

void RomTextIndex::build(std::span<const std::uint8_t> rom)
{
    Contents contents;
    std::size_t start = 0;
    StringCounts counts;
    std::size_t position = 0;
    while (position < rom.size()) {
        const auto byte = rom[position];
        std::size_t step = 1;
        if (byte == romStringEnd) {
            // The cheap byte counts come first, so only likely strings are decoded. The length
            // tested leaves out the end byte, while the span decoded includes it. A string that
            // the image cuts off before an end byte is not indexed.
            if (isCandidate(position - start, counts)) {
                auto text = spokenText(rom.subspan(start, position - start + 1));
                if (looksLikeGameText(text)) {
                    auto key = prylreading::ReadingTextPolicy::normalized(text);
                    const auto length = normalizedLength(key);
                    contents.add(std::move(text), std::move(key), length);
                }
            }
            start = position + 1;
            counts = {};
        } else if (byteClasses.letter[byte]) {
            ++counts.letters;
            counts.vowels += byteClasses.vowel[byte];
        } else if (byte == spaceByte || byte == 0xFA || byte == 0xFB || byte == 0xFE) {
            ++counts.breaks;
        } else if (byte >= 0xF7 && byte <= 0xFD) {
            step = controlCodeLength(rom, position);
            // A zero step would never advance, so the scan stops here and what was gathered so far
            // is published.
            if (step == 0)
                break;
        } else if (!byteClasses.otherText[byte]) {
            start = position + 1;
            counts = {};
        }
        position += step;
    }
    // Contents go in before the flag is raised, both under `m_lock`, so whoever finds the flag set
    // under that lock also finds the finished contents.
    std::scoped_lock publication(m_lock);
    m_contents = std::move(contents);
    std::scoped_lock readiness(m_ready);
    m_readyFlag = true;
}

std::optional<std::string> RomTextIndex::bestMatch(std::string_view text) const
{
    // Held for the whole match, because the code below works on a reference into contents that
    // live names may grow.
    std::scoped_lock matching(m_lock);
    {
        std::scoped_lock readiness(m_ready);
        if (!m_readyFlag)
            return std::nullopt;
    }
    const auto query = prylreading::ReadingTextPolicy::normalized(text);
    const auto queryLength = normalizedLength(query);
    if (queryLength < 3)
        return std::nullopt;
    const auto& contents = m_contents;
    const auto lengthDifference
        = [&](std::int32_t entry) { return std::abs(contents.lengths[std::size_t(entry)] - queryLength); };

    // For each entry, how many distinct words it shares with the query.
    std::map<std::int32_t, int> hits;
    for (const auto& word : distinctWords(text))
        if (const auto indexed = contents.wordIndex.find(word); indexed != contents.wordIndex.end())
            for (const auto entry : indexed->second)
                ++hits[entry];

    std::vector<std::int32_t> shortlist;
    if (!hits.empty()) {
        for (const auto& [entry, count] : hits)
            shortlist.push_back(entry);
        // Most shared words first, then the closest length, then the lower index, which makes the
        // order and the cut below repeatable.
        std::ranges::sort(shortlist, [&](std::int32_t a, std::int32_t b) {
            return std::tuple(-hits.at(a), lengthDifference(a), a)
                < std::tuple(-hits.at(b), lengthDifference(b), b);
        });
        shortlist.resize(std::min(shortlist.size(), shortlistLength));
    } else if (queryLength <= longestUnindexedQuery) {
        for (std::int32_t entry = 0; entry < std::int32_t(contents.entries.size()); ++entry)
            if (lengthDifference(entry) <= fallbackLengthSlack
                && contents.lengths[std::size_t(entry)] < fallbackLongestEntry)
                shortlist.push_back(entry);
        std::ranges::stable_sort(shortlist, {}, lengthDifference);
        shortlist.resize(std::min(shortlist.size(), fallbackShortlistLength));
    }

    const auto queryDigits = digitsOf(query);
    std::optional<std::int32_t> best;
    double bestScore = 0;
    double runnerUpScore = 0;
    for (const auto entry : shortlist) {
        // A query of 10 characters considers entries of 6 to 16. The divisor is at least 3 here.
        const auto ratio = double(contents.lengths[std::size_t(entry)]) / double(queryLength);
        if (ratio < shortestLengthRatio || ratio > longestLengthRatio)
            continue;
        const auto& candidate = contents.entries[std::size_t(entry)].normalized;
        // Differing numbers rule an entry out however alike the rest is: "route12" and "route13"
        // would score 1 - 1/7, about 0.86, and be accepted. When only one side has digits, the
        // score decides.
        if (const auto digits = digitsOf(candidate);
            !queryDigits.empty() && !digits.empty() && digits != queryDigits)
            continue;
        const auto score = TextSimilarity::similarity(candidate, query);
        // A dethroned best becomes the runner-up. A tie goes to the other branch and raises the
        // runner-up to the best score, leaving no lead.
        if (!best ? score > 0 : score > bestScore) {
            runnerUpScore = best ? bestScore : runnerUpScore;
            best = entry;
            bestScore = score;
        } else {
            runnerUpScore = std::max(runnerUpScore, score);
        }
    }
    // Two similar texts make the answer ambiguous: 0.85 against 0.80 leads by only 0.05 and is
    // refused. From 0.95 on, or without a rival above zero, no lead is needed.
    const auto clearlyBest
        = bestScore >= certainScore || runnerUpScore <= 0 || bestScore - runnerUpScore >= clearLead;
    if (!best || bestScore < acceptedScore || !clearlyBest)
        return std::nullopt;
    return contents.entries[std::size_t(*best)].text;
}

void RomTextIndex::addLiveNames(const std::vector<std::string>& names)
{
    std::scoped_lock adding(m_lock);
    {
        std::scoped_lock readiness(m_ready);
        if (!m_readyFlag)
            return;
    }
    for (const auto& name : names) {
        auto key = prylreading::ReadingTextPolicy::normalized(name);
        const auto length = normalizedLength(key);
        // Names may be one character shorter than ROM strings and skip the prose test. A name
        // whose normalized form is already indexed changes nothing.
        if (length >= 2)
            m_contents.add(name, std::move(key), length);
    }
}

std::vector<std::string> RomTextIndex::words(std::string_view text)
{
    std::vector<std::string> result;
    QString piece;
    int pieceLength = 0;
    bool pieceHasDigit = false;
    // Closes the current run: "Go to Route 1" yields "route" and "1", as "go" and "to" are too
    // short and hold no digit.
    const auto finishPiece = [&] {
        if (pieceLength > 2 || pieceHasDigit)
            result.push_back(piece.toLower().toStdString());
        piece.clear();
        pieceLength = 0;
        pieceHasDigit = false;
    };
    for (const auto& character : characters(prylreading::fromUtf8(text))) {
        const auto digit = prylreading::isDigit(character);
        if (!digit && !prylreading::isLetter(character)) {
            finishPiece();
            continue;
        }
        piece += character;
        ++pieceLength;
        pieceHasDigit = pieceHasDigit || digit;
    }
    // A text ending in a letter or digit has no separator to close its last run.
    finishPiece();
    return result;
}

bool RomTextIndex::looksLikeGameText(std::string_view text)
{
    const auto string = prylreading::fromUtf8(text);
    const auto all = characters(string);
    const auto latin = std::ranges::count_if(all, isLatinLetter);
    const auto notSpace
        = std::ranges::count_if(all, [](const QString& character) { return character != " "; });
    // Needs three Latin letters making up at least 60% of the characters other than spaces. "HP
    // 25/25" has only two and fails.
    if (latin < 3 || 10 * latin < 6 * notSpace)
        return false;
    // One implausible word rejects the whole text.
    return std::ranges::all_of(prylreading::words(string), looksLikeWord);
}

} // namespace prylfeatures
