#pragma once

#include "PrylCore/GBAKeys.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylfeatures {

// The grid start menus of hacks whose start menu is a screen of its own: cells row by row.
struct HackMenuGrid {
    HackMenuGrid() = delete;

    // The one cell that shows `saveItem`; none when no cell or several do.
    static std::optional<int> saveSlot(const std::vector<std::uint8_t>& items, std::uint8_t saveItem);
    // The one key that moves the cursor from cell `from` towards cell `to`: up first, then across, then
    // down; Up on the cell itself. `columns` is at least 1.
    static prylcore::GBAKeys step(int from, int to, int columns);
};

} // namespace prylfeatures
