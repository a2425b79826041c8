/*
 * Follows screen text on its way to the voice. Cleaning removes button labels and repeated words,
 * expansion gives the spoken form of one word or nothing if it has none, and spoken turns a whole
 * text into speech, with expansions such as "experience" for "EXP". Each test walks a table of
 * inputs and expected results.
 */
#include "PrylReading/ReadingTextPolicy.hpp"

#include <gtest/gtest.h>

namespace prylreading {
namespace {

struct TextCase {
    const char* text;
    const char* result;
};

TEST(ReadingTextCleanedScreenText, DropsButtonWordsAtTheStartAndRepeats)
{
    // "NEXT" is dropped as the fourth word but kept as the fifth. Labels match despite
    // punctuation, as in "N.EXT", but not in small letters or misspelt. A repeat is recognized
    // whatever its case or punctuation, and the first form is the one kept.
    const TextCase cases[] { { "OK  Hello hello world", "Hello world" }, { "A B C D NEXT", "A B C D NEXT" },
        { "A B C NEXT", "A B C" }, { "I !", "" }, { "NEXT BACK CANCEL Pick one", "Pick one" },
        { "N.EXT Pick one", "Pick one" }, { "NEXI Pick one", "NEXI Pick one" },
        { "next Pick one", "next Pick one" }, { "CANCEL", "" }, { "The end", "The end" },
        { "wait... wait!", "wait..." }, { "... !! ...", "" } };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(ReadingTextPolicy::cleanedScreenText(text), result) << text;
}

TEST(ReadingTextExpansion, SaysAbbreviationsAsTheVoiceShould)
{
    // An empty result means the word has no special form. Capitals can decide, as with "HM" and
    // "Hm...", and "TM05" loses its leading zero. Punctuation after the word is mostly carried
    // over, but the dot of an abbreviation goes.
    const std::pair<const char*, std::optional<std::string>> cases[] { { "HP", "H P" },
        { "hp", std::nullopt }, { "Hm...", "hmm" }, { "HM", "H M" }, { "TM28:", "T M 28:" },
        { "TM05", "T M 5" }, { "HM-3", "H M -3" }, { "TMX", std::nullopt }, { "No.", "number" },
        { "Nos.", "numbers" }, { "...", std::nullopt }, { "PKMN!", "Pokémon!" }, { "Prof.", "Professor" },
        { "prof", "Professor" }, { "Mr.Fuji", "Mister Fuji" }, { "PROF.OAK,", "Professor Oak," },
        { "Dr.X Y", std::nullopt }, { "¥1,200", "1,200 Poké Dollars" }, { "¥1,200!", "1,200 Poké Dollars!" },
        { "¥,", std::nullopt }, { "grr?", "grrr?" }, { "GRR", std::nullopt }, { "Route", std::nullopt },
        { "def", std::nullopt }, { "DEF", "defense" } };
    for (const auto& [word, spoken] : cases)
        EXPECT_EQ(ReadingTextPolicy::expansion(word), spoken) << word;
}

TEST(ReadingTextSpoken, TurnsScreenTextIntoSpeech)
{
    // Words in capitals become capitalized words, even after an apostrophe, a quote or an accented
    // first letter, while abbreviations such as "HP" are spelled out.
    const TextCase cases[] { { "  POKéMON  CENTER ", "Pokémon Center" }, { "EXP", "experience" },
        { "YES", "Yes" }, { "OK", "okay" }, { "ROUTE 1", "Route 1" }, { "OAK'S LAB", "Oak's Lab" },
        { "\"HELLO\"", "\"Hello\"" }, { "Go to the POKéMART now", "Go to the PokéMart now" },
        { "POKéNAV", "PokéNav" }, { "PP UP", "P P UP" },
        { "Your MON has 20 HP left.", "Your Mon has 20 H P left." }, { "ÉCOLE", "École" } };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(ReadingTextPolicy::spoken(text), result) << text;
}

} // namespace
} // namespace prylreading
