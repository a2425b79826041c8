/*
 * Checks the translation between the games' text bytes and Unicode in both directions, and the
 * rule that tells a sentence from a label. The expected character set is written out as runs of
 * consecutive bytes and compared whole with the reader's table. Decoding splits bytes into pages
 * and lines, while encoding gives either bytes for the complete text or nothing. The functions
 * under test are static and are called without a cartridge or a frame.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using Bytes = std::vector<std::uint8_t>;
using TextPage = GameTextReader::TextPage;

// Runs of consecutive bytes whose texts are one character each, as the games' character set lays them out.
struct GameTextCharacterRun {
    // Byte of the first character; each further character takes the next byte.
    std::uint8_t first;
    const char* characters;
};

// The run from 0xBB puts A at 0xBB and R, 17 letters on, at 0xCC. The bytes between the runs are
// either two-letter rows, which the test adds itself, or have no character.
constexpr GameTextCharacterRun characterRuns[] {
    { 0x00, " ÀÁÂÇÈÉÊËÌこÎÏÒÓÔŒÙÚÛÑßàáねçèéêëìまîïòóôœùúûñºªわ&+ぁぃぅぇぉ" },
    { 0x35, "=;がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽっ¿¡" },
    { 0x59, "KÍ%()セソタチツテトナニヌâノハヒフヘホíミムメモヤユヨラリルレロワヲンァィゥェォャ<>" },
    { 0x87, "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポッ0123456789!?.-·…“”‘’♂♀¥,×/" },
    { 0xBB, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz▶:ÄÖÜäöü" },
    { 0xFF, "$" },
};

TEST(GameTextCharmap, HoldsTheGamesCharacterSet)
{
    const auto& charmap = GameTextReader::charmap();
    std::map<std::uint8_t, std::string> expected { { 0x34, "Lv" }, { 0x53, "PK" }, { 0x54, "MN" },
        { 0x55, "PO" }, { 0x56, "Ké" }, { 0x57, "BL" }, { 0x58, "OC" } };
    for (const auto& run : characterRuns) {
        auto byte = run.first;
        // Walks code points, not UTF-8 bytes, so an accented or Japanese character moves the game
        // byte on by one.
        for (const char32_t character : QString::fromUtf8(run.characters).toUcs4())
            expected.emplace(byte++, QString::fromUcs4(&character, 1).toStdString());
    }
    // 256 byte values less the eight from 0xF7 to 0xFE, which stand for no character. Since
    // emplace() keeps an existing entry, runs that overlapped would make this count too small.
    EXPECT_EQ(expected.size(), 248U);
    EXPECT_EQ(charmap, expected);
}

struct GameTextDecodeCase {
    const char* name;
    Bytes bytes;
    std::vector<TextPage> pages;
};

class GameTextDecodePages : public testing::TestWithParam<GameTextDecodeCase> { };

TEST_P(GameTextDecodePages, SplitsPagesAndSkipsControlCodes)
{
    EXPECT_EQ(GameTextReader::decodePages(GetParam().bytes), GetParam().pages);
}

// A page's number is the offset of its first byte: with the break at 1, "B" starts at 2. Control
// codes swallow their arguments, three for 0xFC 0x04 and one for an unknown extended code, so the
// 0x05 there does not become a letter. For the same reason 0xFF after 0xF8 is an argument and does
// not end the text. Lines are trimmed, and those left blank are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, GameTextDecodePages,
    testing::Values(GameTextDecodeCase { "Letters", { 0xBB, 0xBC, 0xFF }, { { 0, "AB" } } },
        GameTextDecodeCase {
            "ClearPromptStartsAPage", { 0xBB, 0xFB, 0xBC, 0xFF }, { { 0, "A" }, { 2, "B" } } },
        GameTextDecodeCase { "EmptyPagesLeaveNoEntry", { 0xFB, 0xFB, 0xBB, 0xFF }, { { 2, "A" } } },
        GameTextDecodeCase { "BlankLinesDropped", { 0xBB, 0xFE, 0x00, 0xFE, 0xBC }, { { 0, "A\nB" } } },
        GameTextDecodeCase {
            "ScrollPromptBreaksTheLine", { 0xBB, 0xFA, 0x00, 0xBC, 0x00, 0xFF }, { { 0, "A\nB" } } },
        GameTextDecodeCase {
            "ExtendedCodeWithArguments", { 0xFC, 0x04, 0x01, 0x02, 0x03, 0xBB }, { { 0, "A" } } },
        GameTextDecodeCase { "UnknownExtendedCode", { 0xFC, 0x20, 0x05, 0xBB }, { { 0, "A" } } },
        GameTextDecodeCase { "ExtendedCodeCutShort", { 0xBB, 0xFC }, { { 0, "A" } } },
        GameTextDecodeCase { "PlaceholderNotExpanded", { 0xFD, 0x01, 0xBB }, { { 0, "A" } } },
        GameTextDecodeCase { "ArgumentByteThatLooksLikeAnEnd", { 0xF8, 0xFF, 0xBB, 0xFF }, { { 0, "A" } } },
        GameTextDecodeCase { "EndOnly", { 0xFF }, {} },
        GameTextDecodeCase { "StopsAtTheEnd", { 0xBB, 0xFF, 0xBC }, { { 0, "A" } } },
        GameTextDecodeCase {
            "TwoLetterRows", { 0x53, 0x54, 0x00, 0x34, 0xA6, 0xFF }, { { 0, "PKMN Lv5" } } }),
    [](const auto& info) { return std::string(info.param.name); });

struct GameTextEncodeCase {
    const char* name;
    const char* text;
    // nullopt means that the text cannot be encoded, which is different from the empty bytes of an
    // empty text.
    std::optional<Bytes> bytes;
};

class GameTextEncode : public testing::TestWithParam<GameTextEncodeCase> { };

TEST_P(GameTextEncode, EncodesEachCharacterOrNothing)
{
    EXPECT_EQ(GameTextReader::encode(GetParam().text), GetParam().bytes);
}

// Encoding is not simply the reverse of the table. "Lv" becomes two letters although 0x34 decodes
// to it, and K, which two bytes decode to, becomes the 0xC5 of the alphabet. An accent written
// separately is joined to its letter first, and one character without a byte voids the whole text.
INSTANTIATE_TEST_SUITE_P(Cases, GameTextEncode,
    testing::Values(
        GameTextEncodeCase { "RouteName", "ROUTE 1", Bytes { 0xCC, 0xC9, 0xCF, 0xCE, 0xBF, 0x00, 0xA2 } },
        GameTextEncodeCase { "LevelNeverTheTwoLetterRow", "Lv", Bytes { 0xC6, 0xEA } },
        GameTextEncodeCase { "CapitalKIsTheLetter", "K", Bytes { 0xC5 } },
        GameTextEncodeCase { "DollarIsTheEndByte", "$", Bytes { 0xFF } },
        GameTextEncodeCase { "DecomposedAccent", "e\u0301", Bytes { 0x1B } },
        GameTextEncodeCase { "Ideograph", "A\u732B", std::nullopt },
        GameTextEncodeCase { "LineBreak", "A\nB", std::nullopt },
        GameTextEncodeCase { "Empty", "", Bytes {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameTextEncode, DecodesBackToTheSameText)
{
    // Has no "$", since that encodes to the end byte and decoding would stop there.
    const std::string text = "POKéMON Lv.5 “¥1,200” ♂/♀ ÄÖÜ…";
    const auto bytes = GameTextReader::encode(text);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(GameTextReader::decodeText(*bytes), text);
}

struct GameTextSentenceCase {
    const char* text;
    bool readsAsSentence;
};

TEST(GameTextReadsAsSentence, AsTheEndingAndWordCountSay)
{
    // An ending mark or closing quote is enough, even with spaces or a line break after it.
    // Without one, four words make a sentence and three do not.
    const GameTextSentenceCase cases[] { { "Hello.", true }, { "Wait…", true }, { "He said \"no\"", true },
        { "It's 'ok'  \n", true }, { "one two three four", true }, { "one two three", false },
        { "ROUTE 1", false }, { "   ", false }, { "", false } };
    for (const auto& sentence : cases)
        EXPECT_EQ(GameTextReader::readsAsSentence(sentence.text), sentence.readsAsSentence) << sentence.text;
}

} // namespace
} // namespace prylfeatures
