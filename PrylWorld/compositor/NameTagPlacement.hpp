#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// Where the name tags of one picture go: each clear, by one row or column, of the tags placed before it and
// of every figure, and its middle nearer its own figure than any other figure, so that it reads as that
// figure's. The local player's tag goes first, then every other tag in painting order, each to the first of
// these places that is clear:
// 1. above its figure (below it at the top edge), else on the figure's other side, each centred or slid
//    sideways just past what is in the way while the tag still reaches over the middle half of the figure's
//    columns (the local player's tag tries both sides centred before it slides);
// 2. stacked on the tags of figures standing on the same spot, away from the figure on either side;
// 3. beside the figure, left then right, level with the middle half of its rows.
// Where none is, the walk is made again without the rule of the nearest figure, stacking past any tags; then
// also over the other named figures; else the tag takes its first side that keeps off the local player's
// figure.
class NameTagPlacement {
public:
    // Picture pixels; right and bottom are not included.
    struct Box {
        std::int64_t left;
        std::int64_t top;
        std::int64_t right;
        std::int64_t bottom;

        bool operator==(const Box&) const = default;
    };
    struct Figure {
        // The sprite's rectangle.
        Box sprite;
        // The tag's placement size; no tag when its width is below 1.
        std::int64_t tagWidth = 0;
        std::int64_t tagHeight = 0;
        // How far the tag's pixels, outline included, reach right of and below its placement.
        std::int64_t right = 0;
        std::int64_t bottom = 0;
        bool localPlayer = false;
    };
    // The area tags keep inside, one pixel in from each of its edges.
    struct Area {
        std::int64_t left;
        std::int64_t top;
        std::int64_t right;
        std::int64_t bottom;
    };
    struct Place {
        std::int64_t x;
        std::int64_t y;

        bool operator==(const Place&) const = default;
    };

    // The top-left of each figure's tag, by figure, given in painting order; none for a figure without one.
    static std::vector<std::optional<Place>> place(const std::vector<Figure>& figures, Area area);
};

} // namespace prylworld
