/*
 * Composes small pictures from draws, an occlusion map and an optional wider canvas, then reads
 * single pixels back to check what shows. The helpers at the top build one-colour figures and turn
 * overlay bytes back into colour values; later ones find a tag by the colour of its text and
 * compare it with the tag its figure gets alone. The tests go from input that yields no overlay,
 * through coverage, bands, priority and exclusions, to where tags stand, and end with sorting and
 * the canvas limits. Most work in picture coordinates, so with a canvas its left margin has to be
 * added before a pixel is read.
 */
#include "PrylWorld/compositor/PrylCompositor.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace prylworld {
namespace {

// Colours are written with alpha in the top byte, then red, green and blue. White and black are
// also what a tag's text and outline come out as when a draw sets no name colour.
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t blue = 0xFF0000FF;
constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;

// One byte per picture pixel, all alike; the default size is the 38400 bytes the compositor asks
// for. A 4 lets priorities 0 to 3 show, so tests that are not about coverage use it.
std::optional<std::vector<std::uint8_t>> occlusionOf(std::uint8_t value, std::size_t size = 240 * 160)
{
    return std::vector<std::uint8_t>(size, value);
}

// The overlay stores red, green, blue, alpha, and the result has alpha first: bytes 11 22 33 80
// read as 0x80112233. Coordinates count from the overlay's corner and must lie inside it, since
// the index is not checked.
std::uint32_t at(const WorldOverlay& overlay, std::int64_t x, std::int64_t y)
{
    const auto i = static_cast<std::size_t>((y * overlay.width + x) * 4);
    return static_cast<std::uint32_t>(overlay.rgba[i + 3]) << 24
        | static_cast<std::uint32_t>(overlay.rgba[i]) << 16
        | static_cast<std::uint32_t>(overlay.rgba[i + 1]) << 8 | overlay.rgba[i + 2];
}

// Each pixel is palette index 1, which is the colour; index 0 would be clear. Width and height
// must not be negative, as their product becomes the size of the pixel vector.
PrylDraw block(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, std::uint32_t colour,
    std::int64_t priority = 2, std::string name = {})
{
    return PrylDraw(x, y, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 1), width,
        height, false, priority, { 0, colour }, std::move(name));
}

TEST(PrylCompositorTest, NothingToCompose)
{
    PrylCompositor compositor;
    const auto canvas = WorldCanvas::make(8, 0, 256, 160, std::vector<std::uint8_t>(256 * 160, 4));
    ASSERT_TRUE(canvas);
    // The picture's own occlusion map is required at exactly 38400 bytes even when a canvas brings
    // a map of its own. The last check in the loop uses the same draw with a good map, so the
    // refusals come from the map alone.
    for (const auto& withCanvas : { std::optional<WorldCanvas>(), canvas }) {
        EXPECT_FALSE(compositor.image({}, occlusionOf(4), true, withCanvas));
        EXPECT_FALSE(compositor.image({ block(10, 10, 2, 2, red) }, std::nullopt, true, withCanvas));
        EXPECT_FALSE(compositor.image({ block(10, 10, 2, 2, red) }, occlusionOf(4, 38401), true, withCanvas));
        EXPECT_FALSE(compositor.image({ block(10, 10, 2, 2, red) }, occlusionOf(4, 38399), true, withCanvas));
        EXPECT_TRUE(compositor.image({ block(10, 10, 2, 2, red) }, occlusionOf(4), true, withCanvas));
    }
}

