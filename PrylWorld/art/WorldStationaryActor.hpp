#pragma once

#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace prylworld {

// A fixed figure the render session asks the renderer to draw on a map tile, with its own sheet and name.
class WorldStationaryActor {
public:
    // A hue that is not a finite number is dropped: the figure keeps its own colours.
    WorldStationaryActor(std::int64_t mapGroup, std::int64_t mapNum, std::int64_t x, std::int64_t y,
        std::string name, PrylSpriteSheet sheet, std::optional<double> assignedHue)
        : m_mapGroup(mapGroup)
        , m_mapNum(mapNum)
        , m_x(x)
        , m_y(y)
        , m_name(std::move(name))
        , m_sheet(std::move(sheet))
        , m_assignedHue(assignedHue && std::isfinite(*assignedHue) ? assignedHue : std::nullopt)
    {
    }

    std::int64_t mapGroup() const { return m_mapGroup; }
    std::int64_t mapNum() const { return m_mapNum; }
    // Map coordinates; the renderer draws the figure on grid tile (x + 7, y + 7).
    std::int64_t x() const { return m_x; }
    std::int64_t y() const { return m_y; }
    // The text of its name tag.
    const std::string& name() const { return m_name; }
    const PrylSpriteSheet& sheet() const { return m_sheet; }
    // Recolours its palette and name as for players.
    std::optional<double> assignedHue() const { return m_assignedHue; }

private:
    std::int64_t m_mapGroup;
    std::int64_t m_mapNum;
    std::int64_t m_x;
    std::int64_t m_y;
    std::string m_name;
    PrylSpriteSheet m_sheet;
    std::optional<double> m_assignedHue;
};

} // namespace prylworld
