/*
 * Checks which display names a battle accepts and how texts in the game's encoding are measured,
 * built and wrapped. The name cases go through quor_battle_open, where one bad name refuses the
 * whole packet, while the others call the text functions directly. A failing text function throws
 * BattleCheckFailure, and its line number tells the checks apart, so the numbers expected here
 * must match the ones thrown. Texts end with 0xFF, which the sizes passed and returned do not
 * count.
 */
#include "VeskCore/battle/BattleCheck.hpp"
#include "VeskCore/battle/BattleText.hpp"
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace veskcore::battle {
namespace {

using NameBytes = std::vector<std::uint8_t>;

// `glyphs` letters "a" (0xD5).
NameBytes letters(std::size_t glyphs)
{
    return NameBytes(glyphs, 0xD5);
}

// The name is taken by value, so the caller's bytes stay without the end mark.
NameBytes withEnd(NameBytes name)
{
    name.push_back(0xFF);
    return name;
}

TEST(BattleDisplayNames, OpeningRefusesANameTheBattleTextCannotShow)
{
    // 23 letters and one two-byte glyph are 25 bytes but 24 glyphs: the limit counts glyphs, not
    // bytes.
    NameBytes secondHalf = letters(23);
    secondHalf.insert(secondHalf.end(), { 0xF9, 0x09 });
    // 24 pairs fill 48 bytes, so the last 0xF9 is byte 49 and leaves no room in the field for its
    // second half.
    NameBytes lastByteSecondHalf;
    for (int glyph = 0; glyph < 24; ++glyph)
        lastByteSecondHalf.insert(lastByteSecondHalf.end(), { 0xF9, 0x09 });
    lastByteSecondHalf.push_back(0xF9);
    const struct {
        const char* name;
        std::size_t player;
        NameBytes displayName; // the 49 bytes start with these, the rest 0xFF
        bool opens;
    } cases[] = {
        { "24 letters", 0, withEnd(letters(24)), true },
        { "23 letters and the second half's 0x09, one glyph", 1, withEnd(secondHalf), true },
        { "the allowed punctuation and digits", 1, withEnd({ 0xA1, 0xAA, 0xAD, 0xAE, 0xBB, 0xEE }), true },
        { "25 letters", 1, withEnd(letters(25)), false },
        { "no glyph before the end", 0, { 0xFF }, false },
        { "the space glyph", 0, withEnd({ 0xBB, 0x00, 0xBB }), false },
        { "a glyph of the second half other than 0x09", 1, withEnd({ 0xBB, 0xF9, 0x08 }), false },
        { "the second half's mark as the last byte", 0, lastByteSecondHalf, false },
    };
    for (const auto& nameCase : cases) {
        SCOPED_TRACE(nameCase.name);
        auto packet = linkbattlecartridge::battlePacket(1, 2);
        // The two names lie side by side, 49 bytes each: player 0's from 1238, player 1's from
        // 1287.
        const auto field = packet.begin() + std::ptrdiff_t(1238 + 49 * nameCase.player);
        // Clearing the whole field first keeps the packet's own name from showing through behind a
        // shorter one.
        std::fill(field, field + 49, 0xFF);
        std::copy(nameCase.displayName.begin(), nameCase.displayName.end(), field);
        EXPECT_EQ(quor_battle_open(linkbattlecartridge::battleImageFile().c_str(), packet.data()) == 0,
            nameCase.opens);
        EXPECT_EQ(quor_battle_video(0) != nullptr, nameCase.opens);
        quor_battle_close();
    }
}

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const DisplayText& text)
{
    // The extra byte takes in the 0xFF after the text, so the comparisons also check that the
    // result is ended.
    return Bytes(text.bytes.begin(), text.bytes.begin() + std::ptrdiff_t(text.size + 1));
}

// The check a text operation failed, or 0.
template <typename Operation> int failedCheck(Operation operation)
{
    // Other exceptions are not caught, so they fail the test instead of passing for a check.
    try {
        operation();
    } catch (const BattleCheckFailure& failure) {
        return failure.line;
    }
    return 0;
}

TEST(BattleText, TokensTakeTheirCodesSize)
{
    // The code after 0xFC sets the length: 0x04 takes three more bytes (5 in all), 0x0B two (4 in
    // all), 0x07 none. Among the failing rows, 47 is an empty text, 50 a 0xFC without its code,
    // and 55 a token cut short.
    const struct {
        Bytes text;
        std::size_t size; // 0: the check below fails
        int check;
    } cases[] = {
        { { 0xD5, 0xD6 }, 1, 0 },
        { { 0xF8, 0x01 }, 2, 0 },
        { { 0xF9, 0x09 }, 2, 0 },
        { { 0xFC, 0x04, 1, 2, 3 }, 5, 0 },
        { { 0xFC, 0x0B, 1, 2 }, 4, 0 },
        { { 0xFC, 0x07 }, 2, 0 },
        { { 0xFC, 0x00 }, 2, 0 },
        { { 0xFC, 0x15 }, 2, 0 },
        { {}, 0, 47 },
        { { 0xFC }, 0, 50 },
        { { 0xFC, 0x04, 1 }, 0, 55 },
        { { 0xF9 }, 0, 55 },
    };
    for (const auto& token : cases) {
        SCOPED_TRACE(::testing::PrintToString(token.text));
        // A failed check leaves this at 0, which is the size those rows expect.
        std::size_t size = 0;
        EXPECT_EQ(
            failedCheck([&] { size = textTokenSize(token.text.data(), token.text.size()); }), token.check);
        EXPECT_EQ(size, token.size);
    }
}

TEST(BattleText, AsciiBecomesTheGamesLettersAndEverythingElseTheBlank)
{
    // One byte for each of the seven characters, with no room for an end mark. The newline becomes
    // 0xFE, while "!" becomes the same 0x00 as the space.
    Bytes out(7);
    EXPECT_EQ(asciiText(out.data(), "Ab. z\n!"), 7u);
    EXPECT_EQ(out, (Bytes { 0xBB, 0xD6, 0xAD, 0x00, 0xEE, 0xFE, 0x00 }));
}

TEST(BattleText, TheWaitingMessageNamesTheOpponent)
{
    // The name is passed without a length, so its 0xFF is what ends it. That byte is not copied:
    // 0xFE follows the name in the message.
    const Bytes name { 0xCC, 0xD9, 0xD8, 0xFF };
    Bytes expected { 0xD1, 0xD5, 0xDD, 0xE8, 0xDD, 0xE2, 0xDB, 0x00, 0xE3, 0xE2, 0x00, 0xCC, 0xD9, 0xD8,
        0xFE };
    expected.insert(
        expected.end(), { 0xE8, 0xE3, 0x00, 0xD7, 0xE3, 0xE2, 0xE8, 0xDD, 0xE2, 0xE9, 0xD9, 0xAD, 0xFF });
    EXPECT_EQ(bytesOf(waitingMessage(name.data())), expected);
}

TEST(BattleText, TextsWrapIntoTheMessageBox)
{
    // Every glyph 6 pixels wide in the message font and 4 in the small one; the box is 30 pixels wide.
    const TextFonts fonts { 30, [](std::uint32_t) -> std::uint8_t { return 6; },
        [](std::uint32_t) -> std::uint8_t { return 4; } };
    const Bytes small { 0xFC, 0x06, 0x00 };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes joined;
        for (const auto& part : parts)
            joined.insert(joined.end(), part.begin(), part.end());
        return joined;
    };
    // "ab cd" is 5 glyphs of 6 pixels, exactly the 30 of the box, so it fits. "abcd efgh ijk" is
    // 78 pixels and switches to the small font, where "abcd efgh" (36) and "efgh ijk" (32) are
    // still too wide, which gives three lines.
    const Bytes ab { 0xD5, 0xD6 }, cd { 0xD7, 0xD8 }, abcd { 0xD5, 0xD6, 0xD7, 0xD8 },
        efgh { 0xD9, 0xDA, 0xDB, 0xDC }, ijk { 0xDD, 0xDE, 0xDF };
    // Breaks are chosen by their place in the box, not copied: a second 0xFE comes out as 0xFA,
    // and a 0xFA that is the first break after 0xFB comes out as 0xFE.
    const Bytes end { 0xFF }, blank { 0x00 }, first { 0xFE }, later { 0xFA }, box { 0xFB };
    const struct {
        const char* name;
        Bytes text; // without its 0xFF
        Bytes wrapped;
    } cases[] = {
        { "empty", {}, end },
        { "a line that fits", join({ ab, blank, cd }), join({ ab, blank, cd, end }) },
        { "leading and repeated blanks", join({ blank, { 0xD5 }, blank, blank, { 0xD6 } }),
            join({ { 0xD5 }, blank, { 0xD6 }, end }) },
        { "the text's own breaks: the first of a box, later ones and a new box",
            join({ ab, first, cd, first, ab, box, cd, later, ab }),
            join({ ab, first, cd, later, ab, box, cd, first, ab, end }) },
        { "a line too wide for the message font is wrapped in the small one",
            join({ abcd, blank, efgh, blank, ijk }), join({ small, abcd, first, efgh, later, ijk, end }) },
        { "control sequences are as wide as nothing", join({ ab, { 0xFC, 0x04, 1, 2, 3 }, cd }),
            join({ ab, { 0xFC, 0x04, 1, 2, 3 }, cd, end }) },
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.name);
        // The end mark has to follow right after the size passed, or the text fails check 64.
        const Bytes ended = join({ text.text, end });
        EXPECT_EQ(bytesOf(wrappedText(ended.data(), text.text.size(), fonts)), text.wrapped);
    }
}

