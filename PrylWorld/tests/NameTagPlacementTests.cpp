#include "PrylWorld/compositor/NameTagPlacement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>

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
        { "two tiles south at the bottom edge, with no room below: beside him, off his legs",
            { own(), figure(112, 120) }, { Place { 99, 74 }, Place { 59, 130 } } },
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

// A tag with no clear place left, the local player's figure below it, the area's top edge near and no room
// beside it, takes its place above its figure, over the local tag, rather than cross the local player's
// figure; with room beside it, it stands there.
TEST(NameTagPlacementTest, AHemmedInTagKeepsOffTheLocalPlayersFigure)
{
    const std::vector<Figure> figures { figure(112, 128), own(128) };
    EXPECT_EQ(NameTagPlacement::place(figures, { 90, 100, 150, 160 }),
        (std::vector<std::optional<Place>> { Place { 95, 114 }, Place { 99, 114 } }));
    EXPECT_EQ(NameTagPlacement::place(figures, { 0, 100, 240, 160 }),
        (std::vector<std::optional<Place>> { Place { 59, 138 }, Place { 99, 114 } }));
}

// Where each of `figures`' tags is drawn, outline included.
std::vector<NameTagPlacement::Box> tagBoxes(const std::vector<Figure>& figures)
{
    const auto places = NameTagPlacement::place(figures, picture);
    std::vector<NameTagPlacement::Box> boxes;
    for (std::size_t index = 0; index < figures.size(); ++index)
        boxes.push_back({ places[index]->x - 1, places[index]->y - 1, places[index]->x + figures[index].right,
            places[index]->y + figures[index].bottom });
    return boxes;
}

bool overlap(const NameTagPlacement::Box& one, const NameTagPlacement::Box& other)
{
    return one.left < other.right && other.left < one.right && one.top < other.bottom
        && other.top < one.bottom;
}

// The squared distance from the middle of `tag` to `figure`, in half pixels.
std::int64_t reach(const NameTagPlacement::Box& tag, const NameTagPlacement::Box& figure)
{
    const auto away = [](std::int64_t middle, std::int64_t low, std::int64_t high) {
        return std::max({ std::int64_t { 0 }, 2 * low - middle, middle - 2 * high });
    };
    const std::int64_t across = away(tag.left + tag.right, figure.left, figure.right);
    const std::int64_t down = away(tag.top + tag.bottom, figure.top, figure.bottom);
    return across * across + down * down;
}

// What is wrong with the tags of `figures`: a tag on another, or on a figure, or (with `nearest`) one whose
// middle is no nearer its own figure than another on another spot; empty when nothing is.
std::string faults(const std::vector<Figure>& figures, bool nearest)
{
    const auto tags = tagBoxes(figures);
    std::ostringstream found;
    for (std::size_t index = 0; index < tags.size(); ++index)
        for (std::size_t other = 0; other < figures.size(); ++other) {
            if (other > index && overlap(tags[index], tags[other]))
                found << " the tags of " << index << " and " << other << " meet;";
            if (overlap(tags[index], figures[other].sprite))
                found << " the tag of " << index << " is on figure " << other << ";";
            if (nearest && figures[other].sprite != figures[index].sprite
                && reach(tags[index], figures[other].sprite) <= reach(tags[index], figures[index].sprite))
                found << " the tag of " << index << " reads as figure " << other << "'s;";
        }
    return found.str();
}

// Two other players anywhere within two tiles of the local player, in either painting order: no tag ever
// meets another or any figure; in the scenes of players beside each other the newcomer meets, each tag also
// stands nearer its own figure than any other.
TEST(NameTagPlacementTest, TagsOfNeighboursStandClearOfEveryTagAndFigure)
{
    const auto tile = [](int across, int down) { return figure(112 + 16 * across, 88 + 16 * down); };
    for (int first = 0; first < 25; ++first)
        for (int second = 0; second < 25; ++second) {
            const std::vector<Figure> figures { tile(first % 5 - 2, first / 5 - 2),
                tile(second % 5 - 2, second / 5 - 2), own() };
            EXPECT_EQ(faults(figures, false), "") << "players at tiles " << first << " and " << second;
        }
    struct Case {
        const char* what;
        std::vector<Figure> figures;
    };
    const std::vector<Case> cases {
        { "two on the tile east", { tile(1, 0), tile(1, 0), own() } },
        { "two on the tile west", { tile(-1, 0), tile(-1, 0), own() } },
        { "two on the tile south", { own(), tile(0, 1), tile(0, 1) } },
        { "two on the tile south-east", { own(), tile(1, 1), tile(1, 1) } },
        { "one a tile up and east, beside one east", { tile(1, -1), tile(1, 0), own() } },
        { "one a tile up and west, beside one west", { tile(-1, -1), tile(-1, 0), own() } },
        { "one a tile up and east, beside one two tiles east", { tile(1, -1), tile(2, 0), own() } },
        { "one east and one south-east", { tile(1, 0), own(), tile(1, 1) } },
        { "one north and one east", { tile(0, -1), tile(1, 0), own() } },
    };
    for (const auto& [what, figures] : cases)
        EXPECT_EQ(faults(figures, true), "") << what;
}

} // namespace
} // namespace prylworld
