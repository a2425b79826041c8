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
    if (raster.tagWidth < 1)
        return raster;

    // Both lines are centred across the tag, the label under the name.
    std::vector<PrylNameTag::Point> points;
    for (const auto point : PrylNameTag::pixels(name, limit, nuzlocke))
        points.push_back({ point.x + static_cast<int>((raster.tagWidth - nameWidth) / 2), point.y });
    if (label)
        for (const auto point : PrylNameTag::pixels(*label, PrylNameTag::maximumCharacters, false))
            points.push_back({ point.x + static_cast<int>((raster.tagWidth - labelWidth) / 2),
                point.y + static_cast<int>(nameHeight) + 2 });
    for (const auto point : points) {
        raster.width = std::max<std::int64_t>(raster.width, point.x + 3);
        raster.height = std::max<std::int64_t>(raster.height, point.y + 3);
    }
    raster.cells.assign(static_cast<std::size_t>(raster.width * raster.height), NameTagRaster::empty);
    const auto cell = [&raster](std::int64_t x, std::int64_t y) -> NameTagRaster::Cell& {
        return raster.cells[static_cast<std::size_t>((y + 1) * raster.width + x + 1)];
    };
    for (const auto point : points)
        for (const auto& [dx, dy] :
            { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
            if (cell(point.x + dx, point.y + dy) == NameTagRaster::empty)
                cell(point.x + dx, point.y + dy) = NameTagRaster::outline;
    for (const auto point : points)
        cell(point.x, point.y) = NameTagRaster::text;
    return raster;
}

} // namespace

const NameTagRaster& NameTagRasters::raster(
    std::string_view name, std::int64_t limit, bool nuzlocke, std::optional<std::int64_t> money)
{
    const KeyView key { name, limit, nuzlocke, money };
    auto found = rasters_.find(key);
    if (found == rasters_.end()) {
        if (rasters_.size() >= capacity)
            rasters_.erase(std::min_element(rasters_.begin(), rasters_.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
        found = rasters_
                    .emplace(Key { std::string(name), limit, nuzlocke, money },
                        Entry { rasterised(name, limit, nuzlocke, money) })
                    .first;
    }
    found->second.lastUse = ++uses_;
    return found->second.raster;
}

} // namespace prylworld
