/*
 * Pins down how screen texts are compared, from single strings up to whole readings. Normalizing
 * strips a text to lower-case letters and numbers, similarity scores two texts in that form, and
 * the other two functions find the lines not yet read and the share of words backed by a
 * reference. The cases are tables of inputs and exact results, with no state between them.
 */
#include "PrylReading/ReadingTextPolicy.hpp"

#include <gtest/gtest.h>

namespace prylreading {
namespace {

using Lines = std::vector<std::string>;

struct SimilarityCase {
    const char* a;
    const char* b;
    double similarity;
};

TEST(ReadingTextSimilarity, ComparesTheNormalizedTexts)
{
    // The score is 1 minus the edits over the longer length: "kitten" and "sitting" differ by 3
    // edits in 7 letters, giving 4/7. Two texts that normalize to nothing are equal. Both ways of
    // encoding é match, but é against a plain e costs one edit.
    const SimilarityCase cases[] { { "", "!!", 1.0 }, { "", "a", 0.0 }, { "a", "", 0.0 },
        { "Hello!", "hello", 1.0 }, { "abcd", "abed", 0.75 }, { "kitten", "sitting", 1.0 - 3.0 / 7.0 },
        { "sitting", "kitten", 1.0 - 3.0 / 7.0 }, { "ROUTE 1", "Route 1", 1.0 },
        { "Café", "cafe\u0301", 1.0 }, { "½ cup", "½CUP", 1.0 }, { "POKéMON", "POKEMON", 1.0 - 1.0 / 7.0 } };
    for (const auto& [a, b, similarity] : cases)
        EXPECT_DOUBLE_EQ(ReadingTextPolicy::similarity(a, b), similarity) << a << " / " << b;
}

TEST(ReadingTextNormalized, KeepsLowerCasedLettersAndNumbers)
{
    EXPECT_EQ(ReadingTextPolicy::normalized("PROF. OAK's No.5 ♂ …"), "profoaksno5");
    // The é keeps its accent, and ½ counts as a number.
    EXPECT_EQ(ReadingTextPolicy::normalized("ÉCLAIR ½"), "éclair½");
    EXPECT_EQ(ReadingTextPolicy::normalized(" !? "), "");
}

struct UnreadCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Lines lines;
    Lines previous;
    Lines unread;
};

class ReadingTextLinesNotAlreadyRead : public testing::TestWithParam<UnreadCase> { };

TEST_P(ReadingTextLinesNotAlreadyRead, LeavesOutWhatWasRead)
{
    EXPECT_EQ(
        ReadingTextPolicy::linesNotAlreadyRead(GetParam().lines, GetParam().previous), GetParam().unread);
}

// When the screen scrolls, the end of the previous lines is the start of the new ones: after Ant,
// Bee, Cat, the lines Bee, Cat, Dog leave just Dog. The overlap may contain misreadings such as
// "ta1l", and the same text broken at another place is not new.
INSTANTIATE_TEST_SUITE_P(Cases, ReadingTextLinesNotAlreadyRead,
    testing::Values(UnreadCase { "NothingNew", {}, { "A" }, {} },
        UnreadCase { "NothingBefore", { "B", "C", "D" }, {}, { "B", "C", "D" } },
        UnreadCase { "SameLines", { "A", "B" }, { "A", "B" }, {} },
        UnreadCase { "ScrolledOnByOne", { "Bee", "Cat", "Dog" }, { "Ant", "Bee", "Cat" }, { "Dog" } },
        UnreadCase { "ScrolledOnByOneLetters", { "B", "C", "D" }, { "A", "B", "C" }, { "D" } },
        UnreadCase { "AllOverlapping", { "B", "C", "D" }, { "A", "B", "C", "D" }, {} },
        UnreadCase { "OverlapDespiteRecognitionErrors", { "The grass is tall", "Watch out" },
            { "Hello there", "The grass is ta1l" }, { "Watch out" } },
        UnreadCase {
            "SameTextSplitDifferently", { "Hello there my", "friend" }, { "Hello there", "my friend" }, {} },
        UnreadCase { "NewLinesAmongOld", { "Totally new line", "Hello there" },
            { "Hello there", "Goodbye now" }, { "Totally new line" } }),
    [](const auto& info) { return std::string(info.param.name); });

struct CoverageCase {
    const char* text;
    const char* reference;
    double coverage;
};

TEST(ReadingTextWordCoverage, CountsBackedSignificantWords)
{
    // "an ox" has no word long enough to count and gives 0. A slightly misread word is still
    // backed, and a repeated word counts each time, so "the the cat" scores 2 of 3.
    const CoverageCase cases[] { { "an ox", "anything", 0.0 }, { "hello world", "", 0.0 },
        { "Hello wrld", "hello world", 1.0 }, { "Hello there friend", "hello friend", 2.0 / 3.0 },
        { "the the cat", "the dog", 2.0 / 3.0 } };
    for (const auto& [text, reference, coverage] : cases)
        EXPECT_DOUBLE_EQ(ReadingTextPolicy::wordCoverage(text, reference), coverage) << text;
}

} // namespace
} // namespace prylreading
