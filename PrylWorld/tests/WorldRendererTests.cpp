/*
 * Drives WorldRenderer::render with small made-up frames and checks which of them give an overlay,
 * what is painted where, and what the renderer remembers. calmInput() is a frame that passes every
 * check, and a case changes a detail of it before looking at known pixels, anchors or the box
 * around the paint. The renderer carries motions, the last drawn time, recoloured palettes and the
 * follower's spot from one frame to the next, so the order and times of the calls matter and the
 * table tests mostly start each case with a new renderer. LocalFollowerSpot is also tested alone
 * at the end.
 */
#include "PrylWorld/tests/RendererScene.hpp"

#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace prylworld {
namespace {

namespace scene = prylworld::testing;
using Policy = WorldRenderer::VisibilityPolicy;
using Change = std::function<void(WorldRenderer::Input&)>;

// Time of the first frame in seconds. It is well above zero so that a case can also step back in
// time.
constexpr double start = 10.0;
// Colour index 1 and 2 of the ramp as drawn.
const std::uint32_t grey1 = PrylSpriteSheet::colour(0x0421, false);
const std::uint32_t grey2 = PrylSpriteSheet::colour(0x0842, false);

// Every call gives a renderer without history, so no motion or drawn time leaks from one case into
// another. Players walk at 60 pixels a second.
WorldRenderer renderer(Policy policy = Policy::persistentActors)
{
    return WorldRenderer(WorldArt { scene::solidSheet(1) }, { { 60.0 } }, {}, 7, policy);
}

// A frame that is drawn: nothing in it but the local chat anchor at (120, 100).
WorldRenderer::Input calmInput(double at = start)
{
    WorldRenderer::Input input;
    input.snapshot = scene::calmSnapshot();
    input.occlusion = scene::clearOcclusion();
    input.at = at;
    // No player id marks the anchor as the local player's. Its map 3.4 has to match the snapshot's
    // map, or the renderer drops it.
    input.localChatAnchor = PrylChatAnchor { std::nullopt, 120, 100, 3, 4 };
    return input;
}

// The input is taken by value, so the caller's frame stays as it was and can be changed afresh for
// the next case.
WorldRenderer::Input with(WorldRenderer::Input input, const Change& change)
{
    change(input);
    return input;
}

// A fixed figure on map tile (x, y) of map 3.4: tile (10, 18) shows at picture pixel (112, 56).
WorldStationaryActor actor(
    std::int64_t x, std::int64_t y, PrylSpriteSheet sheet = scene::solidSheet(1), std::int64_t mapNum = 4)
{
    // The figure has a name, so a drawn actor can paint a tag as well as its sprite.
    return WorldStationaryActor(3, mapNum, x, y, "POST", std::move(sheet), std::nullopt);
}

// Nothing comes back both when there is no overlay and when the id has no anchor. The local anchor
// has no id and so never matches.
std::optional<std::int64_t> anchorX(const std::optional<WorldOverlay>& overlay, const std::string& id)
{
    if (!overlay)
        return std::nullopt;
    for (const auto& anchor : overlay->chatAnchors)
        if (anchor.playerID == id)
            return anchor.x;
    return std::nullopt;
}

// Right and bottom are the last painted column and row, not one past them.
struct Box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << "(" << box.left << ", " << box.top << ") - (" << box.right << ", " << box.bottom << ")";
}

// The smallest box (inclusive) around every painted pixel.
std::optional<Box> paintedBox(const std::optional<WorldOverlay>& overlay)
{
    if (!scene::anyPixel(overlay))
        return std::nullopt;
    // The box starts inside out, so the first painted pixel sets all four sides. The check above
    // makes sure there is such a pixel. The top byte of a pixel is its alpha.
    Box box { overlay->width, overlay->height, -1, -1 };
    for (std::int64_t y = 0; y < overlay->height; ++y)
        for (std::int64_t x = 0; x < overlay->width; ++x)
            if (scene::pixelAt(*overlay, x, y) >> 24 != 0)
                box = { std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                    std::max(box.bottom, y) };
    return box;
}

