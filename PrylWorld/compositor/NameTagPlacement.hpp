#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// Where the name tags of one picture go. The local player's tag goes first, where it belongs: centred above
// the figure, or below it where there is no room above; on the figure's other side where another named
// figure stands in that place and none stands there. Every other tag, in painting order, goes to the
// first of these that is clear, with one clear row or column, of the tags placed before it, of the local
// player's figure and, in the first two, of the other named figures:
// 1. above its figure (below it at the top edge), else on the figure's other side, each centred or slid
//    sideways just past what is in the way while the tag still reaches over the middle half of the
//    figure's columns;
// 2. stacked on the tags of figures standing on the same spot, away from the figure on either side;
// 3. its sides as in 1, over other named figures;
// 4. stacked past any tags on either side, never past the local player's figure;
// 5. else its first side that keeps off the local player's figure.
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
