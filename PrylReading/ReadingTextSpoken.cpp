/*
 * Prepares screen text for the voice in two independent steps: cleaning drops button words near
 * the start and immediate repeats, and speaking rewrites the text word by word. An expansion found
 * for a word is final; words without one get brand spellings and calmed capitals instead.
 * Expansion and speaking call each other, because what follows the dot in a word such as
 * "PROF.OAK" is itself spoken. The pronunciation tables need lower-case keys, since words are
 * lowered before the lookup.
 */
#include "PrylReading/ReadingTextPolicy.hpp"

#include "PrylReading/TextCharacters.hpp"

#include <QtCore/QHash>

#include <algorithm>
#include <charconv>
#include <utility>

namespace prylreading {
namespace {

using Table = QHash<QString, QString>;

const QStringList& screenChrome()
{
    static const QStringList words { "NEXT", "BACK", "MOVE", "OK", "SELECT", "CANCEL" };
    return words;
}

// Looked up with the dot still on the word. Once trimmed, "no." would be the same as the ordinary
// word "no".
const Table& exactPronunciations()
{
    static const Table table { { "no.", "number" }, { "nos.", "numbers" } };
    return table;
}

// Consulted only for words not wholly in capitals, so "Hm" is a sound here while "HM" goes on to
// `pronunciations`.
const Table& interjections()
{
    static const Table table { { "hm", "hmm" }, { "hmm", "hmm" }, { "hmmm", "hmmm" }, { "mm", "mmm" },
        { "mmm", "mmm" }, { "hmph", "humph" }, { "grr", "grrr" }, { "brr", "brrr" }, { "shh", "shhh" },
        { "sss", "sss" } };
    return table;
}

const Table& pronunciations()
{
    static const Table table { { "prof", "Professor" }, { "mr", "Mister" }, { "mrs", "Missus" },
        { "ms", "Miss" }, { "dr", "Doctor" }, { "jr", "Junior" }, { "sr", "Senior" }, { "vs", "versus" },
        { "idno", "ID number" }, { "lv", "level" }, { "hp", "H P" }, { "pp", "P P" }, { "exp", "experience" },
        { "pc", "P C" }, { "tv", "T V" }, { "atk", "attack" }, { "def", "defense" }, { "sp", "special" },
        { "spd", "speed" }, { "acc", "accuracy" }, { "pkmn", "Pokémon" }, { "pkrs", "Pokérus" },
        { "ot", "original trainer" }, { "ok", "okay" }, { "tm", "T M" }, { "hm", "H M" } };
    return table;
}

// Abbreviations that are ordinary words unless written in capitals.
const QStringList& shoutedOnly()
{
    static const QStringList words { "hm", "tm", "pp", "hp", "ot", "sp", "pc", "tv", "atk", "def", "acc",
        "spd", "exp" };
    return words;
}

// The longer words before "POKé", which they contain.
const std::vector<std::pair<QString, QString>>& brandSpellings()
{
    static const std::vector<std::pair<QString, QString>> spellings { { "POKéMON", "Pokémon" },
        { "POKEMON", "Pokémon" }, { "POKéDEX", "Pokédex" }, { "POKéMART", "PokéMart" },
        { "POKéNAV", "PokéNav" }, { "POKé", "Poké" } };
    return spellings;
}

// Compared with a word's letters alone, and only after expansion found nothing: "EXP+" is in no
// table, but its letters "EXP" keep it from becoming "Exp+".
const QStringList& keptCapitals()
{
    static const QStringList words { "HP", "PP", "TM", "HM", "EXP", "OK" };
    return words;
}

// One misread letter in "SELECT" already fails, 1 - 1/6 being about 0.83, while one extra letter
// on it passes with 1 - 1/7, about 0.86.
constexpr double chromeLikeness = 0.85;
constexpr qsizetype chromePositions = 4;

bool isChromeWord(const QString& word)
{
    const auto wordLetters = letters(word);
    const auto count = characters(wordLetters).size();
    // Requiring capitals keeps "Move" or "back" in an ordinary sentence from being taken for a
    // button.
    if (count < 2 || count > 8 || !isUpperCase(wordLetters))
        return false;
    return std::ranges::any_of(screenChrome(), [&](const QString& chrome) {
        return ReadingTextPolicy::similarity(wordLetters.toStdString(), chrome.toStdString())
            >= chromeLikeness;
    });
}

QString joinedWords(const std::vector<QString>& words)
{
    QString text;
    for (const auto& word : words)
        text += (text.isEmpty() ? "" : " ") + word;
    return text;
}

// A decimal integer with an optional sign and nothing else, written back in plain decimal.
std::optional<QString> plainInteger(const QString& text)
{
    auto digits = text.toStdString();
    // `from_chars` accepts a leading minus but no plus, so the plus is taken off first.
    if (!digits.empty() && digits.front() == '+')
        digits.erase(0, 1);
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits.size() == 1))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Anything after the digits, or a value beyond `long long`, means no number.
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    // Writing the value back drops leading zeros, so "TM01" ends up as "T M 1".
    return QString::number(value);
}

