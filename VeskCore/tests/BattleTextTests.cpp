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

NameBytes withEnd(NameBytes name)
{
    name.push_back(0xFF);
    return name;
}

TEST(BattleDisplayNames, OpeningRefusesANameTheBattleTextCannotShow)
{
    NameBytes secondHalf = letters(23);
    secondHalf.insert(secondHalf.end(), { 0xF9, 0x09 });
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
        const auto field = packet.begin() + std::ptrdiff_t(1238 + 49 * nameCase.player);
        std::fill(field, field + 49, 0xFF);
        std::copy(nameCase.displayName.begin(), nameCase.displayName.end(), field);
        EXPECT_EQ(quor_battle_open(linkbattlecartridge::battleImageFile().c_str(), packet.data()) == 0,
            nameCase.opens);
        EXPECT_EQ(quor_battle_video(0) != nullptr, nameCase.opens);
        quor_battle_close();
    }
}

} // namespace
} // namespace veskcore::battle
