/*
 * Checks the steps that lead from recognized text to a screen reading. Candidates with boxes in
 * picture fractions become cleaned text lines in native pixels, a cursor arrow is looked for in
 * the brightness picture, and reading combines both into static text and a selected option. A
 * separate measure tells how much of two sample sets differs. The tests share helpers but no
 * state, so each case depends only on the data it builds.
 */
#include "PrylReading/ReadingOCRPolicy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace prylreading;
using testing::ElementsAre;

// A candidate whose box is given in native top-left pixels of a 240 by 160 picture.
RecognizedTextCandidate candidate(std::string text, Rect native, float confidence = 0.9f)
{
    // The box is stored as fractions with y counted from the bottom of the picture, so the native
    // bottom edge is flipped: a top of 100 and a height of 10 give 1 - 110 / 160 = 0.3125.
    return RecognizedTextCandidate { std::move(text), confidence,
        Rect {
            native.x / 240, 1 - (native.y + native.height) / 160, native.width / 240, native.height / 160 } };
}

std::vector<TextLine> linesOf(const std::vector<RecognizedTextCandidate>& candidates)
{
    return ReadingOCRPolicy::lines(candidates, 240, 160);
}

TEST(ReadingOCRPolicyTest, WordsWithoutVowelsOrBrokenCapitalsAreNoise)
{
    struct Case {
        const char* word;
        bool isWord;
    };
    // The two-letter "Mt." and "HP" pass without a vowel, while the longer "xkcd" and "PKMN" do
    // not. One small letter after capitals, or an é among them, is accepted, but not the mixture
    // in "HeLLO".
    for (const auto& [word, isWord] : {
             Case { "xkcd", false },
             Case { "Mt.", true },
             Case { "12", true },
             Case { "a", true },
             Case { "HP", true },
             Case { "PKMN", false },
             Case { "2nd", true },
             Case { "TRAINERs", true },
             Case { "HeLLO", false },
             Case { "POKéMON", true },
             Case { "Hello", true },
         })
        EXPECT_EQ(ReadingOCRPolicy::looksLikeAWord(word), isWord) << word;
}

TEST(ReadingOCRPolicyTest, ArrowLikeCharactersAreNeitherTextNorPunctuationOfText)
{
    for (const char* arrow : { "▶", ">", "-", "*" })
        EXPECT_TRUE(ReadingOCRPolicy::isArrowLike(arrow)) << arrow;
    // Quotes, an opening bracket or an ellipsis can begin real text, so they must not be taken for
    // a cursor.
    for (const char* text : { "…", "\"", "'", "(", "?", "!", ".", "A", "é", "7" })
        EXPECT_FALSE(ReadingOCRPolicy::isArrowLike(text)) << text;
}

TEST(ReadingOCRPolicyTest, CandidatesBecomeLinesWithoutCursorGlyphsOrNoise)
{
    struct Case {
        const char* text;
        float confidence;
        std::vector<TextLine> lines;
    };
    const Rect box { 40, 100, 60, 10 };
    // A confidence of 0.5 is just enough. Dropping the arrow moves the left edge from 40 to 47 and
    // cuts the width from 60 to 53, so the right edge stays at 100, whereas dropping a noise word
    // inside the line leaves the box alone. A lone "a" gives no line although it passes as a word.
    for (const auto& [text, confidence, lines] : {
             Case { "Hello there", 0.49f, {} },
             Case { "  Hello there\n", 0.5f, { { "Hello there", box } } },
             Case { "▶ FIGHT", 0.9f, { { "FIGHT", Rect { 47, 100, 53, 10 } } } },
             Case { "▶", 0.9f, {} },
             Case { "a", 0.9f, {} },
             Case { "Go xkcd now", 0.9f, { { "Go now", box } } },
         }) {
        const auto made = linesOf({ candidate(text, box, confidence) });
        // Stops the test on a differing count, so the loop below cannot index past the expected
        // lines.
        ASSERT_EQ(made.size(), lines.size()) << text;
        for (std::size_t index = 0; index < made.size(); ++index) {
            EXPECT_EQ(made[index].text, lines[index].text);
            // The frame was turned into fractions and back, so rounding rules out an exact
            // comparison.
            EXPECT_NEAR(made[index].frame.x, lines[index].frame.x, 1e-9);
            EXPECT_NEAR(made[index].frame.y, lines[index].frame.y, 1e-9);
            EXPECT_NEAR(made[index].frame.width, lines[index].frame.width, 1e-9);
            EXPECT_NEAR(made[index].frame.height, lines[index].frame.height, 1e-9);
        }
    }
}

TEST(ReadingOCRPolicyTest, LinesWithinFourPixelsShareARow)
{
    struct Case {
        double rightLineTop;
        std::vector<std::string> order;
    };
    // The left line's top is 50. Tops of 53 and 47 are 3 pixels away and count as the same row,
    // ordered from left to right. A top of 55 makes a lower row and 45 a higher one, which puts
    // "Right" first.
    for (const auto& [top, order] : {
             Case { 53, { "Left", "Right" } },
             Case { 47, { "Left", "Right" } },
             Case { 55, { "Left", "Right" } },
             Case { 45, { "Right", "Left" } },
         }) {
        std::vector<std::string> texts;
        // "Right" is passed first, so the expected order cannot simply come from the order of the
        // input.
        for (const auto& line :
            linesOf({ candidate("Right", { 120, top, 40, 10 }), candidate("Left", { 10, 50, 40, 10 }) }))
            texts.push_back(line.text);
        EXPECT_EQ(texts, order) << top;
    }
}