// Of what follows the sign only numbers and commas are kept: "¥1,200" gives "1,200 Poké Dollars".
// A sign without any number gives none.
std::optional<QString> moneyAmount(const QString& core)
{
    if (!core.startsWith(u'¥'))
        return std::nullopt;
    QString amount;
    bool hasNumber = false;
    for (const auto& character : characters(core.mid(1))) {
        if (isNumber(character) || character == ",") {
            amount += character;
            hasNumber = hasNumber || isNumber(character);
        }
    }
    if (!hasNumber)
        return std::nullopt;
    return amount + " Poké Dollars";
}

// Needs a non-empty `core`, since it takes the first character. The search for the dot starts
// after that character, so the head is never empty. "PROF.OAK" splits into "prof" and "OAK" and
// becomes "Professor Oak"; the recursion ends because the tail is shorter than the word.
std::optional<QString> dottedTitle(const QString& core)
{
    const auto dot = core.indexOf(u'.', characters(core).front().size());
    if (dot < 0)
        return std::nullopt;
    const auto head = core.left(dot).toLower();
    const auto tail = core.mid(dot + 1);
    if (tail.isEmpty() || tail.contains(u' ') || !pronunciations().contains(head))
        return std::nullopt;
    return pronunciations().value(head) + " "
        + QString::fromStdString(ReadingTextPolicy::spoken(tail.toStdString()));
}

// The rules are tried in order and the first that answers wins: the exact word, an interjection or
// a numbered TM or HM, money, a dotted title, then the plain abbreviation.
std::optional<QString> wordExpansion(const QString& word)
{
    static const QString marks = ",:;!?";
    static const QString coreEdges = ".,:;!?/";
    const auto wordCharacters = characters(word);
    if (wordCharacters.empty())
        return std::nullopt;
    // Only the last character can survive as punctuation, and only if it is in `marks`. A closing
    // dot is dropped: "Dr." gives "Doctor", "HP!" gives "H P!".
    const auto mark = marks.contains(wordCharacters.back()) ? wordCharacters.back() : QString();
    const auto marked = [&](const QString& value) { return std::optional<QString>(value + mark); };

    if (const auto exact = exactPronunciations().find(word.toLower()); exact != exactPronunciations().end())
        return marked(*exact);
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && coreEdges.contains(word[begin]))
        ++begin;
    while (end > begin && coreEdges.contains(word[end - 1]))
        --end;
    const auto core = word.mid(begin, end - begin);
    if (core.isEmpty())
        return std::nullopt;
    const auto lower = core.toLower();
    const auto coreLetters = letters(core);
    // `isUpperCase` also holds for text without letters, so a bare number would count as shouted
    // without the first test.
    const auto shouted = !coreLetters.isEmpty() && isUpperCase(coreLetters);
    if (!shouted) {
        if (const auto interjection = interjections().find(lower); interjection != interjections().end())
            return marked(*interjection);
    } else if (characters(coreLetters).size() == 2 && (lower.startsWith("tm") || lower.startsWith("hm"))) {
        const auto coreCharacters = characters(core);
        // A bare "HM" has nothing after its letters and falls through to the table, which gives "H
        // M".
        if (coreCharacters.size() > 2) {
            const auto number = plainInteger(core.mid(coreCharacters[0].size() + coreCharacters[1].size()));
            if (number)
                return marked((lower.startsWith("tm") ? "T M " : "H M ") + *number);
        }
    }
    if (const auto money = moneyAmount(core))
        return marked(*money);
    if (const auto title = dottedTitle(core))
        return marked(*title);
    if (const auto spoken = pronunciations().find(lower); spoken != pronunciations().end()) {
        // "Exp" is left as written while "EXP" becomes "experience"; "mr" is not in that list and
        // expands in any case.
        if (!shouted && shoutedOnly().contains(lower))
            return std::nullopt;
        return marked(*spoken);
    }
    return std::nullopt;
}

