/*
 * Checks the colour rules for players: an identifier and a salt choose a hue, and that hue
 * recolours a palette or tints a name. Recolouring takes either a hue to assign or an angle to
 * turn by, and leaves entry 0, transparent entries and near-grey or near-black ones as they are.
 * Hues outside one turn are reduced, those that are not finite change nothing, and the conversions
 * beneath are tested in both directions.
 */
#include "PrylWorld/colour/PrylColourBook.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace prylworld {
namespace {

using namespace PrylColourBook;

TEST(PrylColourBookTest, HueHashesTheIdentifierWithTheSalt)
{
    // FNV-1a 64 of "a" is 0xaf63dc4c8601ec8c and of "foobar" 0x85944171f73967e8.
    struct Case {
        std::string identifier;
        std::uint64_t salt;
        double hue;
    };
    // The hash of "a" ends in the bits 100, that is 4, and salt 4 brings it to the same hue as
    // "foobar", whose hash ends in 000, with salt 0: both give 200.
    for (const auto& [identifier, salt, expected] : std::vector<Case> { { "", 0, 0 }, { "a", 0, 160 },
             { "a", 4, 200 }, { "a", 7, 265 }, { "foobar", 0, 200 }, { "foobar", 5, 0 } })
        EXPECT_EQ(hue(identifier, salt), expected) << identifier << " salt " << salt;
}

TEST(PrylColourBookTest, OnlyTheLowThreeBitsOfTheSaltChooseTheHue)
{
    std::set<double> chosen;
    for (std::uint64_t low = 0; low < 8; ++low) {
        chosen.insert(hue("player-7", low));
        for (const std::uint64_t high : { 0x8ULL, 0xF0ULL, 0xFFFF'FFFF'FFFF'FFF8ULL })
            EXPECT_EQ(hue("player-7", low | high), hue("player-7", low));
    }
    // Eight salts in a row have to reach the whole hue table; as sets, the two compare whatever
    // order the salts pick the hues in.
    EXPECT_EQ(chosen, std::set<double>(hues.begin(), hues.end()));
}

TEST(PrylColourBookTest, RecolouringToAHueMovesOnlyColouredEntries)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> palette;
        double hue;
        std::vector<std::uint32_t> expected;
    };
    // Colour is judged by saturation and brightness: 0xFFE0E0 has a saturation of 31/255, about
    // 0.12, and passes as grey, while 0x1E0000 has a value of 30/255, about 0.12, and passes as
    // black. 0xFF8080, at about 0.5, is recoloured.
    const std::vector<Case> cases {
        { "red to green, alpha kept", { 0, 0xFFFF0000, 0x80FF0000 }, 120, { 0, 0xFF00FF00, 0x8000FF00 } },
        { "hue above 360 is reduced", { 0, 0xFFFF0000 }, 480, { 0, 0xFF00FF00 } },
        { "negative hue is reduced", { 0, 0xFFFF0000 }, -240, { 0, 0xFF00FF00 } },
        { "half saturation keeps its value", { 0, 0xFFFF8080 }, 240, { 0, 0xFF8080FF } },
        { "entry 0 is never touched", { 0xFFFF0000, 0xFFFF0000 }, 120, { 0xFFFF0000, 0xFF00FF00 } },
        { "transparent entry", { 0, 0x00FF0000 }, 120, { 0, 0x00FF0000 } },
        { "one entry", { 0xFFFF0000 }, 120, { 0xFFFF0000 } },
        { "near black", { 0, 0xFF1E0000 }, 120, { 0, 0xFF1E0000 } },
        { "grey", { 0, 0xFF808080, 0xFFFFE0E0 }, 120, { 0, 0xFF808080, 0xFFFFE0E0 } },
        { "not finite", { 0, 0xFFFF0000 }, std::numeric_limits<double>::infinity(), { 0, 0xFFFF0000 } },
    };
    for (const auto& [what, palette, assigned, expected] : cases)
        EXPECT_EQ(recoloured(palette, AssignedHue { assigned }), expected) << what;
}

TEST(PrylColourBookTest, RecolouringByAShiftTurnsEachEntrysOwnHue)
{
    const std::vector<std::uint32_t> palette { 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF808080 };
    // Blue at 240 turns by 120 to 360, which is red again; red at 0 turns by -120 to 240, which is
    // blue. Entry 0 stays blue though entry 2 holds the same colour and turns.
    EXPECT_EQ(recoloured(palette, HueShift { 120 }),
        (std::vector<std::uint32_t> { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080 }));
    EXPECT_EQ(recoloured(palette, HueShift { -120 }),
        (std::vector<std::uint32_t> { 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF808080 }));
    EXPECT_EQ(recoloured(palette, HueShift { std::nan("") }), palette);
}

TEST(PrylColourBookTest, NameColourIsALightOpaqueTintOfTheHue)
{
    // s 0.45, v 1: the other channels are 0.55 x 255 = 140.25, truncated.
    struct Case {
        double hue;
        std::uint32_t colour;
    };
    // 360 must match 0, and -120 must match 240, the blue tint. A hue that is no number falls back
    // to opaque white, so the name stays readable.
    for (const auto& [assigned, colour] : std::vector<Case> { { 0, 0xFFFF8C8C }, { 360, 0xFFFF8C8C },
             { 120, 0xFF8CFF8C }, { -120, 0xFF8C8CFF }, { std::nan(""), 0xFFFFFFFF } })
        EXPECT_EQ(nameColour(assigned), colour) << assigned;
}

TEST(PrylColourBookTest, HsvAndRgbConvertBothWays)
{
    struct Case {
        RGB rgb;
        HSV hsv;
    };
    // The 330 case has red highest and blue above green, where the raw angle is -30 and has to
    // wrap. Grey and black have no hue and report 0.
    const std::vector<Case> cases {
        { { 1, 0, 0 }, { 0, 1, 1 } },
        { { 1, 1, 0 }, { 60, 1, 1 } },
        { { 0, 1, 0 }, { 120, 1, 1 } },
        { { 0, 0.5, 0.5 }, { 180, 1, 0.5 } },
        { { 0, 0, 1 }, { 240, 1, 1 } },
        { { 1, 0, 1 }, { 300, 1, 1 } },
        { { 1, 0, 0.5 }, { 330, 1, 1 } },
        { { 0.5, 0.5, 0.5 }, { 0, 0, 0.5 } },
        { { 0, 0, 0 }, { 0, 0, 0 } },
    };
    for (const auto& [colour, hsvColour] : cases) {
        EXPECT_EQ(hsv(colour.r, colour.g, colour.b), hsvColour) << hsvColour.h;
        const RGB back = rgb(hsvColour.h, hsvColour.s, hsvColour.v);
        // The way back multiplies fractions of a turn, so it is compared within a tolerance, while
        // the way there is expected to be exact.
        EXPECT_NEAR(back.r, colour.r, 1e-12) << hsvColour.h;
        EXPECT_NEAR(back.g, colour.g, 1e-12) << hsvColour.h;
        EXPECT_NEAR(back.b, colour.b, 1e-12) << hsvColour.h;
    }
}

} // namespace
} // namespace prylworld
