#include "PrylWorld/overlay/NameTagRasters.hpp"
#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    const std::vector<Case> cases {
        { "name", "AB", 24, false, std::nullopt, 7, 5 },
        { "shorter limit", "AB", 1, false, std::nullopt, 3, 5 },
        { "badge", "AB", 24, true, std::nullopt, 16, 7 },
        { "money", "AB", 24, false, 5, 15, 12 },
        { "other name", "ABC", 24, false, std::nullopt, 11, 5 },
        { "nothing to draw", "", 24, false, std::nullopt, 0, 5 },
    };
    NameTagRasters rasters;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [what, name, limit, nuzlocke, money, tagWidth, tagHeight] : cases) {
            const NameTagRaster& tag = rasters.raster(name, limit, nuzlocke, money);
            EXPECT_EQ(tag.tagWidth, tagWidth) << what << " pass " << pass;
            EXPECT_EQ(tag.tagHeight, tagHeight) << what << " pass " << pass;
        }
    EXPECT_EQ(rasters.size(), cases.size());
}

TEST(NameTagRastersTest, TextCellsAreTheGlyphsAndTheOutlineRingsThem)
{
    NameTagRasters rasters;
    const NameTagRaster& tag = rasters.raster("A", 24, false, std::nullopt);
    ASSERT_EQ(tag.width, 5);
    ASSERT_EQ(tag.height, 7);
    std::vector<NameTagRaster::Cell> expected(35, NameTagRaster::empty);
    for (const auto point : PrylNameTag::pixels("A", 24, false))
        for (const auto& [dx, dy] :
            { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
            expected[static_cast<std::size_t>((point.y + dy + 1) * 5 + point.x + dx + 1)]
                = NameTagRaster::outline;
    for (const auto point : PrylNameTag::pixels("A", 24, false))
        expected[static_cast<std::size_t>((point.y + 1) * 5 + point.x + 1)] = NameTagRaster::text;
    EXPECT_EQ(tag.cells, expected);
}

TEST(NameTagRastersTest, HoldsAtMostItsCapacity)
{
    NameTagRasters rasters;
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