// A white picture with the cursor arrow's ink drawn black with its top-left at (x, y).
Luminance pictureWithArrow(int width, int height, std::optional<Point> arrow)
{
    std::vector<std::uint8_t> pixels(std::size_t(width * height), 255);
    // The nine rows are 1, 2, 3, 4, 5, 4, 3, 2 and 1 pixels wide, a triangle pointing right. The
    // arrow must lie wholly inside the picture, since the indices are not checked.
    if (arrow)
        for (int row = 0; row < 9; ++row)
            for (int column = 0; column <= std::min(row, 8 - row); ++column)
                pixels[std::size_t((int(arrow->y) + row) * width + int(arrow->x) + column)] = 0;
    return Luminance(std::move(pixels), width, height);
}

TEST(ReadingOCRPolicyTest, FindsTheArrowOnlyWithBrightSpaceAroundIt)
{
    struct Case {
        int width;
        int height;
        std::optional<Point> arrow;
        std::optional<Point> found;
    };
    // The result is the arrow's top-left corner. One bright pixel above and to the left is enough,
    // as at (1, 1), but an arrow touching the top edge is not found. A picture 7 pixels wide gives
    // no cursor.
    for (const auto& [width, height, arrow, found] : {
             Case { 240, 160, Point { 20, 100 }, Point { 20, 100 } },
             Case { 240, 160, Point { 1, 1 }, Point { 1, 1 } },
             Case { 240, 160, Point { 20, 0 }, std::nullopt },
             Case { 240, 160, std::nullopt, std::nullopt },
             Case { 7, 160, std::nullopt, std::nullopt },
         })
        EXPECT_EQ(ReadingOCRPolicy::findCursor(pictureWithArrow(width, height, arrow)), found);

    // A filled block is not an arrow.
    auto block = pictureWithArrow(240, 160, std::nullopt).pixels();
    // The block has the arrow's 5 by 9 extent and inks every pixel the arrow would, so it is
    // turned down for the ink in places that should be bright.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 5; ++column)
            block[std::size_t((50 + row) * 240 + 50 + column)] = 0;
    EXPECT_EQ(ReadingOCRPolicy::findCursor(Luminance(block, 240, 160)), std::nullopt);
}

TEST(ReadingOCRPolicyTest, ChangedFractionCountsSamplesThatMovedMoreThan32)
{
    struct Case {
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        double fraction;
    };
    // A step of 33 counts and one of 32 does not, so one of two samples gives 0.5. A fall counts
    // like a rise. Empty sets and sets of unequal length count as wholly changed.
    for (const auto& [a, b, fraction] : {
             Case { { 0, 0 }, { 33, 32 }, 0.5 },
             Case { {}, {}, 1.0 },
             Case { { 1, 2, 3 }, { 1, 2 }, 1.0 },
             Case { { 200, 0, 0, 0 }, { 0, 0, 0, 0 }, 0.25 },
         })
        EXPECT_EQ(ReadingOCRPolicy::changedFraction(a, b), fraction);
}

TEST(ReadingOCRPolicyTest, TheOptionRightOfTheCursorAndItsColumnAreNotStaticText)
{
    const std::vector<TextLine> screen {
        { "Which one?", Rect { 10, 20, 100, 10 } },
        { "Bulbasaur", Rect { 160, 60, 60, 10 } },
        { "Squirtle", Rect { 160, 76, 60, 10 } },
        { "Charmander", Rect { 160, 92, 70, 10 } },
    };
    // The cursor is 10 pixels left of "Squirtle" and level with it. The names above and below
    // share its left edge of 160, so they are taken out of the static lines with it, while the
    // question at 10 stays.
    const auto picked = ReadingOCRPolicy::reading(screen, Point { 150, 76 });
    EXPECT_THAT(picked.allLines, ElementsAre("Which one?", "Bulbasaur", "Squirtle", "Charmander"));
    EXPECT_THAT(picked.staticLines, ElementsAre("Which one?"));
    EXPECT_EQ(picked.selectedOption, "Squirtle");
    EXPECT_EQ(picked.cursor, (Point { 150, 76 }));

    // An arrow too far left of every label selects nothing and is dropped.
    const auto farAway = ReadingOCRPolicy::reading(screen, Point { 130, 76 });
    // The expected reading is built from the result's own lines, so this checks that every line
    // became static and that neither an option nor a cursor was set.
    EXPECT_EQ(farAway, ScreenReading(farAway.allLines, farAway.allLines, std::nullopt, std::nullopt));
    EXPECT_TRUE(ReadingOCRPolicy::reading({}, Point { 1, 1 }).isEmpty());
}

TEST(ReadingOCRPolicyTest, OptionsOnTheSameRowJoinTheSelectedOne)
{
    const std::vector<TextLine> screen {
        { "What will PIKACHU do?", Rect { 8, 120, 90, 10 } },
        { "FIGHT", Rect { 140, 120, 30, 10 } },
        { "BAG", Rect { 200, 120, 20, 10 } },
        { "POKéMON", Rect { 140, 136, 40, 10 } },
        { "RUN", Rect { 200, 136, 20, 10 } },
    };
    // "BAG" is the label to the right of the cursor. "FIGHT" shares its row and "RUN" its column,
    // while "POKéMON" shares neither and lines up only with "FIGHT". The question stays static
    // although its top is also 120.
    const auto picked = ReadingOCRPolicy::reading(screen, Point { 190, 120 });
    EXPECT_EQ(picked.selectedOption, "BAG");
    EXPECT_THAT(picked.staticLines, ElementsAre("What will PIKACHU do?"));
}

} // namespace
