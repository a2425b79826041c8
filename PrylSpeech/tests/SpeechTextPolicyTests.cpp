/*
 * Checks the rules for text that is to be spoken and for data that comes back: cutting into
 * sentences, the time allowed for the first audio, the slower delivery of questions, and telling
 * audio from other data. Several texts are built so that their length sits right at a limit. The
 * audio rule runs from a table of cases, each with its first bytes, size and content type.
 */
#include "PrylSpeech/SpeechTextPolicy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using prylspeech::SpeechTextPolicy;
using testing::ElementsAre;

// `count` characters of sentences "Abcd." with spaces between them, cut to length.
std::string sentencesOfLength(std::size_t count)
{
    std::string text;
    while (text.size() < count)
        text += "Abcd. ";
    text.resize(count);
    // A space at the end would be trimmed away and shorten the text, so a letter takes its place:
    // 6 gives "Abcd.x". `count` must not be 0, since back() needs a character.
    if (text.back() == ' ')
        text.back() = 'x';
    return text;
}

TEST(SpeechTextPolicy, TextsWithoutLettersOrDigitsHaveNoSentences)
{
    EXPECT_TRUE(SpeechTextPolicy::sentences("   \n ").empty());
    EXPECT_TRUE(SpeechTextPolicy::sentences(std::string(300, '.')).empty());
}

TEST(SpeechTextPolicy, TextsUpTo220CharactersStayWholeAndLongerOnesAreCut)
{
    const auto whole = SpeechTextPolicy::sentences("  " + sentencesOfLength(220) + "\n");
    EXPECT_THAT(whole, ElementsAre(sentencesOfLength(220)));

    const auto cut = SpeechTextPolicy::sentences(sentencesOfLength(221));
    // 36 pieces of five and 35 spaces make 215; one more piece would make 221.
    ASSERT_EQ(cut.size(), 2u);
    // Pieces of five characters join with single spaces while the sum stays within 219.
    EXPECT_EQ(cut[0], sentencesOfLength(215));
    EXPECT_EQ(cut[1], "Abcd.");
}

TEST(SpeechTextPolicy, CountsCharactersNotBytes)
{
    // 220 two-byte characters are one sentence.
    std::string accented;
    // Each round adds two characters in three bytes, which makes 220 characters but 330 bytes.
    for (int index = 0; index < 110; ++index)
        accented += "é.";
    EXPECT_EQ(SpeechTextPolicy::sentences(accented).size(), 1u);
}

TEST(SpeechTextPolicy, LongTextsKeepDotsNewlinesAndUncutPieces)
{
    const std::string filler(200, 'a');
    // Each dot ends a piece, and joining the pieces with spaces turns "..." into ". . .".
    EXPECT_THAT(SpeechTextPolicy::sentences(filler + " wait... " + std::string(30, 'b')),
        ElementsAre(filler + " wait. . .", std::string(30, 'b')));
    // Pieces are trimmed of spaces only, so the newline after a full stop begins the next piece.
    const std::string longer(215, 'a');
    EXPECT_THAT(
        SpeechTextPolicy::sentences(longer + ".\nNext line."), ElementsAre(longer + ".", "\nNext line."));
    // An ellipsis character ends a piece as well.
    EXPECT_THAT(SpeechTextPolicy::sentences(filler + "… " + filler), ElementsAre(filler + "…", filler));
    const std::string unbroken(300, 'c');
    EXPECT_THAT(SpeechTextPolicy::sentences(unbroken), ElementsAre(unbroken));
}

TEST(SpeechTextPolicy, FirstAudioDeadlineGrowsWithTextAndSlowSpeedsOnly)
{
    const std::string hundred(100, 'a');
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::firstAudioDeadline(hundred, 1.0), 6.5);
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::firstAudioDeadline(hundred, 2.0), 6.5);
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::firstAudioDeadline(hundred, 0.8), 6.5 / 0.8);
    // The divisor does not go below 0.5: 6.5 / 0.5 = 13, where 0.25 would give 26.
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::firstAudioDeadline(hundred, 0.25), 13.0);
}

TEST(SpeechTextPolicy, EndingSkipsClosingQuotesAndParentheses)
{
    EXPECT_EQ(SpeechTextPolicy::ending("Really?” ) '"), "?");
    EXPECT_EQ(SpeechTextPolicy::ending("Fine’"), "e");
    EXPECT_EQ(SpeechTextPolicy::ending(" )\" "), std::nullopt);
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::delivery("Is it you?)"), 0.95);
    EXPECT_DOUBLE_EQ(SpeechTextPolicy::delivery(""), 1.0);
}

struct AudioCase {
    const char* name;
    std::vector<std::uint8_t> head;
    std::size_t size;
    const char* contentType;
    bool audio;
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of
// AudioCase; failures then show the name of the case.
void PrintTo(const AudioCase& audioCase, std::ostream* stream)
{
    *stream << audioCase.name;
}

class LooksLikeAudio : public testing::TestWithParam<AudioCase> { };

TEST_P(LooksLikeAudio, JudgesSizeTypeAndMagic)
{
    std::vector<std::uint8_t> data(GetParam().size, 0);
    // `head` must not be longer than `size`; the rest of the data stays zero.
    std::copy(GetParam().head.begin(), GetParam().head.end(), data.begin());
    EXPECT_EQ(SpeechTextPolicy::looksLikeAudio(data, GetParam().contentType), GetParam().audio);
}

// Size comes first: 63 bytes fail despite the type and the tag. From 64 on, an audio type or a
// known start is enough. A frame sync needs the top three bits of the second byte set, as in 0xFB;
// 0xD0 has only two of them.
INSTANTIATE_TEST_SUITE_P(Cases, LooksLikeAudio,
    testing::Values(AudioCase { "63 bytes of audio type", { 'I', 'D', '3' }, 63, "audio/mpeg", false },
        AudioCase { "mixed case audio type", {}, 64, "Audio/MPEG", true },
        AudioCase { "ID3 tag", { 'I', 'D', '3' }, 64, "application/json", true },
        AudioCase { "frame sync", { 0xFF, 0xFB }, 64, "text/html", true },
        AudioCase { "no frame sync", { 0xFF, 0xD0 }, 64, "application/octet-stream", false }));

} // namespace
