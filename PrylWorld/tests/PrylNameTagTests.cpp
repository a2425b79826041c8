/*
 * Checks the pixel layout of name tags and money labels, and the copy of a world overlay that
 * drops its chat anchors. Text is cut to a character limit and then laid out in cells 3 pixels
 * wide and 5 high with a 1-pixel gap, so width and pixel positions must agree even where a
 * character has no glyph. The nuzlocke badge, 7 pixels square, goes in front of the text and
 * shifts it.
 */
#include "PrylWorld/overlay/PrylNameTag.hpp"
#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace prylworld {
namespace {

using PrylNameTag::Point;

// The points run row by row, left to right. The vectors are compared directly, so the order in
// which pixels are produced matters too.
const std::vector<Point> letterA { { 1, 0 }, { 0, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 }, { 0, 3 },
    { 2, 3 }, { 0, 4 }, { 2, 4 } };

std::vector<Point> shifted(std::vector<Point> points, int dx, int dy)
{
    for (auto& point : points)
        point = { point.x + dx, point.y + dy };
    return points;
}

TEST(PrylNameTagTest, Width)
{
    const std::string forty(40, 'A');
    struct Case {
        std::string name;
        std::int64_t limit;
        bool nuzlocke;
        int width;
    };
    // A text of n characters is 4n - 1 pixels wide: 3 give 11, 24 give 95. The badge adds 7, plus
    // a gap of 2 when text follows, so ASH becomes 20. Whatever limit is passed, at most 32
    // characters count, which gives 127; a limit of zero or below leaves no text.
    const std::vector<Case> cases {
        { "ASH", 24, false, 11 }, { "ASH", 24, true, 20 }, { "", 24, false, 0 }, { "", 24, true, 7 },
        { forty, 24, false, 95 }, { forty, 100, false, 127 }, { forty, 32, false, 127 },
        { forty, 31, false, 123 }, { forty, -1, false, 0 }, { forty, -1, true, 7 }, { "ASH", 0, false, 0 },
        { "\u00C9\u20BD", 24, false, 7 }, // two characters, not four bytes
        { "\xFF\xFE", 24, false, 7 }, // each bad byte is one character
    };
    for (const auto& [name, limit, nuzlocke, width] : cases)
        EXPECT_EQ(PrylNameTag::width(name, limit, nuzlocke), width) << name << " limit " << limit << nuzlocke;
    EXPECT_EQ(PrylNameTag::height(true), 7);
    EXPECT_EQ(PrylNameTag::height(false), 5);
}

TEST(PrylNameTagTest, PixelsOfOneLetter)
{
    EXPECT_EQ(PrylNameTag::pixels("A", 24, false), letterA);
    EXPECT_EQ(PrylNameTag::pixels("a", 24, false), letterA);
    const auto badged = PrylNameTag::pixels("A", 24, true);
    // The badge pixels come first, so the last ten points are the letter. It moves right by 7 + 2
    // and down by 1, which centres its 5 rows in the badge's 7.
    const std::vector<Point> text(badged.end() - static_cast<std::ptrdiff_t>(letterA.size()), badged.end());
    EXPECT_EQ(text, shifted(letterA, 9, 1));
}

TEST(PrylNameTagTest, CharactersWithoutGlyphsTakeTheirCell)
{
    EXPECT_TRUE(PrylNameTag::pixels("\u00C9", 24, false).empty());
    EXPECT_EQ(PrylNameTag::width("\u00C9", 24, false), 3);
    // The missing glyph draws nothing but still takes 3 pixels and the gap, so the letter starts
    // at column 4.
    EXPECT_EQ(PrylNameTag::pixels("\u00C9A", 24, false), shifted(letterA, 4, 0));
    EXPECT_EQ(PrylNameTag::pixels("<A", 24, false), shifted(letterA, 4, 0));
    // The limit cuts the text before it is drawn.
    EXPECT_EQ(PrylNameTag::pixels("AA", 1, false), letterA);
    EXPECT_TRUE(PrylNameTag::pixels("AA", -3, false).empty());
    // A small sharp s is two capitals.
    EXPECT_EQ(PrylNameTag::pixels("\u00DF", 24, false), PrylNameTag::pixels("SS", 24, false));
}

TEST(PrylNameTagTest, BadgeIsAFramedN)
{
    const auto badge = PrylNameTag::pixels("", 24, true);
    // The frame has 49 - 25 = 24 pixels, and the letter rows have 2 + 3 + 3 + 3 + 2 = 13.
    ASSERT_EQ(badge.size(), 24U + 13U);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool lit = std::find(badge.begin(), badge.end(), Point { x, y }) != badge.end();
            const bool frame = x == 0 || x == 6 || y == 0 || y == 6;
            // Columns 1 and 5 must stay dark between frame and letter. The letter's own columns
            // are left to the single points checked below.
            if (frame || x == 1 || x == 5)
                EXPECT_EQ(lit, frame) << x << "," << y;
        }
    // The "N" glyph rows 5 7 7 7 5 inside columns 2 to 4.
    for (const Point inside : { Point { 2, 1 }, Point { 4, 1 }, Point { 3, 2 }, Point { 3, 4 } })
        EXPECT_NE(std::find(badge.begin(), badge.end(), inside), badge.end());
    EXPECT_EQ(std::find(badge.begin(), badge.end(), Point { 3, 1 }), badge.end());
    EXPECT_EQ(std::find(badge.begin(), badge.end(), Point { 3, 5 }), badge.end());
}

TEST(PrylNameTagTest, MoneyLabels)
{
    struct Case {
        std::optional<std::int64_t> amount;
        std::optional<std::string> label;
    };
    // Thousands are grouped with a comma. Amounts outside 0 to 999,999 give no label at all
    // instead of being clamped.
    const std::vector<Case> cases {
        { 0, "\u20BD: 0" },
        { 999, "\u20BD: 999" },
        { 1000, "\u20BD: 1,000" },
        { 1500, "\u20BD: 1,500" },
        { 999999, "\u20BD: 999,999" },
        { 1000000, std::nullopt },
        { -5, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [amount, label] : cases)
        EXPECT_EQ(PrylNameTag::moneyLabel(amount), label) << amount.value_or(-1);
    // The label has 8 characters, counting the space and the comma, so its width is 8 * 4 - 1 =
    // 31.
    EXPECT_EQ(PrylNameTag::width(*PrylNameTag::moneyLabel(1500), 24, false), 31);
    // The rouble sign has a glyph of its own.
    EXPECT_EQ(PrylNameTag::pixels("\u20BD", 24, false).size(), 10U);
}

TEST(WorldOverlayTest, WithoutChatAnchorsKeepsThePicture)
{
    const WorldOverlay overlay { { 1, 2, 3, 4 }, 1, 1, { PrylChatAnchor { "p", 5, 6, 7, 8 } } };
    const WorldOverlay bare = overlay.withoutChatAnchors();
    EXPECT_TRUE(bare.chatAnchors.empty());
    EXPECT_EQ(bare.rgba, overlay.rgba);
    EXPECT_EQ(bare.width, 1);
    EXPECT_EQ(bare.height, 1);
    // Equality takes the anchors into account, so the copy differs from its source although the
    // picture is the same.
    EXPECT_NE(bare, overlay);
}

} // namespace
} // namespace prylworld
