/*
 * Finds the save cell of a grid menu and picks one key at a time towards it, so the caller asks
 * again after each move.
 */
#include "PrylFeatures/savedrivers/HackMenuGrid.hpp"

namespace prylfeatures {

std::optional<int> HackMenuGrid::saveSlot(const std::vector<std::uint8_t>& items, std::uint8_t saveItem)
{
    std::optional<int> found;
    for (std::size_t cell = 0; cell < items.size(); ++cell) {
        if (items[cell] != saveItem)
            continue;
        if (found)
            return std::nullopt;
        found = static_cast<int>(cell);
    }
    return found;
}

prylcore::GBAKeys HackMenuGrid::step(int from, int to, int columns)
{
    // With 3 columns, cell 7 is row 2, column 1. Going to cell 2 takes up to 4, up to 1, then
    // right.
    const int fromRow = from / columns;
    const int toRow = to / columns;
    const int fromColumn = from - fromRow * columns;
    const int toColumn = to - toRow * columns;
    if (toRow < fromRow)
        return prylcore::GBAKeys::up;
    if (toColumn != fromColumn)
        return toColumn < fromColumn ? prylcore::GBAKeys::left : prylcore::GBAKeys::right;
    if (toRow > fromRow)
        return prylcore::GBAKeys::down;
    return prylcore::GBAKeys::up;
}

} // namespace prylfeatures
