#include "PrylWorld/compositor/NameTagPlacement.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace prylworld {

void PrintTo(const NameTagPlacement::Place& place, std::ostream* out)
{
    *out << "(" << place.x << ", " << place.y << ")";
}

namespace {

using Figure = NameTagPlacement::Figure;
using Place = NameTagPlacement::Place;

constexpr NameTagPlacement::Area picture { 0, 0, 240, 160 };

// A 16 x 32 figure at (x, y) with a tag of `width` x `height`, its outline one pixel around it.
Figure figure(std::int64_t x, std::int64_t y, std::int64_t width = 51, std::int64_t height = 12)
{
    return { { x, y, x + 16, y + 32 }, width, height, width + 1, height + 1, false };
}

// The local player's own figure where the game draws it, under a tag of a name and a money line.
Figure own(std::int64_t y = 88, std::int64_t width = 43)
{
    Figure local = figure(112, y, width);
    local.localPlayer = true;
    return local;
}

// The clerk's figure two tiles west of the local player's, under its one-line label.
const Figure clerk = figure(80, 88, 59, 5);

TEST(NameTagPlacementTest, EachTagStandsBesideItsFigureOffTheLocalPlayersAndTheOtherTags)
{
    struct Case {
        const char* what;
        std::vector<Figure> figures;
        std::vector<std::optional<Place>> places;
    };
    const std::vector<Case> cases {
        { "the local player's tag, centred above him", { own() }, { Place { 99, 74 } } },
        { "at the top edge, below him", { own(0) }, { Place { 99, 34 } } },
        { "no tag for a figure without one", { figure(40, 40, 0, 0), own() },
            { std::nullopt, Place { 99, 74 } } },
        { "a player one tile south: under his feet, off the local player", { own(), figure(112, 104) },
            { Place { 99, 74 }, Place { 95, 138 } } },
        { "two tiles south at the bottom edge: as low as the picture goes", { own(), figure(112, 120) },
            { Place { 99, 74 }, Place { 95, 147 } } },
        { "one tile north: above him, the local tag under the local feet", { figure(112, 72), own() },
            { Place { 95, 58 }, Place { 99, 122 } } },
        { "two on the local player's tile: the first under his feet, the next over his tag",
            { figure(112, 88), figure(112, 88), own() },
            { Place { 95, 122 }, Place { 95, 59 }, Place { 99, 74 } } },
        { "a neighbour east, whose place above the local tag takes: under his feet",
            { own(), figure(128, 88) }, { Place { 99, 74 }, Place { 111, 122 } } },
        { "the clerk two tiles west: slid along, clear of the local tag, over its figure", { clerk, own() },
            { Place { 32, 81 }, Place { 99, 74 } } },
        { "the clerk beside a wider local tag: still over the middle of its figure",
            { figure(112, 88), clerk, own(88, 51) },
            { Place { 95, 122 }, Place { 28, 81 }, Place { 95, 74 } } },
        { "a neighbour east beside one south: under his feet, slid off the other's figure",
            { figure(128, 88), own(), figure(112, 104) },
            { Place { 130, 122 }, Place { 99, 74 }, Place { 95, 138 } } },
        { "the clerk and two players on the local tile: each beside its own",
            { figure(112, 88), clerk, figure(112, 88), own() },
            { Place { 95, 122 }, Place { 32, 81 }, Place { 95, 59 }, Place { 99, 74 } } },
    };
    for (const auto& [what, figures, places] : cases)
        EXPECT_EQ(NameTagPlacement::place(figures, picture), places) << what;
}

// A tag with no clear place left, the local player's figure below it and the area's top edge near, takes
// its place above its figure, over the local tag, rather than cross the local player's figure.
TEST(NameTagPlacementTest, AHemmedInTagKeepsOffTheLocalPlayersFigure)
{
    const std::vector<Figure> figures { figure(112, 128), own(128) };
    EXPECT_EQ(NameTagPlacement::place(figures, { 0, 100, 240, 160 }),
        (std::vector<std::optional<Place>> { Place { 95, 114 }, Place { 99, 114 } }));
}

} // namespace
} // namespace prylworld