// A word of more than two letters written in capitals, save the kept ones, with only its first letter so.
QString calmed(const QString& word)
{
    const auto wordLetters = letters(word);
    if (characters(wordLetters).size() <= 2 || !isUpperCase(wordLetters)
        || keptCapitals().contains(wordLetters))
        return word;
    auto result = word.toLower();
    const auto wordCharacters = characters(result);
    qsizetype position = 0;
    // The first letter may follow punctuation, so it has to be searched for: "(HELLO)" becomes
    // "(Hello)". The position counts UTF-16 units, as `left` and `mid` expect.
    for (const auto& character : wordCharacters) {
        if (isLetter(character))
            return result.left(position) + character.toUpper() + result.mid(position + character.size());
        position += character.size();
    }
    return result;
}

} // namespace

std::string ReadingTextPolicy::cleanedScreenText(std::string_view text)
{
    auto remaining = words(fromUtf8(text));
    // The position advances only past a word that stays, because erasing moves the next word into
    // its place. The limit therefore counts kept words, and a longer run of button words goes
    // entirely.
    for (qsizetype position = 0; position < chromePositions && position < qsizetype(remaining.size());) {
        if (isChromeWord(remaining[std::size_t(position)]))
            remaining.erase(remaining.begin() + position);
        else
            ++position;
    }
    std::vector<QString> kept;
    std::string lastKey;
    for (const auto& word : remaining) {
        auto key = normalized(word.toStdString());
        // Only neighbours are compared: "very VERY good" loses its second word, a later repeat
        // stays. A word without letters or numbers has an empty key and is kept, and it also
        // separates equal words on either side.
        if (!key.empty() && key == lastKey)
            continue;
        kept.push_back(word);
        lastKey = std::move(key);
    }
    const auto cleaned = joinedWords(kept);
    // Numbers do not count here, so text made of digits alone comes back empty.
    if (characters(letters(cleaned)).size() <= 1)
        return {};
    return cleaned.toStdString();
}

std::optional<std::string> ReadingTextPolicy::expansion(std::string_view word)
{
    if (const auto expanded = wordExpansion(fromUtf8(word)))
        return expanded->toStdString();
    return std::nullopt;
}

std::string ReadingTextPolicy::spoken(std::string_view text)
{
    std::vector<QString> result;
    for (auto word : words(fromUtf8(text))) {
        if (const auto expanded = wordExpansion(word)) {
            result.push_back(*expanded);
            continue;
        }
        // The replacement is case-sensitive and follows the table's order. "POKéMON" becomes
        // "Pokémon", which is no longer all capitals, so `calmed` leaves it as it is.
        for (const auto& [written, spelled] : brandSpellings())
            word.replace(written, spelled);
        result.push_back(calmed(word));
    }
    return joinedWords(result).toStdString();
}

} // namespace prylreading