TEST(WorldRenderer, framesThatMayNotBeDrawnYieldNothingAndKeepTheLastDrawnTime)
{
    struct Case {
        std::string what;
        Change change;
    };
    // Each case breaks one condition. The occlusion must have exactly the expected size, map group
    // and number must lie in 0 to 255, player tiles and pans must fit in 16 signed bits, and
    // camera offsets may reach 1,000,000 either way. The values here are the first ones outside
    // those limits.
    const std::vector<Case> cases {
        { "incomplete", [](auto& i) { i.snapshot.complete = false; } },
        { "hidden", [](auto& i) { i.snapshot.isOverworld = false; } },
        { "short occlusion", [](auto& i) { i.occlusion->pop_back(); } },
        { "long occlusion", [](auto& i) { i.occlusion->push_back(0); } },
        { "no occlusion", [](auto& i) { i.occlusion.reset(); } },
        { "map number 256", [](auto& i) { i.snapshot.mapNum = 256; } },
        { "map group -1", [](auto& i) { i.snapshot.mapGroup = -1; } },
        { "player x 32768", [](auto& i) { i.snapshot.playerX = 32'768; } },
        { "player y -32769", [](auto& i) { i.snapshot.playerY = -32'769; } },
        { "pan 32768", [](auto& i) { i.snapshot.panH = 32'768; } },
        { "vertical pan -32769", [](auto& i) { i.snapshot.panV = -32'769; } },
        { "camera 1,000,001", [](auto& i) { i.snapshot.cameraX = 1'000'001; } },
        { "camera -1,000,001", [](auto& i) { i.snapshot.cameraY = -1'000'001; } },
    };
    for (const auto& [what, change] : cases) {
        WorldRenderer subject = renderer();
        // The good frame at 10 s sets the time that the refused frame at 11 s must leave alone.
        ASSERT_TRUE(subject.render(calmInput()));
        EXPECT_FALSE(subject.render(with(calmInput(start + 1), change))) << what;
        EXPECT_EQ(subject.lastVisibleTime(), start) << what;
    }
}

TEST(WorldRenderer, framesAtTheLimitsAreDrawn)
{
    const std::vector<std::pair<std::string, Change>> cases {
        { "map 255.255", [](auto& i) { i.snapshot.mapGroup = i.snapshot.mapNum = 255; } },
        { "pans at the 16-bit ends", [](auto& i) { i.snapshot.panH = 32'767, i.snapshot.panV = -32'768; } },
        { "camera 1,000,000",
            [](auto& i) { i.snapshot.cameraX = 1'000'000, i.snapshot.cameraY = -1'000'000; } },
    };
    for (const auto& [what, change] : cases) {
        WorldRenderer subject = renderer();
        auto input = with(calmInput(), change);
        // The anchor is all this frame has to show. Were it left on map 3.4 while the snapshot
        // moves to 255.255, it would be dropped and the frame would give no overlay.
        input.localChatAnchor->mapGroup = input.snapshot.mapGroup;
        input.localChatAnchor->mapNum = input.snapshot.mapNum;
        EXPECT_TRUE(subject.render(input)) << what;
        EXPECT_EQ(subject.lastVisibleTime(), start) << what;
    }
}

TEST(WorldRenderer, anActivePaletteFadeStopsOnlyTheNativeScene)
{
    for (const auto& [policy, drawn] :
        { std::pair { Policy::nativeScene, false }, std::pair { Policy::persistentActors, true } }) {
        WorldRenderer subject = renderer(policy);
        auto input = calmInput();
        // The fade also removes the local chat anchor, so the stationary actor is what tells the
        // two policies apart.
        input.snapshot.paletteFadeActive = true;
        input.stationaryActors = { actor(10, 18) };
        EXPECT_EQ(scene::anyPixel(subject.render(input)), drawn);
    }
}

TEST(WorldRenderer, aRefusedFrameResetsMotionOnlyAfterAGapOrWithoutAFiniteTime)
{
    // The gap counts from the last drawn frame at 10 s. Exactly 2 s still counts as continuous;
    // 2.5 s, a step back or NaN clears both the motions and the drawn time.
    for (const auto& [at, kept] :
        { std::pair { start + 2.0, true }, std::pair { start + 2.5, false }, std::pair { start - 1, false },
            std::pair { std::numeric_limits<double>::quiet_NaN(), false } }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.players = { scene::player("p", scene::presenceAt(17, 28)) };
        ASSERT_TRUE(subject.render(input));
        subject.render(with(calmInput(at), [](auto& i) { i.snapshot.complete = false; }));
        EXPECT_EQ(subject.motions().size(), kept ? 1u : 0u) << at;
        EXPECT_EQ(subject.lastVisibleTime(), kept ? std::optional(start) : std::nullopt) << at;
    }
}

TEST(WorldRenderer, drawnFramesMoreThanTwoSecondsApartRestartWalking)
{
    // A player reported one tile east: with its motion kept it starts walking there from its old tile
    // (6 pixels in at 60 pixels a second, the longest frame gap counted being 0.1 s); restarted, it
    // stands on the new tile at once. Its anchor is the sprite's centre.
    const std::int64_t walkedOn = 112 + 6 + 8;
    const std::int64_t restarted = 128 + 8;
    // A gap of exactly 2 s keeps the motion, 2.01 s does not, and neither does a step back. Both
    // kept cases give the same x, 126, because 0.5 s and 2 s are cut to the same 0.1 s of walking.
    for (const auto& [gap, x] : { std::pair { 0.5, walkedOn }, std::pair { 2.0, walkedOn },
             std::pair { 2.01, restarted }, std::pair { -0.5, restarted } }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.players = { scene::player("p", scene::presenceAt(17, 28)) };
        ASSERT_EQ(anchorX(subject.render(input), "p"), 120);
        input.at = start + gap;
        input.players = { scene::player("p", scene::presenceAt(18, 28)) };
        EXPECT_EQ(anchorX(subject.render(input), "p"), x) << gap;
        // These frames are drawn, so the time moves to the new frame even after a restart, and
        // even backwards: a gap of -0.5 leaves 9.5.
        EXPECT_EQ(subject.lastVisibleTime(), start + gap);
    }
}

TEST(WorldRenderer, recolouredPalettesAreKeptOnlyWhileFramesDrawThem)
{
    // Each player's own hue recolours the palette: eight in the first frame, two in the next ones.
    const auto crowd = [](std::size_t count, double at) {
        auto input = calmInput(at);
        // The players differ in id, from "a" on, and stand side by side from grid x 14, so all
        // eight are in view.
        for (std::size_t i = 0; i < count; ++i)
            input.players.push_back(scene::player(std::string(1, static_cast<char>('a' + i)),
                scene::presenceAt(14 + static_cast<std::int64_t>(i), 28)));
        return input;
    };
    WorldRenderer subject = renderer();
    ASSERT_TRUE(scene::anyPixel(subject.render(crowd(8, start))));
    EXPECT_EQ(subject.keptRecolourings(), 8U);
    ASSERT_TRUE(scene::anyPixel(subject.render(crowd(2, start + 0.1))));
    // The six colourings that the second frame no longer uses survive it and are gone only after
    // the third. A player missing for a single frame therefore does not cost a new recolouring.
    EXPECT_EQ(subject.keptRecolourings(), 8U);
    const auto kept = subject.render(crowd(2, start + 0.2));
    EXPECT_EQ(subject.keptRecolourings(), 2U);
    // A renderer without any kept palettes must give the same overlay, so dropping unused entries
    // cannot change the picture.
    WorldRenderer fresh = renderer();
    EXPECT_EQ(kept, fresh.render(crowd(2, start + 0.2)));
}

TEST(WorldRenderer, skippedAndRetiredPicturesKeepMotionOnlyWhileTimeContinues)
{
    struct Case {
        std::string what;
        std::function<void(WorldRenderer&)> call;
        bool kept;
        std::optional<double> lastVisible;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A skipped picture follows the 2 s rule and leaves the last drawn time at 10 s. Retirement
    // instead keeps the motion over any forward gap shown here and moves the time to its own, so
    // after 100 s the next frame is measured from 110 s. Both clear everything when time runs back
    // or is NaN.
    const std::vector<Case> cases {
        { "skip 1 s later", [](auto& r) { r.skipPicture(start + 1); }, true, start },
        { "skip 2 s later", [](auto& r) { r.skipPicture(start + 2); }, true, start },
        { "skip 3 s later", [](auto& r) { r.skipPicture(start + 3); }, false, std::nullopt },
        { "skip earlier", [](auto& r) { r.skipPicture(start - 1); }, false, std::nullopt },
        { "skip without a time", [nan](auto& r) { r.skipPicture(nan); }, false, std::nullopt },
        { "retire 100 s later", [](auto& r) { r.preserveMotionAcrossPresentationRetirement(start + 100); },
            true, start + 100 },
        { "retire earlier", [](auto& r) { r.preserveMotionAcrossPresentationRetirement(start - 1); }, false,
            std::nullopt },
        { "retire without a time", [nan](auto& r) { r.preserveMotionAcrossPresentationRetirement(nan); },
            false, std::nullopt },
    };
    for (const auto& [what, call, kept, lastVisible] : cases) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.players = { scene::player("p", scene::presenceAt(17, 28)) };
        ASSERT_TRUE(subject.render(input));
        call(subject);
        EXPECT_EQ(subject.motions().size(), kept ? 1u : 0u) << what;
        EXPECT_EQ(subject.lastVisibleTime(), lastVisible) << what;
    }
}

TEST(WorldRenderer, onlyTheFirst64OccludersAndTheLocalPlayersHideDrawnFigures)
{
    // 70 one-pixel occluders in front of a figure at (112, 56): occluder i covers pixel i of the figure,
    // row by row. The local player's own sprite, standing on the figure's tile, covers all of it unless an
    // occluder that is used is the local player's.
    const auto occludersMarking = [](std::optional<std::size_t> local) {
        std::vector<FollowerOccluder> occluders;
        // Occluder 20, for example, covers pixel (116, 57): column 20 % 16 = 4 and row 20 / 16 =
        // 1. The fifth argument is the row just below the occluder. An empty `local` equals no
        // index, so then none is marked as the local player's.
        for (std::int64_t i = 0; i < 70; ++i)
            occluders.push_back(*FollowerOccluder::make(112 + i % 16, 56 + i / 16, 1, 1, 57 + i / 16, 0,
                std::nullopt, local == static_cast<std::size_t>(i)));
        return occluders;
    };
    struct Case {
        std::string what;
        std::optional<std::size_t> marked;
        bool localPlayer;
        bool figureShows;
    };
    // A marked occluder among the first 64 stands in for the local player's own sprite, so only
    // its single pixel is hidden. Number 66 is past the cap and does not count, so the whole
    // sprite hides the figure as if nothing were marked.
    for (const auto& [what, marked, localPlayer, figureShows] : std::vector<Case> {
             { "native only", std::nullopt, false, true },
             { "with the local player", std::nullopt, true, false },
             { "one used occluder is the local player", 3, true, true },
             { "the marked one is beyond the cap", 66, true, false },
         }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.stationaryActors = { actor(10, 18) };
        input.nativeFollowerOccluders = occludersMarking(marked);
        // Map pixels (272, 400) are grid (17, 25), which is map tile (10, 18), the figure's own
        // tile.
        if (localPlayer)
            input.localFollowerPosition = FollowerLeaderPosition::make(272, 400, 1, 2);
        const auto overlay = subject.render(input);
        ASSERT_TRUE(overlay) << what;
        // Pixels 0 to 63 are hidden in every case. Pixels 64 to 69 belong to the unused occluders
        // and show whenever the figure does.
        for (std::int64_t i = 0; i < 70; ++i)
            EXPECT_EQ(
                scene::pixelAt(*overlay, 112 + i % 16, 56 + i / 16), i >= 64 && figureShows ? grey1 : 0u)
                << what << ", pixel " << i;
        // Row 80 lies below all the occluders, which end at row 60, so only the player's full
        // sprite can hide this pixel.
        EXPECT_EQ(scene::pixelAt(*overlay, 120, 80), figureShows ? grey1 : 0u) << what;
    }
}

// The local player's sprite stands on grid (17, 27), its top-left at (112, 88); its figure covers rows 8 to
// 31 of it. Another player one tile north stands behind it and shows only around it; one on the same tile
// or one tile south stands in front and shows whole.
TEST(WorldRenderer, otherPlayersBehindTheLocalPlayerGiveWayToItsFigure)
{
    // The first 8 * 16 entries stay clear, so the solid part lies on picture rows 96 to 119.
    std::vector<std::uint8_t> figure(16 * 32, 0);
    std::fill(figure.begin() + 8 * 16, figure.end(), 1);
    struct Case {
        std::string what;
        std::int64_t gridY;
        std::int64_t y; // a row of the local figure the other player's sprite reaches
        bool shows;
    };
    // One tile north the other sprite spans rows 72 to 103, so row 100 falls on the local figure
    // and row 90 on its clear part. On the same tile both sprites span rows 88 to 119, and the
    // local figure hides row 100. One tile south the other sprite spans rows 104 to 135 and covers
    // row 110.
    for (const auto& [what, gridY, y, shows] : std::vector<Case> {
             { "one tile north", 26, 100, false },
             { "on the same tile", 27, 100, false },
             { "one tile south", 28, 110, true },
         }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.players = { scene::player("p", scene::presenceAt(17, gridY)) };
        input.nativeFollowerOccluders = { *FollowerOccluder::make(112, 88, 16, 32, 120, 2, figure, true) };
        const auto overlay = subject.render(input);
        ASSERT_TRUE(overlay) << what;
        EXPECT_EQ(scene::pixelAt(*overlay, 120, y) >> 24 != 0, shows) << what;
        // Above the local figure, where its sprite is clear, the other player always shows.
        if (gridY == 26)
            EXPECT_NE(scene::pixelAt(*overlay, 120, 90) >> 24, 0u) << what;
    }
}

TEST(WorldRenderer, stationaryActorsAreDrawnOnlyOnTheMapWithAStandingSheetInView)
{
    struct Case {
        std::string what;
        std::vector<WorldStationaryActor> actors;
        bool drawn;
    };
    // Eight actors on map 3.5 fill the list without being drawn. Only the first eight entries are
    // looked at, and those on another map use up places too, so the ninth actor is left out
    // although it would be in view.
    const std::vector<WorldStationaryActor> elsewhere(8, actor(10, 18, scene::solidSheet(1), 5));
    auto ninth = elsewhere;
    ninth.push_back(actor(10, 18));
    auto eighth = std::vector(elsewhere.begin(), elsewhere.begin() + 7);
    eighth.push_back(actor(10, 18));
    // The refused sheets differ from the usual 16 x 32 in one dimension each. Tile x 32,761 is one
    // past the largest allowed.
    const std::vector<Case> cases {
        { "in view", { actor(10, 18) }, true },
        { "eighth of the list", eighth, true },
        { "ninth of the list", ninth, false },
        { "another map", { actor(10, 18, scene::solidSheet(1), 5) }, false },
        { "a 32 x 32 sheet", { actor(10, 18, scene::solidSheet(1, 32, 32)) }, false },
        { "a 16 x 16 sheet", { actor(10, 18, scene::solidSheet(1, 16, 16)) }, false },
        { "x beyond 32,760", { actor(32'761, 18) }, false },
        { "negative y", { actor(10, -1) }, false },
        { "far from the camera", { actor(0, 0) }, false },
    };
    for (const auto& [what, actors, drawn] : cases) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.stationaryActors = actors;
        input.localChatAnchor.reset();
        const auto overlay = subject.render(input);
        // Neither the figure nor its name: a tag out of view would otherwise be pinned to the edge.
        EXPECT_EQ(scene::anyPixel(overlay), drawn) << what;
        if (drawn)
            EXPECT_EQ(scene::pixelAt(*overlay, 120, 70), grey1) << what;
    }
}

TEST(WorldRenderer, aStationaryActorTouchingThePictureEdgeIsDrawn)
{
    // Map tile (2, 18) lies at picture x -16, one pixel short of the picture; panned by one pixel its
    // last column is the picture's first.
    for (const auto& [pan, drawn] : { std::pair { -1, true }, std::pair { 0, false } }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.localChatAnchor.reset();
        // The pan is subtracted from the origin, so -1 moves the figure one pixel right: its
        // columns go from -16 to -1 to -15 to 0.
        input.snapshot.panH = pan;
        input.stationaryActors = { actor(2, 18) };
        const auto overlay = subject.render(input);
        EXPECT_EQ(scene::anyPixel(overlay), drawn) << pan;
        if (drawn)
            EXPECT_EQ(scene::pixelAt(*overlay, 0, 70), grey1);
    }
}

TEST(WorldRenderer, theLocalNameTagIsCentredOverTheLocalAnchor)
{
    struct Case {
        std::string what;
        std::optional<std::string> name;
        bool nuzlocke;
        Change change;
        bool drawn;
    };
    const Change none = [](auto&) {};
    // A name must have 1 to 32 characters and no control characters; one bad character drops the
    // whole tag instead of being cut out. In a nuzlocke an empty name still paints something. The
    // bytes C2 85 are a single character in UTF-8, U+0085.
    const std::vector<Case> cases {
        { "a name", "ADA", false, none, true },
        { "32 characters", std::string(32, 'A'), false, none, true },
        { "an empty name in a nuzlocke", "", true, none, true },
        { "an empty name", "", false, none, false },
        { "no name", std::nullopt, false, none, false },
        { "33 characters", std::string(33, 'A'), false, none, false },
        { "a line feed", "AD\nA", false, none, false },
        { "a C1 control", "AD\xC2\x85", false, none, false },
        { "a remote player's anchor", "ADA", false, [](auto& i) { i.localChatAnchor->playerID = "p"; },
            false },
        { "an anchor on another map", "ADA", false, [](auto& i) { i.localChatAnchor->mapNum = 5; }, false },
        { "no anchor", "ADA", false, [](auto& i) { i.localChatAnchor.reset(); }, false },
    };
    for (const auto& [what, name, nuzlocke, change, drawn] : cases) {
        WorldRenderer subject = renderer();
        auto input = with(calmInput(), change);
        input.localCharacterName = name;
        input.localNuzlocke = nuzlocke;
        const auto box = paintedBox(subject.render(input));
        EXPECT_EQ(box.has_value(), drawn) << what;
        // The exact box is worked out only for the plain short name.
        if (!box || nuzlocke || name->size() > 3)
            continue;
        // An outline pixel around the text, which ends 2 pixels above the anchor.
        const std::int64_t width = PrylNameTag::width(*name, 32, false);
        // The text covers columns left to left + width - 1, and the outline adds one pixel on each
        // side. Its last text row is 97 and the outline's is 98, just above the anchor at 100.
        const std::int64_t left = 120 - width / 2;
        const std::int64_t top = 100 - PrylNameTag::glyphHeight - 2;
        EXPECT_EQ(*box, (Box { left - 1, top - 1, left + width, top + PrylNameTag::glyphHeight })) << what;
    }
}

TEST(WorldRenderer, theLocalNameTagGoesBelowTheClampedSpriteWithoutRoomAbove)
{
    // The height is held to 1 to 64 before it is used. The tag starts 2 pixels below the sprite
    // and its outline one pixel higher, so heights 32, 100 and -3 give top rows 35, 67 and 4.
    for (const auto& [spriteHeight, used] :
        { std::pair { 32, 32 }, std::pair { 100, 64 }, std::pair { -3, 1 } }) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.localChatAnchor->y = 2;
        input.localCharacterName = "ADA";
        input.localPlayerSpriteHeight = spriteHeight;
        const auto box = paintedBox(subject.render(input));
        ASSERT_TRUE(box) << spriteHeight;
        EXPECT_EQ(box->top, 2 + used + 2 - 1) << spriteHeight;
    }
}

TEST(WorldRenderer, aLoneLocalAnchorGivesATransparentOverlayOfThePictureOrCanvas)
{
    const PrylChatAnchor local { std::nullopt, 120, 100, 3, 4 };
    WorldRenderer subject = renderer();
    const auto overlay = subject.render(calmInput());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(*overlay, (WorldOverlay { std::vector<std::uint8_t>(240 * 160 * 4, 0), 240, 160, { local } }));

    // The canvas starts at picture pixel (-8, -4) and is 256 x 168, so it spans x -8 to 247 and y
    // -4 to 163. Without it the limits are 0 to 239 and 0 to 159.
    const auto canvas = WorldCanvas::make(8, 4, 256, 168, std::vector<std::uint8_t>(256 * 168, 0));
    ASSERT_TRUE(canvas);
    struct Case {
        std::int64_t x, y;
        bool withCanvas;
        bool kept;
    };
    for (const auto& [x, y, withCanvas, kept] :
        std::vector<Case> { { -8, -4, true, true }, { -9, 0, true, false }, { 247, 163, true, true },
            { 248, 0, true, false }, { 0, 164, true, false }, { -1, 0, false, false },
            { 239, 159, false, true }, { 240, 159, false, false }, { 239, 160, false, false } }) {
        WorldRenderer fresh = renderer();
        auto input = calmInput();
        input.localChatAnchor->x = x;
        input.localChatAnchor->y = y;
        if (withCanvas)
            input.canvas = canvas;
        const auto result = fresh.render(input);
        // An anchor outside the area is dropped, and a frame with neither paint nor anchors gives
        // no overlay at all.
        ASSERT_EQ(result.has_value(), kept) << x << ", " << y;
        if (result)
            EXPECT_EQ(result->width * result->height, withCanvas ? 256 * 168 : 240 * 160);
    }
}

TEST(WorldRenderer, theLocalAnchorWaitsForACalmField)
{
    // None of these states hides the overworld under this policy. They remove the local anchor,
    // and with nothing else to show the frame is empty.
    const std::vector<std::pair<std::string, Change>> cases {
        { "controls locked", [](auto& i) { i.snapshot.fieldControlsLocked = true; } },
        { "a message box", [](auto& i) { i.snapshot.messageBoxType = 1; } },
        { "the start menu", [](auto& i) { i.snapshot.startMenuWindowId = 0; } },
        { "a fade", [](auto& i) { i.snapshot.paletteFadeActive = true; } },
    };
    for (const auto& [what, change] : cases) {
        WorldRenderer subject = renderer();
        EXPECT_FALSE(subject.render(with(calmInput(), change))) << what;
    }
}

TEST(WorldRenderer, theDrawLowerOnScreenCoversAndEqualBottomsKeepTheirOrder)
{
    // Colour 1 on tile (10, 18) and colour 2 one tile lower overlap on rows 72 to 87.
    struct Case {
        std::string what;
        std::vector<WorldStationaryActor> actors;
        std::uint32_t shown;
    };
    const std::vector<Case> cases {
        { "lower listed last", { actor(10, 18, scene::solidSheet(1)), actor(10, 19, scene::solidSheet(2)) },
            grey2 },
        { "lower listed first", { actor(10, 19, scene::solidSheet(2)), actor(10, 18, scene::solidSheet(1)) },
            grey2 },
        { "same tile, 2 last", { actor(10, 18, scene::solidSheet(1)), actor(10, 18, scene::solidSheet(2)) },
            grey2 },
        { "same tile, 1 last", { actor(10, 18, scene::solidSheet(2)), actor(10, 18, scene::solidSheet(1)) },
            grey1 },
    };
    // The bottoms are rows 88 and 104 for the two tiles, and pixel (120, 80) lies in both figures.
    // On one tile the bottoms are equal, so the actor listed later is painted over the earlier
    // one.
    for (const auto& [what, actors, shown] : cases) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.stationaryActors = actors;
        const auto overlay = subject.render(input);
        ASSERT_TRUE(overlay) << what;
        EXPECT_EQ(scene::pixelAt(*overlay, 120, 80), shown) << what;
    }
}

TEST(WorldRenderer, theLocalFollowerWalksBehindThePlayerAndGivesWayToItsSprite)
{
    // The player stands on grid (17, 27), map pixels (272, 432), facing south: the follower starts 20
    // pixels north, a 32 x 32 sheet drawn from (104, 68); the player's sprite covers (112, 88) to
    // (127, 119) in front of it.
    const FollowerAppearance pikachu { 25, 0, false, false };
    const FollowerSpriteBook book = scene::followerBook({ pikachu });
    const std::uint32_t follower = PrylSpriteSheet::colour(9 * 0x0421, false);
    WorldRenderer subject = renderer();
    auto input = calmInput();
    input.localFollower = pikachu;
    input.localFollowerPosition = FollowerLeaderPosition::make(272, 432, 1, 2);
    input.followerArt = &book;
    const auto overlay = subject.render(input);
    ASSERT_TRUE(overlay);
    // The sheet spans x 104 to 135 and y 68 to 99, so these are its first and last pixels,
    // followed by the neighbours just outside. Then (120, 87) is the row above the player's
    // sprite, (120, 88) its first row, where the follower must give way, and (111, 95) the column
    // beside it.
    EXPECT_EQ(scene::pixelAt(*overlay, 104, 68), follower);
    EXPECT_EQ(scene::pixelAt(*overlay, 135, 99), follower);
    EXPECT_EQ(scene::pixelAt(*overlay, 103, 68), 0u);
    EXPECT_EQ(scene::pixelAt(*overlay, 104, 67), 0u);
    EXPECT_EQ(scene::pixelAt(*overlay, 120, 87), follower);
    EXPECT_EQ(scene::pixelAt(*overlay, 120, 88), 0u);
    EXPECT_EQ(scene::pixelAt(*overlay, 111, 95), follower);
    // The player's pixels (272, 432) are grid (17, 27), less 7 map tile (10, 20). The follower at
    // y 412 is 25.75 tiles down, which rounds to 26 and gives map tile 19.
    EXPECT_EQ(subject.localFollowerSpot(), (LocalFollowerSpot { 3, 4, 10, 20, 10, 19 }));

    // Without art, or with the follower gone, nothing is drawn and the spot is cleared.
    for (const auto& change : std::vector<Change> { [](auto& i) { i.followerArt = nullptr; },
             [](auto& i) { i.localFollower.reset(); },
             [](auto& i) { i.localFollower = FollowerAppearance { 1 }; } }) {
        // The same renderer is used again, so an empty spot here means that it was cleared, not
        // that it was never set. The last change asks for a follower that the book was not made
        // with.
        const auto without = subject.render(with(input, change));
        EXPECT_FALSE(scene::anyPixel(without));
        EXPECT_EQ(subject.localFollowerSpot(), std::nullopt);
    }
}

TEST(WorldRenderer, theLocalTrailFollowsThePlayerOntoAConnectedMap)
{
    // The player walks east on map 3.4 onto 3.5, whose origin lies 20 tiles east of 3.4's, and turns
    // south there. The trail moves with it, so the follower comes round the corner from the west (its
    // sheet from picture x 164); a trail that started over puts it straight north of the player (168).
    const FollowerAppearance pikachu { 25, 0, false, false };
    const FollowerSpriteBook book = scene::followerBook({ pikachu });
    const auto walkedOn = [&](bool connected) {
        WorldRenderer subject = renderer();
        auto input = calmInput();
        input.localFollower = pikachu;
        input.followerArt = &book;
        input.localChatAnchor.reset();
        // Five steps of one tile, from grid x 17 to 21, facing east (4), lay down the trail on map
        // 3.4.
        for (std::int64_t x = 272; x <= 336; x += 16) {
            input.localFollowerPosition = FollowerLeaderPosition::make(x, 432, 4, 2);
            subject.render(input);
            input.at += 0.1;
        }
        input.snapshot.mapNum = 5;
        input.snapshot.playerX -= 20;
        // The neighbourhood tells the renderer where 3.4 lies as seen from 3.5. Old pixel 336
        // becomes 336 - 20 * 16 = 16, which joins the trail to the new position; without it the
        // two maps cannot be related and the trail starts over.
        if (connected)
            input.neighbourhood = MapAtlas::Neighbourhood { 3, 5,
                { { MapAtlas::key(3, 5), {} }, { MapAtlas::key(3, 4), { -20, 0 } } } };
        input.localFollowerPosition = FollowerLeaderPosition::make(16, 448, 1, 2);
        return subject.render(input);
    };
    const std::uint32_t follower = PrylSpriteSheet::colour(9 * 0x0421, false);
    const auto kept = walkedOn(true);
    ASSERT_TRUE(kept);
    // The follower is 20 pixels behind along the path: 16 north to y 432, then 4 west to x 12. The
    // origin adds 160 and the wide sheet begins 8 further left, which gives 164. Straight north of
    // the player, at x 16, the same sum gives 168.
    EXPECT_EQ(scene::pixelAt(*kept, 164, 100), follower);
    const auto fresh = walkedOn(false);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(scene::pixelAt(*fresh, 164, 100), 0u);
    EXPECT_EQ(scene::pixelAt(*fresh, 168, 100), follower);
}

TEST(LocalFollowerSpot, isTheFollowersRoundedTileWhileThePlayerStandsOnATile)
{
    struct Case {
        std::int64_t leaderX, leaderY, sampleX, sampleY;
        std::optional<LocalFollowerSpot> spot;
    };
    // Pixels are divided by 16, rounded to the nearest tile and lowered by 7: 140 is 8.75, so 9,
    // so tile 2. At 152, exactly 9.5, rounding goes up to the leader's own tile, and a follower
    // there has no spot, while 151 still gives tile 2. A leader at 24 or 168 is between tiles and
    // gives nothing. Negative pixels round the same way: -20 is -1.25, so -1, so tile -8.
    for (const auto& [leaderX, leaderY, sampleX, sampleY, spot] : std::vector<Case> {
             { 160, 160, 160, 140, LocalFollowerSpot { 1, 2, 3, 3, 3, 2 } },
             { 160, 160, 140, 160, LocalFollowerSpot { 1, 2, 3, 3, 2, 3 } },
             { 160, 160, 160, 152, std::nullopt },
             { 160, 160, 160, 151, LocalFollowerSpot { 1, 2, 3, 3, 3, 2 } },
             { 160, 160, 160, 153, std::nullopt },
             { 24, 160, 24, 140, std::nullopt },
             { 160, 168, 160, 148, std::nullopt },
             { 0, 0, -20, 0, LocalFollowerSpot { 1, 2, -7, -7, -8, -7 } },
         }) {
        const auto leader = FollowerLeaderPosition::make(leaderX, leaderY, 1, 2);
        ASSERT_TRUE(leader);
        EXPECT_EQ(LocalFollowerSpot::make(*leader, sampleX, sampleY, 1, 2), spot)
            << leaderX << ", " << leaderY << " / " << sampleX << ", " << sampleY;
    }
}

} // namespace
} // namespace prylworld
