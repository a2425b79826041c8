/*
 * Asks a tag cache for name tags and checks their sizes, their pixels and how many it holds. A tag
 * is looked up by name, letter limit, badge flag and optional money, and a change in one of these
 * has to yield a tag of its own. The pixel test rebuilds text and outline from the plain glyph
 * pixels, and the last test runs far past the capacity to show that the cache stays bounded and
 * can redraw what it dropped.
 */
#include "PrylWorld/overlay/NameTagRasters.hpp"
#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace prylworld {
namespace {

TEST(NameTagRastersTest, EveryPartOfTheKeyGivesItsOwnTag)
{
    struct Case {
        const char* what;
        std::string name;
        std::int64_t limit;
        bool nuzlocke;
        std::optional<std::int64_t> money;
        std::int64_t tagWidth, tagHeight;
    };
    // Letters are 3 wide with a 1 pixel gap, so n letters take 4n - 1: "AB" gives 7, and cut to
    // one letter 3. The money label has four characters, 15 wide, which beats the name's 7.
    const std::vector<Case> cases {
        { "name", "AB", 24, false, std::nullopt, 7, 5 },
        { "shorter limit", "AB", 1, false, std::nullopt, 3, 5 },
        { "badge", "AB", 24, true, std::nullopt, 16, 7 },
        { "money", "AB", 24, false, 5, 15, 12 },
        { "other name", "ABC", 24, false, std::nullopt, 11, 5 },
        { "nothing to draw", "", 24, false, std::nullopt, 0, 5 },
    };
    NameTagRasters rasters;
    // The second pass repeats the same six keys, so the final size of six shows that repeats are
    // found again, not added.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [what, name, limit, nuzlocke, money, tagWidth, tagHeight] : cases) {
            const NameTagRaster& tag = rasters.raster(name, limit, nuzlocke, money);
            EXPECT_EQ(tag.tagWidth, tagWidth) << what << " pass " << pass;
            EXPECT_EQ(tag.tagHeight, tagHeight) << what << " pass " << pass;
        }
    EXPECT_EQ(rasters.size(), cases.size());
}

TEST(NameTagRastersTest, TheTextIsTheGlyphsAndTheOutlineRingsItOncePerPixel)
{
    // Row by row, (y, x) ordered; the column between the letters is ringed from both sides.
    NameTagRasters rasters;
    const NameTagRaster& tag = rasters.raster("AB", 24, false, std::nullopt);
    std::set<std::pair<int, int>> lit;
    for (const auto point : PrylNameTag::pixels("AB", 24, false))
        lit.insert({ point.y, point.x });
    std::set<std::pair<int, int>> ring;
    // Side neighbours alone count: a pixel that touches the text just by a corner gets no outline,
    // and a neighbour that is itself text is left out.
    for (const auto& [y, x] : lit)
        for (const auto& [dx, dy] :
            { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
            if (!lit.contains({ y + dy, x + dx }))
                ring.insert({ y + dy, x + dx });
    const auto points = [](const std::set<std::pair<int, int>>& cells) {
        std::vector<PrylNameTag::Point> result;
        for (const auto& [y, x] : cells)
            result.push_back({ x, y });
        return result;
    };
    EXPECT_EQ(tag.text, points(lit));
    EXPECT_EQ(tag.outline, points(ring));
}

TEST(NameTagRastersTest, HoldsAtMostItsCapacity)
{
    NameTagRasters rasters;
    // The digits make each name unique and the run of letters varies its width, so a mixed-up
    // entry shows: index 7 gives "AAA7", 4 characters, 15 wide.
    const auto name
        = [](std::size_t index) { return std::string(index % 5 + 1, 'A') + std::to_string(index); };
    const auto width
        = [&name](std::size_t index) { return static_cast<std::int64_t>(name(index).size()) * 4 - 1; };
    for (std::size_t index = 0; index < 3 * NameTagRasters::capacity; ++index) {
        EXPECT_EQ(rasters.raster(name(index), 24, false, std::nullopt).tagWidth, width(index)) << index;
        EXPECT_EQ(rasters.size(), std::min(index + 1, NameTagRasters::capacity)) << index;
    }
    // Tags forgotten long ago are drawn again as they were.
    for (std::size_t index = 0; index < 10; ++index)
        EXPECT_EQ(rasters.raster(name(index), 24, false, std::nullopt).tagWidth, width(index)) << index;
    EXPECT_EQ(rasters.size(), NameTagRasters::capacity);
}

} // namespace
} // namespace prylworld
