/*
 * Checks two text helpers against literal results: one wraps known names in a phonetic link, the
 * other scores how alike two readings are. Both are called as static functions, so no test depends
 * on another.
 */
#include "PrylFeatures/text/Pronunciation.hpp"
#include "PrylFeatures/text/TextSimilarity.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

struct PronunciationCase {
    const char* text;
    const char* marked;
};

TEST(Pronunciation, MarksUpKnownNamesAsWritten)
{
    // Matching ignores letter case and the link keeps the spelling of the input. A name followed
    // by an apostrophe or a digit is still marked, but one with a letter after it or an apostrophe
    // before it is left alone.
    const PronunciationCase cases[] {
        { "I choose you, PIKACHU!", "I choose you, [PIKACHU](/pˈikɑʧˌu/)!" },
        { "Pikachu's", "[Pikachu](/pˈikɑʧˌu/)'s" },
        { "Pikachus", "Pikachus" },
        { "'Pikachu", "'Pikachu" },
        { "Mewtwo and Mew", "[Mewtwo](/mjˈutu/) and [Mew](/mju/)" },
        { "POKéMON CENTER", "[POKéMON](/pˈOkAmˌɑn/) CENTER" },
        { "POKÉDEX", "[POKÉDEX](/pˈOkAdˌɛks/)" },
        { "Welcome to the PokéMart in Kanto.",
            "Welcome to the [PokéMart](/pˈOkAmˌɑɹt/) in [Kanto](/kˈæntO/)." },
        { "A wild HO-OH appeared", "A wild [HO-OH](/hˈO ˈO/) appeared" },
        { "FARFETCH'D", "[FARFETCH'D](/fˈɑɹfɛʧt/)" },
        { "Sandshrew2", "[Sandshrew](/sˈændʃɹˌu/)2" },
        { "Pokéball", "Pokéball" },
        { "", "" },
        { "Nothing to mark here.", "Nothing to mark here." },
    };
    for (const auto& [text, marked] : cases)
        EXPECT_EQ(Pronunciation::applying(text), marked) << text;
}

TEST(TextSimilarity, IsTheReadingMeasure)
{
    EXPECT_DOUBLE_EQ(TextSimilarity::similarity("ROUTE 1", "Route 1"), 1.0);
    // Three edits turn one word into the other and the longer has seven letters, which leaves 4/7.
    EXPECT_DOUBLE_EQ(TextSimilarity::similarity("kitten", "sitting"), 1.0 - 3.0 / 7.0);
    // Punctuation does not count, so two texts without letters are equal, while a letter against
    // none scores 0.
    EXPECT_DOUBLE_EQ(TextSimilarity::similarity("...", ""), 1.0);
    EXPECT_DOUBLE_EQ(TextSimilarity::similarity("a", "?"), 0.0);
}

} // namespace
} // namespace prylfeatures