TEST(PrylCompositorTest, OutOfRangeDrawsAreSkippedWithTheirTags)
{
    PrylCompositor compositor;
    // Each draw breaks one limit: priority 0 to 3, a size that is neither zero nor 1025, a
    // position within 100000 of the origin. All carry a name, because a tag is pulled into the
    // picture and would give an overlay by itself if just the sprite were skipped.
    const std::vector<PrylDraw> skipped { block(10, 30, 2, 2, red, 4, "ASH"),
        block(10, 30, 2, 2, red, -1, "ASH"), block(10, 30, 0, 2, red, 2, "ASH"),
        block(10, 30, 2, 1025, red, 2, "ASH"), block(100'001, 30, 2, 2, red, 2, "ASH"),
        block(10, -100'001, 2, 2, red, 2, "ASH") };
    for (const auto& draw : skipped)
        EXPECT_FALSE(compositor.image({ draw }, occlusionOf(4), true, std::nullopt))
            << draw.x() << "," << draw.y();
    // At the edge of the range the draw is composed (its tag lands inside the picture).
    EXPECT_TRUE(
        compositor.image({ block(100'000, 30, 2, 2, red, 3, "A") }, occlusionOf(4), true, std::nullopt));
}

TEST(PrylCompositorTest, CoverageDecidesWhatShows)
{
    // A priority-2 pixel at (50, 50) named "A": the tag's text starts at (50, 43).
    struct Case {
        bool respects;
        std::uint8_t occlusion;
        bool sprite;
        bool tag;
    };
    // For this priority-2 figure the sprite needs a value above 2 and the tag a value of at least
    // 2, so at 2 the name still shows while the figure is hidden. Without respect for occlusion
    // both show even at 0.
    const std::vector<Case> cases {
        { true, 3, true, true },
        { true, 0x13, true, true }, // the layer bits are not read
        { true, 2, false, true },
        { true, 1, false, false },
        { true, 0, false, false },
        { false, 0, true, true },
        { false, 1, true, true },
    };
    for (const auto& [respects, occlusion, sprite, tag] : cases) {
        PrylCompositor compositor;
        const auto overlay = compositor.image(
            { block(50, 50, 1, 1, red, 2, "A") }, occlusionOf(occlusion), respects, std::nullopt);
        // When neither sprite nor tag shows, the result must be no overlay at all, not a blank
        // one.
        ASSERT_EQ(overlay.has_value(), sprite || tag) << respects << " over " << int(occlusion);
        if (!overlay)
            continue;
        EXPECT_EQ(at(*overlay, 50, 50), sprite ? red : 0) << respects << " over " << int(occlusion);
        // The tag "A" is 3 wide, so it starts at 50 - 1 = 49, and its top pixel is in the middle
        // column, 50. Five rows of text and a gap of two put its top at 50 - 7 = 43. Column 49 of
        // that row is then outline.
        EXPECT_EQ(at(*overlay, 50, 43), tag ? white : 0) << respects << " over " << int(occlusion);
        EXPECT_EQ(at(*overlay, 49, 43), tag ? black : 0) << respects << " over " << int(occlusion);
    }
}

TEST(PrylCompositorTest, SideBandsShowOnlyWhereTheCanvasRecordedBackground)
{
    std::vector<std::uint8_t> occlusion(260 * 160, 0);
    occlusion[50 * 260 + 5] = 1; // picture pixel (-5, 50)
    const auto canvas = WorldCanvas::make(10, 0, 260, 160, occlusion);
    ASSERT_TRUE(canvas);
    PrylCompositor compositor;
    // Occlusion is not respected here, so picture pixels 0 and 1 show over a map of zeros. The
    // side band still asks the canvas, whose map is 0 everywhere but at one pixel.
    const auto overlay = compositor.image({ block(-6, 50, 8, 1, red) }, occlusionOf(0), false, canvas);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->width, 260);
    EXPECT_EQ(overlay->height, 160);
    // Overlay column is picture column plus 10, so the draw from -6 to 1 covers columns 4 to 11.
    // Of the band only column 5 was recorded, and the picture starts at column 10.
    const std::vector<std::uint32_t> row { 0, red, 0, 0, 0, 0, red, red };
    for (std::int64_t column = 0; column < 8; ++column)
        EXPECT_EQ(at(*overlay, 4 + column, 50), row[static_cast<std::size_t>(column)]) << column;
}

TEST(PrylCompositorTest, FrontPriorityEndsOnTopWhateverTheOrder)
{
    for (const bool frontFirst : { true, false }) {
        // A lower priority number is nearer the front. The two squares share pixels 22 to 23, so
        // (23, 23) tells which one won, and (25, 25) proves that the back one was painted at all.
        const PrylDraw front = block(20, 20, 4, 4, red, 0);
        const PrylDraw back = block(22, 22, 4, 4, blue, 3);
        PrylCompositor compositor;
        const auto overlay
            = compositor.image(frontFirst ? std::vector { front, back } : std::vector { back, front },
                occlusionOf(4), true, std::nullopt);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(at(*overlay, 23, 23), red) << frontFirst;
        EXPECT_EQ(at(*overlay, 25, 25), blue) << frontFirst;
    }
    // Equal priorities: the later draw wins.
    PrylCompositor compositor;
    const auto overlay = compositor.image(
        { block(0, 0, 2, 2, red), block(1, 1, 2, 2, blue) }, occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(at(*overlay, 1, 1), blue);
}

TEST(PrylCompositorTest, ExclusionsHideTheirMaskOrTheirWholeRectangle)
{
    using Exclusion = PrylDraw::Exclusion;
    struct Case {
        const char* what;
        Exclusion exclusion;
        std::vector<std::uint32_t> row; // picture pixels 10 to 13 of row 10
    };
    // A mask that can't be used (too wide, too short, or with a value other than 0 and 1) hides
    // its whole rectangle, so a bad mask covers too much rather than too little. A rectangle that
    // is empty or out of range hides nothing, though the last one would reach from -100001 to
    // 99998 and cover all four pixels.
    const std::vector<Case> cases {
        { "mask", Exclusion(11, 10, 2, 1, std::vector<std::uint8_t> { 1, 0 }), { red, 0, red, red } },
        { "no mask", Exclusion(11, 10, 2, 1), { red, 0, 0, red } },
        { "mask of 129 x 1", Exclusion(10, 10, 129, 1, std::vector<std::uint8_t>(129, 0)), { 0, 0, 0, 0 } },
        { "mask holding a 2", Exclusion(11, 10, 2, 1, std::vector<std::uint8_t> { 2, 0 }),
            { red, 0, 0, red } },
        { "short mask", Exclusion(11, 10, 2, 1, std::vector<std::uint8_t> { 0 }), { red, 0, 0, red } },
        { "empty rectangle", Exclusion(11, 10, 0, 1), { red, red, red, red } },
        { "out of range", Exclusion(-100'001, 10, 200'000, 1), { red, red, red, red } },
    };
    for (const auto& [what, exclusion, row] : cases) {
        PrylCompositor compositor;
        const PrylDraw draw(10, 10, std::vector<std::uint8_t>(4, 1), 4, 1, false, 2, { 0, red }, "", white,
            std::nullopt, { exclusion });
        const auto overlay = compositor.image({ draw }, occlusionOf(4), true, std::nullopt);
        std::vector<std::uint32_t> shown;
        // With the whole draw hidden and no name to show there is no overlay, which counts here as
        // four clear pixels.
        for (std::int64_t x = 10; x < 14; ++x)
            shown.push_back(overlay ? at(*overlay, x, 10) : 0);
        EXPECT_EQ(shown, row) << what;
    }
}

TEST(PrylCompositorTest, AnchorsOnlyForFiguresActuallyDrawn)
{
    const auto anchored = [](PrylDraw draw, std::string id) {
        draw.chatAnchor = PrylChatAnchor { id, draw.x() + draw.width() / 2, draw.y(), 1, 2 };
        return draw;
    };
    PrylDraw hidden = anchored(block(100, 100, 4, 4, blue, 1, "B"), "hidden");
    // Exclusions go in through the constructor, so the draw is built anew with one that covers it
    // entirely. That replaces the earlier object, and the anchor has to be set again.
    hidden = PrylDraw(100, 100, std::vector<std::uint8_t>(16, 1), 4, 4, false, 1, { 0, blue }, "B", white,
        std::nullopt, { PrylDraw::Exclusion(100, 100, 4, 4) });
    hidden.chatAnchor = PrylChatAnchor { "hidden", 102, 100, 1, 2 };
    PrylDraw outside = anchored(block(30, 30, 4, 4, red), "outside");
    // Column 240 is one past the picture's last, so this anchor must be dropped even though its
    // figure is drawn in full.
    outside.chatAnchor->x = 240;
    PrylCompositor compositor;
    const auto overlay = compositor.image({ anchored(block(10, 10, 4, 4, red, 0), "front"), hidden, outside,
                                              anchored(block(60, 60, 4, 4, red, 3), "back") },
        occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    std::vector<std::string> ids;
    for (const auto& anchor : overlay->chatAnchors)
        ids.push_back(*anchor.playerID);
    // Anchors come in painting order, back to front: "back" has priority 3 and precedes "front"
    // with 0, although it was passed last.
    EXPECT_EQ(ids, (std::vector<std::string> { "back", "front" }));
    // The excluded figure still has its tag: "B" starts at (101, 93).
    EXPECT_EQ(at(*overlay, 101, 93), white);
}

TEST(PrylCompositorTest, TagOutlinesAloneAreNoOverlay)
{
    // Everything shows name tags except the text pixels of "A" at (49, 43); the sprite is behind.
    auto occlusion = occlusionOf(2);
    // At 2 the priority-2 sprite is hidden and its tag may show; setting the text pixels to 1
    // hides those too. What remains visible is outline alone.
    for (const auto& point : PrylNameTag::pixels("A", 24, false))
        (*occlusion)[static_cast<std::size_t>((43 + point.y) * 240 + 49 + point.x)] = 1;
    PrylCompositor compositor;
    EXPECT_FALSE(compositor.image({ block(50, 50, 1, 1, red, 2, "A") }, occlusion, true, std::nullopt));
    (*occlusion)[43 * 240 + 50] = 2;
    // The pixel just changed is (50, 43), the top of the "A". One visible text pixel is enough to
    // make an overlay.
    EXPECT_TRUE(compositor.image({ block(50, 50, 1, 1, red, 2, "A") }, occlusion, true, std::nullopt));
}

TEST(PrylCompositorTest, TagsStayInsideTheBuffersAndBands)
{
    struct Case {
        const char* what;
        std::optional<WorldCanvas> canvas;
        PrylDraw draw;
        std::int64_t textX, textY; // picture position of the tag's top-left ("A" lights (tx + 1, ty))
    };
    const auto canvas = [](std::int64_t left, std::int64_t width, WorldCanvas::PinInsets insets) {
        return WorldCanvas::make(
            left, 0, width, 160, std::vector<std::uint8_t>(static_cast<std::size_t>(width * 160), 4), insets);
    };
    // A tag's left is the figure's middle less half the tag's width, both halves rounded down: 100
    // + 8 - 1 = 107. At the right edge that gives 242, pulled back to 236 so that text (236 to
    // 238) and outline (239) fit. On the left, -9 becomes 1, leaving column 0 to the outline; a
    // band with no inset is free for tags, so there -9 stands.
    const std::vector<Case> cases {
        { "above", std::nullopt, block(100, 50, 16, 32, red, 2, "A"), 107, 43 },
        { "top edge: below", std::nullopt, block(100, 0, 16, 16, red, 2, "A"), 107, 18 },
        { "right edge", std::nullopt, block(235, 50, 16, 16, red, 2, "A"), 236, 43 },
        { "left edge", std::nullopt, block(-10, 50, 4, 4, red, 2, "A"), 1, 43 },
        { "right pin inset", canvas(0, 260, { 0, 20, 0, 0 }), block(235, 50, 16, 16, red, 2, "A"), 236, 43 },
        { "left pin inset", canvas(20, 260, { 20, 0, 0, 0 }), block(-10, 50, 4, 4, red, 2, "A"), 1, 43 },
        { "left band without inset", canvas(20, 260, { 0, 0, 0, 0 }), block(-10, 50, 4, 4, red, 2, "A"), -9,
            43 },
    };
    for (const auto& [what, withCanvas, draw, textX, textY] : cases) {
        PrylCompositor compositor;
        const auto overlay = compositor.image({ draw }, occlusionOf(4), true, withCanvas);
        ASSERT_TRUE(overlay) << what;
        // Text positions are given in the picture, so the canvas's left margin is added. The
        // canvases here have no top margin, and rows need no shift.
        const std::int64_t left = withCanvas ? withCanvas->left() : 0;
        EXPECT_EQ(at(*overlay, left + textX + 1, textY), white) << what;
        EXPECT_EQ(at(*overlay, left + textX, textY), black) << what; // outline left of the apex
    }
    // "AAA" at the right pin inset: the outline ends just before the band.
    const auto banded = canvas(0, 260, { 0, 20, 0, 0 });
    PrylCompositor compositor;
    // "AAA" is 11 wide and has to end before column 240, so its text takes 228 to 238 and its
    // outline ends at 239.
    const auto overlay
        = compositor.image({ block(235, 50, 16, 16, red, 2, "AAA") }, occlusionOf(4), true, banded);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(at(*overlay, 239, 44), black);
    EXPECT_EQ(at(*overlay, 238, 44), white);
    // The red sprite itself reaches into the band, so the column can't be expected clear; it is
    // just checked for text.
    for (std::int64_t y = 0; y < 160; ++y)
        EXPECT_NE(at(*overlay, 240, y), white);
}

// The box of the pixels of `colour` in the overlay; empty when none shows.
struct ColourBox {
    // Right and bottom are one past the last pixel, so boxes that merely touch do not meet. A box
    // with a count of zero meets nothing, whatever its edges say.
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::int64_t count = 0;
    bool meets(const ColourBox& other) const
    {
        return count > 0 && other.count > 0 && left < other.right && other.left < right && top < other.bottom
            && other.top < bottom;
    }
};
ColourBox boxOf(const WorldOverlay& overlay, std::uint32_t colour)
{
    // Starts inside out, with left and top at the far edges, so the first match sets all four
    // sides: one pixel at (5, 6) gives 5, 6, 7 - 1 = 6 and 7. Without a match the edges stay
    // inside out and the count stays 0.
    ColourBox box { overlay.width, overlay.height, 0, 0, 0 };
    for (std::int64_t y = 0; y < overlay.height; ++y)
        for (std::int64_t x = 0; x < overlay.width; ++x)
            if (at(overlay, x, y) == colour) {
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                    std::max(box.bottom, y + 1), box.count + 1 };
            }
    return box;
}

// Tags are found by text colour alone, so the named draws of one picture need different colours,
// none of them the red of the sprites or the black of the outlines.
constexpr std::uint32_t pink = 0xFFFF80FF;
constexpr std::uint32_t green = 0xFF00FF00;
constexpr std::uint32_t yellow = 0xFFFFFF00;

PrylDraw named(std::int64_t x, std::int64_t y, const char* name, std::uint32_t colour)
{
    PrylDraw draw = block(x, y, 16, 32, red, 2, name);
    draw.nameColour = colour;
    return draw;
}

// The local player's own figure, which the game draws: a clear 16 x 32 stand-in at (112, 88) with its tag.
PrylDraw ownFigure(const char* name)
{
    // All pixels are index 0, so nothing is painted, yet the size still counts when tags are
    // placed. The name colour is left at its default, white, which tells this tag from the
    // coloured ones.
    PrylDraw draw(112, 88, std::vector<std::uint8_t>(16 * 32, 0), 16, 32, false, 2, { 0 }, name);
    draw.localPlayer = true;
    return draw;
}

// The text of a draw's tag in the picture of that draw alone.
ColourBox tagAlone(PrylCompositor& compositor, const PrylDraw& draw)
{
    // Gives the place and pixel count a tag has with no neighbours, against which the crowded
    // pictures are measured. The occlusion of 4 hides nothing, so the count is that of the full
    // text.
    const auto alone = compositor.image({ draw }, occlusionOf(4), true, std::nullopt);
    EXPECT_TRUE(alone) << draw.name;
    return alone ? boxOf(*alone, draw.nameColour) : ColourBox {};
}

// The picture of all of a case's draws, and the text of each draw's tag in it, by draw: whole, as its draw
// alone shows it, and apart from those before it, with a clear row between their outlines.
struct TagCase {
    const char* what;
    std::vector<PrylDraw> draws;
};
// The boxes are in the order of the draws, so one index serves for both.
struct ComposedTags {
    WorldOverlay together;
    std::vector<ColourBox> boxes;
};
std::optional<ComposedTags> composedTags(PrylCompositor& compositor, const std::vector<PrylDraw>& draws)
{
    auto together = compositor.image(draws, occlusionOf(4), true, std::nullopt);
    if (!together)
        return std::nullopt;
    std::vector<ColourBox> boxes;
    for (const auto& draw : draws) {
        const auto shown = boxOf(*together, draw.nameColour);
        // An equal pixel count means that no other tag or figure covers part of this text.
        EXPECT_EQ(shown.count, tagAlone(compositor, draw).count) << draw.name << " is not whole";
        // This text grown by 2 must not meet an earlier one grown by 1, which leaves at least
        // three pixels between them: if one ends before row 10, the next may start at row 13, with
        // rows 10 and 12 for outlines and 11 clear. The new box is stored after the loop, or it
        // would be compared with itself.
        for (const auto& other : boxes)
            // Outlines one pixel around each text, then a clear row.
            EXPECT_FALSE(
                ColourBox({ shown.left - 2, shown.top - 2, shown.right + 2, shown.bottom + 2, shown.count })
                    .meets(ColourBox {
                        other.left - 1, other.top - 1, other.right + 1, other.bottom + 1, other.count }))
                << draw.name;
        boxes.push_back(shown);
    }
    return ComposedTags { std::move(*together), std::move(boxes) };
}

// Players side by side, on one tile or in a crowd at the top edge: each name shows whole, apart from the
// others, with a clear row between the tags; the first keeps its place.
TEST(PrylCompositorTest, TagsOfFiguresSideBySideStackApart)
{
    const std::vector<TagCase> cases {
        { "one tile", { named(112, 80, "MISTY_TRAINER", pink), named(112, 80, "ASH_TRAINER", green) } },
        { "next tiles", { named(96, 80, "MISTY", pink), named(112, 80, "ASH_TRAINER", green) } },
        { "three on one tile",
            { named(112, 80, "MISTY", pink), named(112, 80, "ASH", green),
                named(112, 80, "BROCK", yellow) } },
        { "at the top edge", { named(112, 0, "MISTY", pink), named(112, 0, "ASH", green) } },
    };
    for (const auto& [what, draws] : cases) {
        // The checks inside the helpers know just the draw's name; the trace adds the case to
        // their failure messages.
        SCOPED_TRACE(what);
        PrylCompositor compositor;
        const auto composed = composedTags(compositor, draws);
        ASSERT_TRUE(composed);
        // The first draw is the reference: its tag has to stand where it would alone, so it is the
        // later ones that give way.
        const auto first = tagAlone(compositor, draws.front());
        EXPECT_EQ(std::tuple(composed->boxes.front().left, composed->boxes.front().top),
            std::tuple(first.left, first.top))
            << "the first tag moved";
    }
}

// Other players around the local player, as the renderer orders them (lower on screen later): the local
// player's tag keeps its place (under his feet where a figure stands in it), every other tag keeps off the
// local player's figure and stands by its own figure, just above it or just below it, whole and apart from
// the others.
TEST(PrylCompositorTest, TagsStandByTheirFiguresAndKeepOffTheLocalPlayers)
{
    const std::vector<TagCase> cases {
        { "side by side, west", { named(96, 88, "MISTY", pink), ownFigure("ASHK2") } },
        { "side by side, east", { ownFigure("ASHK2"), named(128, 88, "ASHK3", pink) } },
        { "one tile south", { ownFigure("ASHK2"), named(112, 104, "MISTY_TRAINER", pink) } },
        { "one tile south-east", { ownFigure("ASHK2"), named(128, 104, "MISTY", pink) } },
        { "one tile north", { named(112, 72, "MISTY", pink), ownFigure("ASHK2") } },
        { "on the same tile", { named(112, 88, "MISTY", pink), ownFigure("ASHK2") } },
        { "two east, one below the other",
            { named(128, 72, "ASHK3", green), named(128, 88, "ASHK1", pink), ownFigure("ASHK2") } },
    };
    for (const auto& [what, draws] : cases) {
        SCOPED_TRACE(what);
        PrylCompositor compositor;
        const auto composed = composedTags(compositor, draws);
        ASSERT_TRUE(composed);
        for (std::size_t index = 0; index < draws.size(); ++index) {
            const PrylDraw& draw = draws[index];
            const ColourBox& shown = composed->boxes[index];
            if (draw.localPlayer) {
                // Where it belongs, unless another figure stands there: then under the local player's feet.
                const auto alone = tagAlone(compositor, draw);
                const bool taken = std::ranges::any_of(draws, [&](const PrylDraw& other) {
                    // The figure's rectangle is passed as a box with a count of 1, because a box
                    // with no pixels never meets another.
                    return !other.localPlayer
                        && alone.meets({ other.x(), other.y(), other.x() + other.width(),
                            other.y() + other.height(), 1 });
                });
                // Alone, the tag's rows start at 88 - 7 = 81. A figure one tile north covers rows
                // 72 to 103 and so stands in them, and the tag is expected at 88 + 32 + 2 = 122
                // instead. Its column stays the same in both cases.
                EXPECT_EQ(std::tuple(shown.left, shown.top),
                    std::tuple(alone.left, taken ? draw.y() + draw.height() + 2 : alone.top))
                    << "the local player's tag moved";
            }
            // The text ends two rows above the figure or starts two rows below it, across its columns.
            EXPECT_TRUE(shown.bottom == draw.y() - 2 || shown.top == draw.y() + draw.height() + 2)
                << draw.name << "'s tag rows " << shown.top << " to " << shown.bottom;
            // Sharing a single column is enough, since a tag may slide sideways to clear a
            // neighbour and need not stay centred.
            EXPECT_TRUE(shown.left < draw.x() + draw.width() && draw.x() < shown.right)
                << draw.name << "'s tag columns " << shown.left << " to " << shown.right;
        }
        // Over the local player's figure no tag shows, nor its outline.
        for (std::int64_t y = 88; y < 120; ++y)
            for (std::int64_t x = 112; x < 128; ++x) {
                // Red is allowed because a neighbour's sprite may overlap these pixels; a name
                // colour or the black of an outline is not.
                const std::uint32_t colour = at(composed->together, x, y);
                EXPECT_TRUE(colour == 0 || colour == red) << "a tag at " << x << ", " << y;
            }
    }
}

TEST(PrylCompositorTest, TextRunningPastTheBufferIsCutAtItsEdge)
{
    // Each "\u00DF" is measured as one letter and drawn as two, so the text runs 48 pixels past the tag
    // placed against the right edge; nothing of it may wrap onto the next rows' left side.
    std::string name;
    // Twelve letters measure 47 pixels and are drawn as twenty-four, 95 pixels. On the 240 wide
    // picture the text starts at 192 and would run to column 286.
    for (int letter = 0; letter < 12; ++letter)
        name += "\u00DF";
    for (const auto& canvas : { std::optional<WorldCanvas>(),
             WorldCanvas::make(6, 0, 250, 160, std::vector<std::uint8_t>(250 * 160, 4)) }) {
        PrylCompositor compositor;
        const auto overlay
            = compositor.image({ block(230, 50, 8, 8, red, 2, name) }, occlusionOf(4), true, canvas);
        ASSERT_TRUE(overlay);
        const std::int64_t width = overlay->width;
        EXPECT_EQ(at(*overlay, width - 2, 43), white);
        // Overrun written past a row's end would land in the first 47 or so columns of the row
        // below, well within the 100 checked. The sprite is far to the right, so these columns
        // must be clear.
        for (std::int64_t y = 0; y < overlay->height; ++y)
            for (std::int64_t x = 0; x < 100; ++x)
                ASSERT_EQ(at(*overlay, x, y), 0) << x << "," << y;
    }
}

TEST(PrylCompositorTest, MoneyLineSitsUnderTheName)
{
    PrylDraw draw = block(100, 80, 16, 32, red, 2, "A");
    draw.money = 5;
    PrylCompositor compositor;
    const auto overlay = compositor.image({ draw }, occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    // Tag 15 x 12 (the label's width): tx 101, ty 66; the name is centred 6 pixels in.
    EXPECT_EQ(at(*overlay, 101 + 6 + 1, 66), white);
    // The money line starts 7 rows below the name, five for the letters and two between. It is the
    // wider line, so it starts at the tag's left edge while the name is centred over it.
    for (const auto point : PrylNameTag::pixels("\u20BD: 5", 24, false))
        EXPECT_EQ(at(*overlay, 101 + point.x, 66 + 7 + point.y), white) << point.x << "," << point.y;
}

TEST(PrylCompositorTest, UnderlaysAndMirroring)
{
    PrylDraw draw(10, 10, { 1, 2 }, 2, 1, true, 2, { 0, red, blue });
    // The underlay is 3 x 1, shifted one pixel right, and takes its colours from the draw's own
    // palette. The sprite's mirroring does not turn it round: it still reads 2, 0, 1 from left to
    // right.
    draw.underlay = PrylDraw::Underlay { { 2, 0, 1 }, 3, 1, 1, 0, false };
    PrylCompositor compositor;
    auto overlay = compositor.image({ draw }, occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    // Underlay at 11..13: blue, -, red; the mirrored sprite over it at 10..11: blue, red.
    EXPECT_EQ(at(*overlay, 10, 10), blue);
    EXPECT_EQ(at(*overlay, 11, 10), red);
    EXPECT_EQ(at(*overlay, 12, 10), 0);
    EXPECT_EQ(at(*overlay, 13, 10), red);

    draw.underlay->pixels = { 2, 0 }; // fewer than width x height: not painted
    overlay = compositor.image({ draw }, occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    // The sprite is still painted, so there is an overlay; column 13, which belonged to the
    // underlay alone, is now clear.
    EXPECT_EQ(at(*overlay, 13, 10), 0);
}

TEST(PrylCompositorTest, ColoursBecomeRgbaBytesAndEveryPictureStartsClear)
{
    PrylCompositor compositor;
    const auto canvas = WorldCanvas::make(0, 0, 300, 200, std::vector<std::uint8_t>(300 * 200, 4));
    // A larger picture filled with red goes first through the same compositor, so that anything
    // kept from it would show in the small one that follows.
    ASSERT_TRUE(compositor.image({ block(0, 0, 300, 200, red) }, occlusionOf(4), true, canvas));
    const auto overlay
        = compositor.image({ block(5, 6, 1, 1, 0x80112233) }, occlusionOf(4), true, std::nullopt);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->width, 240);
    EXPECT_EQ(overlay->height, 160);
    ASSERT_EQ(overlay->rgba.size(), 240U * 160U * 4U);
    const std::size_t i = (6 * 240 + 5) * 4;
    EXPECT_EQ((std::vector<std::uint8_t>(overlay->rgba.begin() + i, overlay->rgba.begin() + i + 4)),
        (std::vector<std::uint8_t> { 0x11, 0x22, 0x33, 0x80 }));
    // None of the four bytes of the one painted pixel is zero, so the count of zero bytes proves
    // that all other pixels are fully clear.
    EXPECT_EQ(std::count(overlay->rgba.begin(), overlay->rgba.end(), 0), 240 * 160 * 4 - 4);
}

TEST(PrylCompositorTest, APictureKeepsNothingOfTheLastOneOfItsSize)
{
    // The first picture paints sprites over the edges, an underlay and tags of one and two lines (their
    // outlines reach a pixel past the text); the second paints one small figure elsewhere.
    PrylDraw surfer = block(60, 100, 16, 32, blue, 1, "WWWWWWWWWWWWWWWWWWWWWWWW");
    surfer.underlay = PrylDraw::Underlay { std::vector<std::uint8_t>(32 * 32, 1), 32, 32, -8, 8, true };
    surfer.money = 123'456;
    surfer.nuzlocke = true;
    PrylDraw rich = block(-4, 2, 16, 16, red, 3, "Wy");
    rich.money = 7;
    const std::vector<PrylDraw> first { block(-10, -10, 300, 40, red), surfer, rich,
        block(230, 150, 20, 20, blue, 0, "MMMM") };
    // A small figure without a name, so no tag is drawn; any pixel outside its four would be left
    // from the first picture.
    const std::vector<PrylDraw> second { block(120, 60, 2, 2, red) };
    const auto occlusion = occlusionOf(4);
    for (const auto& canvas : { std::optional<WorldCanvas>(),
             WorldCanvas::make(10, 4, 270, 180, std::vector<std::uint8_t>(270 * 180, 4)) }) {
        // One compositor makes both pictures of the same size, the case in which a kept buffer
        // could be used again without being resized. A new one, which has seen nothing before,
        // gives the expected result.
        PrylCompositor reused;
        ASSERT_TRUE(reused.image(first, occlusion, true, canvas));
        const auto again = reused.image(second, occlusion, true, canvas);
        const auto fresh = PrylCompositor().image(second, occlusion, true, canvas);
        ASSERT_TRUE(again && fresh);
        EXPECT_EQ(*again, *fresh);
    }
}

TEST(PrylDrawTest, SortingKeepsTheOrderOfEqualKeys)
{
    std::vector<PrylDraw> draws;
    for (const auto& [y, name] : std::vector<std::pair<std::int64_t, std::string>> {
             { 5, "a" }, { 3, "b" }, { 5, "c" }, { -1, "d" }, { 3, "e" }, { 5, "f" } })
        draws.push_back(block(0, y, 1, 1, red, 2, name));
    sortDraws(draws, [](const PrylDraw& draw) { return draw.y(); });
    std::string names;
    for (const auto& draw : draws)
        names += draw.name;
    // Keys rise from -1 through 3 to 5, and within 3 and 5 the order of entry is kept: d, then b
    // e, then a c f. This matters because among equal priorities the later draw covers the
    // earlier.
    EXPECT_EQ(names, "dbeacf");
}

TEST(WorldCanvasTest, CreationAndInsets)
{
    const auto occlusion
        = [](std::int64_t size) { return std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0); };
    // A side may be 1024 at most, and the map must hold exactly width times height bytes. The 240
    // x 160 picture has to fit inside: in 300 x 200 its left may be 0 to 60 and its top 0 to 40.
    EXPECT_FALSE(WorldCanvas::make(0, 0, 1025, 200, occlusion(1025 * 200)));
    EXPECT_FALSE(WorldCanvas::make(0, 0, 300, 1025, occlusion(300 * 1025)));
    EXPECT_FALSE(WorldCanvas::make(0, 0, 300, 200, occlusion(300 * 200 - 1)));
    EXPECT_FALSE(WorldCanvas::make(-1, 0, 300, 200, occlusion(300 * 200)));
    EXPECT_FALSE(WorldCanvas::make(61, 0, 300, 200, occlusion(300 * 200)));
    EXPECT_FALSE(WorldCanvas::make(0, 41, 300, 200, occlusion(300 * 200)));
    EXPECT_TRUE(WorldCanvas::make(60, 40, 300, 200, occlusion(300 * 200)));
    EXPECT_TRUE(WorldCanvas::make(0, 0, 1024, 1024, occlusion(1024 * 1024)));
    // Insets are given as left, right, top, bottom and cut to the band on that side: 20 on the
    // left, 300 - 240 - 20 = 40 on the right, 200 - 160 - 10 = 30 below. The negative one on top
    // becomes 0.
    const auto clamped = WorldCanvas::make(20, 10, 300, 200, occlusion(300 * 200), { 50, 50, -3, 50 });
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->pinInsets(), (WorldCanvas::PinInsets { 20, 40, 0, 30 }));
}

} // namespace
} // namespace prylworld
