/*
 * Draws name tags into pixel lists and caches them by name, limit, mode and money. A lookup that
 * misses evicts the least recently used entry when the cache is full, then lays the tag out from
 * the glyph pixels of `PrylNameTag` and stores it. A running use counter orders the entries by
 * age.
 */
#include "PrylWorld/overlay/NameTagRasters.hpp"

#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <algorithm>

namespace prylworld {
namespace {

NameTagRaster rasterised(
    std::string_view name, std::int64_t limit, bool nuzlocke, std::optional<std::int64_t> money)
{
    const std::int64_t nameWidth = PrylNameTag::width(name, limit, nuzlocke);
    const std::int64_t nameHeight = PrylNameTag::height(nuzlocke);
    const auto label = PrylNameTag::moneyLabel(money);
    const std::int64_t labelWidth
        = label ? PrylNameTag::width(*label, PrylNameTag::maximumCharacters, false) : 0;
    NameTagRaster raster;
    raster.tagWidth = std::max(nameWidth, labelWidth);
    raster.tagHeight = label ? nameHeight + PrylNameTag::glyphHeight + 2 : nameHeight;
    // With neither name, badge nor label, the pixel lists stay empty and no grid is built.
    if (raster.tagWidth < 1)
        return raster;

    // Both lines are centred across the tag, the label under the name.
    std::vector<PrylNameTag::Point> points;
    // Halving rounds down, so an odd spare pixel goes to the right: a name 11 wide in a tag of 20
    // moves by 4.
    for (const auto point : PrylNameTag::pixels(name, limit, nuzlocke))
        points.push_back({ point.x + static_cast<int>((raster.tagWidth - nameWidth) / 2), point.y });
    if (label)
        for (const auto point : PrylNameTag::pixels(*label, PrylNameTag::maximumCharacters, false))
            points.push_back({ point.x + static_cast<int>((raster.tagWidth - labelWidth) / 2),
                point.y + static_cast<int>(nameHeight) + 2 });
    // Marked on a grid one pixel wider on each side, for the outline, then read back row by row.
    enum Cell : std::uint8_t { empty, outline, text };
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Coordinates start at 0, so a point at x needs x + 1 columns plus one for the margin on each
    // side. A name of spaces gives no points; the grid is then empty and the loops below do not
    // run.
    for (const auto point : points) {
        width = std::max<std::int64_t>(width, point.x + 3);
        height = std::max<std::int64_t>(height, point.y + 3);
    }
    std::vector<Cell> cells(static_cast<std::size_t>(width * height), empty);
    // Shifts by one so that (-1, -1) is index 0. With a width of 5, (0, 0) is index 6.
    const auto cell = [&cells, width](std::int64_t x, std::int64_t y) -> Cell& {
        return cells[static_cast<std::size_t>((y + 1) * width + x + 1)];
    };
    for (const auto point : points)
        for (const auto& [dx, dy] :
            { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
            cell(point.x + dx, point.y + dy) = outline;
    // Text is marked after all outlines, otherwise the outline of one pixel would overwrite the
    // lit pixels beside it.
    for (const auto point : points)
        cell(point.x, point.y) = text;
    raster.right = width - 1;
    raster.bottom = height - 1;
    for (int y = -1; y < height - 1; ++y)
        for (int x = -1; x < width - 1; ++x)
            if (cell(x, y) != empty)
                (cell(x, y) == text ? raster.text : raster.outline).push_back({ x, y });
    return raster;
}

} // namespace

const NameTagRaster& NameTagRasters::raster(
    std::string_view name, std::int64_t limit, bool nuzlocke, std::optional<std::int64_t> money)
{
    // Looks up through a view, so a hit copies no string; the owning key is made only on a miss.
    const KeyView key { name, limit, nuzlocke, money };
    auto found = rasters_.find(key);
    if (found == rasters_.end()) {
        // Evicting before inserting keeps the size within `capacity`. The search visits every
        // entry, but only on a miss with a full cache.
        if (rasters_.size() >= capacity)
            rasters_.erase(std::min_element(rasters_.begin(), rasters_.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
        found = rasters_
                    .emplace(Key { std::string(name), limit, nuzlocke, money },
                        Entry { rasterised(name, limit, nuzlocke, money) })
                    .first;
    }
    // Set on hits and new entries alike; a new entry starts at 0 and would otherwise look like the
    // oldest.
    found->second.lastUse = ++uses_;
    return found->second.raster;
}

} // namespace prylworld
