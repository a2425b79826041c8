#include "VeskCore/battle/BattleText.hpp"

#include "VeskCore/battle/BattleCheck.hpp"

namespace veskcore::battle {

namespace {

constexpr std::size_t maximumGlyphs = 24;
constexpr std::uint8_t endOfText = 0xFF;
constexpr std::uint8_t secondFontHalf = 0xF9;
constexpr std::uint8_t allowedSecondHalfGlyph = 0x09;

bool allowedGlyph(std::uint8_t c)
{
    return (c >= 0xA1 && c <= 0xAA) || (c >= 0xBB && c <= 0xEE) || c == 0xAD || c == 0xAE;
}

} // namespace

std::size_t displayNameSize(const std::uint8_t* name)
{
    std::size_t n = 0;
    std::size_t glyphs = 0;
    while (n < displayNameBytes && name[n] != endOfText) {
        const std::uint8_t c = name[n++];
        if (c == secondFontHalf)
            battleCheck(
                n < displayNameBytes && name[n++] == allowedSecondHalfGlyph, 33, "n<49 && name[n++]==9");
        else
            battleCheck(
                allowedGlyph(c), 34, "(c>=0xA1 && c<=0xAA) || (c>=0xBB && c<=0xEE) || c==0xAD || c==0xAE");
        battleCheck(++glyphs <= maximumGlyphs, 35, "++glyphs<=24");
    }
    battleCheck(n < displayNameBytes && glyphs != 0, 37, "n<49 && glyphs");
    return n;
}

void checkDisplayNames(const std::uint8_t* packet)
{
    for (std::size_t player = 0; player < 2; ++player)
        displayNameSize(packet + displayNamesOffset + displayNameBytes * player);
}

} // namespace veskcore::battle