TEST(BattleText, ATextThatCannotBeShownFailsItsCheck)
{
    const TextFonts fonts { 30, [](std::uint32_t) -> std::uint8_t { return 6; },
        [](std::uint32_t) -> std::uint8_t { return 4; } };
    // Nine letters without a blank are 54 pixels, and 36 in the small font, so neither fits 30 and
    // there is nowhere to break.
    const Bytes wideWord(9, 0xD5);
    Bytes ended = wideWord;
    ended.push_back(0xFF);
    EXPECT_EQ(failedCheck([&] { wrappedText(ended.data(), wideWord.size(), fonts); }), 88);
    EXPECT_EQ(failedCheck([&] { wrappedText(ended.data(), 3, fonts); }), 64) << "not ended by 0xFF";
    // This text is properly ended, so it is the length of 1024 itself that is refused.
    Bytes full(1024, 0xD5);
    full.push_back(0xFF);
    EXPECT_EQ(failedCheck([&] { wrappedText(full.data(), 1024, fonts); }), 64);
    // 511 one-glyph words, their blanks and breaks and the small font's code outgrow the output.
    Bytes many;
    // 511 pairs make 1022 bytes, shorter than the length refused above. Any failed check is
    // accepted here.
    for (int word = 0; word < 511; ++word)
        many.insert(many.end(), { 0xD5, 0x00 });
    many.push_back(0xFF);
    EXPECT_NE(failedCheck([&] { wrappedText(many.data(), many.size() - 1, fonts); }), 0);
}

} // namespace
} // namespace veskcore::battle
