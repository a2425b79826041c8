/*
 * Checks what the renderer draws for remote players and what it remembers about them between
 * frames. A Remote holds one renderer with its art and follower book, and each call to draws is
 * one frame at a time in seconds, so calling it again with a later time lets motions and follower
 * trails build up. Tests on the solid sheet look at placement, names and trails; tests on the
 * cartridge's art look at surf blobs and palettes. Calls on one Remote must keep their times
 * rising, and a case that needs a clean start makes a new Remote.
 */
#include "PrylWorld/colour/PrylColourBook.hpp"
#include "PrylWorld/tests/CartridgeWorld.hpp"
#include "PrylWorld/tests/RendererScene.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylworld {
namespace {

namespace scene = prylworld::testing;
using Policy = WorldRenderer::VisibilityPolicy;

// At 80 pixels a second the longest frame gap counted (0.1 s) walks 8 pixels.
const WorldConfiguration::MotionProfile profile { { 80.0 } };
// The two followers differ in their first field only, which is enough to count as a change of
// follower. Both have to be in the follower book that Remote builds.
const FollowerAppearance bulbasaur { 1, 0, false, false };
const FollowerAppearance ivysaur { 2, 0, false, false };

// The parameters hide the members of the same name, so the renderer is given the parameters.
// Members are initialised in the order they are declared: art is copied before the parameter is
// moved into the renderer, and declaring renderer first would leave the copy to be made from a
// moved-from value. The 7 is the number the tests repeat when they work out a player's hue.
struct Remote {
    explicit Remote(WorldArt art, Policy policy = Policy::persistentActors,
        std::set<WorldConfiguration::MapKey> isolated = {})
        : art(art)
        , isolated(isolated)
        , renderer(std::move(art), profile, isolated, 7, policy)
    {
    }

    std::vector<PrylDraw> draws(const std::vector<RemotePlayer>& players, double at,
        const std::optional<MapAtlas::Neighbourhood>& area = std::nullopt,
        const WorldFrameSnapshot& snapshot = scene::calmSnapshot())
    {
        // The art, profile and isolated maps go in again with each frame, so they are kept as
        // members equal to what the renderer was built with.
        return renderer.prylDraws(snapshot, art, profile, isolated, players, area, at, &followers, {});
    }

    WorldArt art;
    std::set<WorldConfiguration::MapKey> isolated;
    WorldRenderer renderer;
    FollowerSpriteBook followers = scene::followerBook({ bulbasaur, ivysaur });
};

// Art with one solid sheet and no character book, so tests of position and motion do not depend on
// palettes or avatars.
Remote shared(Policy policy = Policy::persistentActors, std::set<WorldConfiguration::MapKey> isolated = {})
{
    return Remote(WorldArt { scene::solidSheet(1) }, policy, std::move(isolated));
}

WorldArt cartridgeBook()
{
    // Loading goes through the test cartridge, and the art must offer a book of characters, which
    // the tests below take from it.
    auto art = WorldArt::load(scene::cartridgeROM(), scene::cartridgeArt());
    EXPECT_TRUE(art && art->eachCharacter());
    return *art;
}

// The snapshot of a local player who wears the cartridge's boy and whose game shows his colours.
WorldFrameSnapshot boySnapshot(const PrylSpriteBook& book)
{
    auto snapshot = scene::calmSnapshot();
    snapshot.playerGraphicsId = scene::tables::boyId;
    // The base colours are shown without any fade or tint, so the game's palette here means normal
    // light. Tests of lighting start from this snapshot and replace the palette.
    const auto& palette = book.look(scene::tables::boyId)->sheet.basePalette;
    snapshot.playerPalette = scene::displayed(palette);
    return snapshot;
}

// Takes the presence by value, so the caller's original stays as it was and can serve as the
// starting point of the frame before.
PrylPresence changed(PrylPresence presence, const std::function<void(PrylPresence&)>& change)
{
    change(presence);
    return presence;
}

TEST(RemoteAvatarDraws, playersThatCannotBePlacedAreSkippedAndLoseTheirMotion)
{
    // The coordinates 40,000 and -32,769 lie outside a signed 16-bit number, the second by just
    // one, and map number 300 does not fit a byte. Every change is applied to a player who was
    // drawable one frame earlier.
    const std::vector<std::pair<std::string, std::function<void(PrylPresence&)>>> cases {
        { "not in the overworld", [](auto& p) { p.inOverworld = false; } },
        { "x 40,000", [](auto& p) { p.x = 40'000; } },
        { "y -32,769", [](auto& p) { p.y = -32'769; } },
        { "map number 300", [](auto& p) { p.mapNum = 300; } },
        { "map group -1", [](auto& p) { p.mapGroup = -1; } },
        { "an isolated map", [](auto& p) { p.mapNum = 9; } },
        { "another map without a neighbourhood", [](auto& p) { p.mapNum = 5; } },
    };
    for (const auto& [what, change] : cases) {
        // A new renderer for each case, so the motion counted below belongs to this case alone.
        Remote remote = shared(Policy::persistentActors, { { 3, 9 } });
        const PrylPresence there = scene::presenceAt(17, 28);
        ASSERT_EQ(remote.draws({ scene::player("p", there) }, 1.0).size(), 1u);
        ASSERT_EQ(remote.renderer.motions().size(), 1u);
        EXPECT_TRUE(remote.draws({ scene::player("p", changed(there, change)) }, 1.1).empty()) << what;
        // Skipping the player is not enough: a motion left behind would make them walk in from the
        // old spot when they can be placed again.
        EXPECT_TRUE(remote.renderer.motions().empty()) << what;
    }
}

TEST(RemoteAvatarDraws, aPlayerOnANeighbouringMapIsShiftedAndCarriesNoAnchor)
{
    // Offsets are in tiles from the local player's map. Map (3, 6) is not listed, so the player on
    // it is left out and two draws remain.
    const MapAtlas::Neighbourhood area { 3, 4,
        { { MapAtlas::key(3, 4), {} }, { MapAtlas::key(3, 5), { 20, -2 } } } };
    Remote remote = shared();
    const auto draws = remote.draws({ scene::player("here", scene::presenceAt(17, 28)),
                                        scene::player("there", scene::presenceAt(-3, 30, 3, 5)),
                                        scene::player("away", scene::presenceAt(17, 28, 3, 6)) },
        1.0, area);
    ASSERT_EQ(draws.size(), 2u);
    // Grid (17, 28) is picture (112, 104); (-3 + 20, 30 - 2) is the same tile.
    for (const auto& draw : draws) {
        // A tile's left edge is 16 * 17 - 160 = 112 in the picture. The top is 16 * 28 - 328 - 16
        // = 104, the last 16 because the sprite is two tiles tall and stands on its tile.
        EXPECT_EQ(draw.x(), 112);
        EXPECT_EQ(draw.y(), 104);
    }
    // The anchor is the middle of the 16-pixel sprite, 112 + 8 = 120, at its top. Both players
    // have the same top, so the draws are expected in roster order.
    EXPECT_EQ(draws[0].chatAnchor, (PrylChatAnchor { "here", 120, 104, 3, 4 }));
    EXPECT_EQ(draws[1].chatAnchor, std::nullopt);
}

TEST(RemoteAvatarDraws, namesMoneyAndMarksShowWithin20Tiles)
{
    struct Case {
        std::int64_t x, y;
        std::string name;
        bool near;
    };
    // The local player stands on grid (17, 27).
    for (const auto& [x, y, name, near] :
        std::vector<Case> { { 37, 27, "ADA", true }, { 17, 7, "ADA", true }, { 38, 27, "ADA", false },
            { 17, 48, "ADA", false }, { -3, 47, "ADA", true }, { 17, 28, "", true } }) {
        Remote remote = shared();
        const auto draws
            = remote.draws({ scene::player("p", scene::presenceAt(x, y), name, true, 1200) }, 1.0);
        ASSERT_EQ(draws.size(), 1u);
        // Money belongs to the name label, so an empty name hides it as well, while the nuzlocke
        // mark depends on distance alone.
        const bool named = near && !name.empty();
        EXPECT_EQ(draws[0].name, named ? name : "") << x << ", " << y;
        EXPECT_EQ(draws[0].money, named ? std::optional<std::int64_t>(1200) : std::nullopt) << x << ", " << y;
        EXPECT_EQ(draws[0].nuzlocke, near) << x << ", " << y;
        // The colour comes from the player's id and the renderer's number, not from the shown
        // name, so it is set even when there is no name to show.
        EXPECT_EQ(draws[0].nameColour, PrylColourBook::nameColour(PrylColourBook::hue("p", 7)));
        EXPECT_EQ(draws[0].nameCharacterLimit(), 24);
    }
}

TEST(RemoteAvatarDraws, aWalkingPlayerIsDrawnBetweenItsTiles)
{
    struct Case {
        std::int64_t toX, toY;
        std::int64_t x, y;
    };
    // From grid (17, 28), picture (112, 104), half a step (8 pixels) towards each neighbour.
    for (const auto& [toX, toY, x, y] : std::vector<Case> {
             { 18, 28, 120, 104 }, { 16, 28, 104, 104 }, { 17, 29, 112, 112 }, { 17, 27, 112, 96 } }) {
        Remote remote = shared();
        // The first sighting puts the player on their tile at once; walking can only start from a
        // position already known.
        ASSERT_EQ(remote.draws({ scene::player("p", scene::presenceAt(17, 28)) }, 1.0).size(), 1u);
        // 0.1 seconds at 80 pixels a second is 8 pixels, half a tile, so the step east from 112
        // shows at 120.
        const auto draws = remote.draws({ scene::player("p", scene::presenceAt(toX, toY)) }, 1.1);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].x(), x) << toX << ", " << toY;
        EXPECT_EQ(draws[0].y(), y) << toX << ", " << toY;
    }
}

TEST(RemoteAvatarDraws, drawsAreOrderedByTheirTop)
{
    // The roster is neither in rising nor in falling order, so the result must come from sorting.
    // The tops follow from the rows: 20 is 8 tiles above row 28, 25 is 3 above and 30 is 2 below.
    Remote remote = shared();
    const auto draws = remote.draws(
        { scene::player("low", scene::presenceAt(17, 30)), scene::player("high", scene::presenceAt(10, 20)),
            scene::player("middle", scene::presenceAt(20, 25)) },
        1.0);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].y(), 104 - 8 * 16);
    EXPECT_EQ(draws[1].y(), 104 - 3 * 16);
    EXPECT_EQ(draws[2].y(), 104 + 2 * 16);
}

TEST(RemoteAvatarDraws, aSurferRidesItsBlobFacingItsWay)
{
    struct Case {
        std::int64_t facing;
        std::size_t blob;
        bool flipped;
    };
    const WorldArt art = cartridgeBook();
    const PrylSpriteBook& book = *art.eachCharacter();
    ASSERT_TRUE(book.surfBlob);
    // The blob has three images, south, north and sideways, and east is the sideways one mirrored,
    // the same rule as for the avatars.
    for (const auto& [facing, blob, flipped] :
        std::vector<Case> { { 1, 0, false }, { 2, 1, false }, { 3, 2, false }, { 4, 2, true } }) {
        Remote remote(art);
        auto presence = scene::presenceAt(17, 28);
        presence.avatar = scene::tables::surferId;
        presence.facing = facing;
        auto snapshot = boySnapshot(book);
        // The bob depends on the game's frame counter, so the expected height is worked out from
        // the same value, 8.
        snapshot.frameCounter = 8;
        const auto draws = remote.draws({ scene::player("p", presence) }, 1.0, std::nullopt, snapshot);
        ASSERT_EQ(draws.size(), 1u) << facing;
        EXPECT_EQ(draws[0].y(), 104 + PrylSpriteBook::surfBob(8)) << facing;
        ASSERT_TRUE(draws[0].underlay) << facing;
        const auto& underlay = *draws[0].underlay;
        EXPECT_EQ(underlay.pixels, (*book.surfBlob)[blob]) << facing;
        EXPECT_EQ(underlay.width, 32);
        EXPECT_EQ(underlay.height, 32);
        // The 32-pixel blob is centred under the 16-pixel rider: (16 - 32) / 2 = -8. The offsets
        // are relative to the rider and stay fixed, as the bob is already in the draw's y.
        EXPECT_EQ(underlay.dx, -8);
        EXPECT_EQ(underlay.dy, 8);
        EXPECT_EQ(underlay.flipped, flipped) << facing;
    }
}

TEST(RemoteAvatarDraws, aBookAvatarNeedsAPaletteItCanLight)
{
    // The girl's palette differs from the boy the local player wears; a game palette that no transform
    // of his explains leaves her without colours under the native scene, and with her unfaded ones
    // otherwise. Her follower goes with her.
    const WorldArt art = cartridgeBook();
    const PrylSpriteBook& book = *art.eachCharacter();
    // No avatar id is set, so gender 1 is what leads to the girl's entry in the book.
    auto girl = scene::presenceAt(17, 28);
    girl.gender = 1;
    girl.follower = bulbasaur;
    struct Case {
        std::string what;
        Policy policy;
        std::vector<std::uint32_t> palette;
        std::size_t draws;
    };
    // Darker where the boy is lighter: no transform of the game's turns his colours into these.
    std::vector<std::uint32_t> unexplained;
    // 0x0421 is one unit in each of the three channels, so this is a grey ramp falling from 15 to
    // 0, with entry 0 transparent as in a real palette.
    for (std::uint16_t j = 0; j < 16; ++j)
        unexplained.push_back(PrylSpriteSheet::colour(static_cast<std::uint16_t>((15 - j) * 0x0421), j == 0));
    const std::vector<std::uint32_t> lit = boySnapshot(book).playerPalette;
    // The lit palette without its first colour. A palette must have 16 entries, and one of the
    // wrong length draws nothing even under the policy that otherwise falls back to unfaded
    // colours.
    const std::vector<std::uint32_t> fifteen(lit.begin() + 1, lit.end());
    for (const auto& [what, policy, palette, count] : std::vector<Case> {
             { "lit like the game", Policy::nativeScene, lit, 2 },
             { "unexplained, native scene", Policy::nativeScene, unexplained, 0 },
             { "unexplained, persistent", Policy::persistentActors, unexplained, 2 },
             { "15 colours, persistent", Policy::persistentActors, fifteen, 0 },
         }) {
        Remote remote(art, policy);
        auto snapshot = boySnapshot(book);
        snapshot.playerPalette = palette;
        const auto draws = remote.draws({ scene::player("g", girl) }, 1.0, std::nullopt, snapshot);
        ASSERT_EQ(draws.size(), count) << what;
        // With no draws expected there is no last draw to look at, and calling back() on an empty
        // vector is undefined.
        if (count == 0)
            continue;
        // The expected colours are the same for both drawn cases: the lit palette is the boy's own
        // without a fade, and the unexplained one falls back to no fade. The hue is applied after
        // the light.
        const auto& girlBase = book.look(std::nullopt, 1)->sheet.basePalette;
        const auto expected = PrylColourBook::recoloured(
            scene::displayed(girlBase), PrylColourBook::AssignedHue { PrylColourBook::hue("g", 7) });
        // The follower stands north of her, so her avatar is the last draw.
        EXPECT_EQ(draws.back().palette(), expected) << what;
    }
}

TEST(RemoteAvatarDraws, eachFrameIsLitByItsOwnSnapshot)
{
    // The game darkens the boy's colours between two frames: the girl and her follower darken with them.
    const WorldArt art = cartridgeBook();
    const PrylSpriteBook& book = *art.eachCharacter();
    auto girl = scene::presenceAt(17, 28);
    girl.gender = 1;
    girl.follower = bulbasaur;
    const auto bright = boySnapshot(book);
    auto dark = bright;
    // The copy still holds the bright colours and has to be emptied first, also because emptiness
    // marks the first entry as transparent in the loop below.
    dark.playerPalette.clear();
    // Shifting right halves all three channels at once but drops each channel's lowest bit into
    // the top of the one below. The mask 0x3DEF clears those bits: 0x7FFF becomes 0x3FFF and then
    // 0x3DEF, which is 15 in each channel.
    for (const std::uint16_t colour : book.look(scene::tables::boyId)->sheet.basePalette)
        dark.playerPalette.push_back(PrylSpriteSheet::colour(
            static_cast<std::uint16_t>((colour >> 1) & 0x3DEF), dark.playerPalette.empty()));
    const auto palettes = [](const std::vector<PrylDraw>& draws) {
        std::vector<std::vector<std::uint32_t>> result;
        for (const auto& draw : draws)
            result.push_back(draw.palette());
        return result;
    };
    // Renders one frame on a renderer with no past, which gives the colours a snapshot calls for
    // by itself.
    const auto alone = [&](const WorldFrameSnapshot& snapshot, double at) {
        Remote remote(art);
        return palettes(remote.draws({ scene::player("g", girl) }, at, std::nullopt, snapshot));
    };
    ASSERT_EQ(alone(bright, 1.0).size(), 2U);
    // The two lights must lead to different palettes, or a renderer that kept the first frame's
    // colours would pass as well.
    ASSERT_NE(alone(bright, 1.0), alone(dark, 1.1));

    // One renderer now sees both frames in turn, so colours held over from the bright frame would
    // show up in the dark one.
    Remote remote(art);
    EXPECT_EQ(
        palettes(remote.draws({ scene::player("g", girl) }, 1.0, std::nullopt, bright)), alone(bright, 1.0));
    EXPECT_EQ(
        palettes(remote.draws({ scene::player("g", girl) }, 1.1, std::nullopt, dark)), alone(dark, 1.1));
}

TEST(RemoteAvatarDraws, aChangedFollowerStartsAFreshTrailAndARemovedOneIsForgotten)
{
    Remote remote = shared();
    auto presence = scene::presenceAt(17, 28);
    presence.follower = bulbasaur;
    // Walk two tiles east and one north, so the trail turns a corner.
    double at = 1.0;
    // A tile is 16 pixels and a frame covers 8, so two of the three frames finish each step and
    // the leader is at rest before the next.
    for (const auto& [x, y, facing] : std::vector<std::array<std::int64_t, 3>> {
             { 17, 28, 4 }, { 18, 28, 4 }, { 19, 28, 4 }, { 19, 27, 2 } })
        for (int frame = 0; frame < 3; ++frame, at += 0.1) {
            presence.x = x;
            presence.y = y;
            presence.facing = facing;
            remote.draws({ scene::player("p", presence) }, at);
        }
    ASSERT_EQ(remote.renderer.followerAppearances().at("p"), bulbasaur);
    // A copy, because the next frame replaces the trail it came from.
    const auto walkedPath = remote.renderer.followerTrails().at("p").path();

    presence.follower = ivysaur;
    const auto draws = remote.draws({ scene::player("p", presence) }, at);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(remote.renderer.followerAppearances().at("p"), ivysaur);
    // A fresh trail: the follower straight behind the leader, who faces north, 20 pixels south.
    const auto& path = remote.renderer.followerTrails().at("p").path();
    // The walked path has more than two points because of its corner. That makes the two points
    // below proof of a new trail and not of a walk too short to tell.
    ASSERT_GT(walkedPath.size(), 2u);
    ASSERT_EQ(path.size(), 2u);
    // The path runs from the follower's end to the leader, who is last. The leader is at (304,
    // 432), and the follower at 432 + 20 = 452, behind someone facing north.
    EXPECT_EQ(path[1], (FollowerTrail::Point { 19 * 16, 27 * 16 }));
    EXPECT_EQ(path[0], (FollowerTrail::Point { 19 * 16, 27 * 16 + 20 }));

    // Taking the follower away clears its trail and appearance but leaves the leader's motion,
    // since the player is still there.
    presence.follower.reset();
    EXPECT_EQ(remote.draws({ scene::player("p", presence) }, at + 0.1).size(), 1u);
    EXPECT_FALSE(remote.renderer.followerAppearances().contains("p"));
    EXPECT_FALSE(remote.renderer.followerTrails().contains("p"));
    EXPECT_TRUE(remote.renderer.motions().contains("p"));
}

TEST(RemoteAvatarDraws, aRemoteFollowerIsDrawnBehindItsLeaderAtItsPriority)
{
    Remote remote = shared();
    auto presence = scene::presenceAt(17, 28);
    presence.facing = 1;
    presence.priority = 1;
    presence.follower = bulbasaur;
    // On the first frame there is no walked path yet, so the follower's place comes from the
    // leader's facing: south, hence 448 - 20 = 428.
    const auto draws = remote.draws({ scene::player("p", presence) }, 1.0);
    ASSERT_EQ(draws.size(), 2u);
    // The leader stands at map pixels (272, 448); the follower 20 pixels north, its 32 x 32 sheet
    // centred across its tile with its bottom row on the tile's bottom.
    const auto& follower = draws[0];
    EXPECT_EQ(follower.x(), -160 + 272 - 8);
    EXPECT_EQ(follower.y(), -328 + 428 - 16);
    EXPECT_EQ(follower.width(), 32);
    // The priority is the leader's, so both are layered alike against the map. The follower
    // carries no name of its own, and its palette keeps the book's colours without the player's
    // hue.
    EXPECT_EQ(follower.priority, 1);
    EXPECT_TRUE(follower.name.empty());
    EXPECT_EQ(follower.palette(), scene::displayed(scene::rampPalette()));
}

TEST(RemoteAvatarDraws, theLocalPlayerChangingMapsRestartsEveryMotion)
{
    // A player walking east from grid 17 is reported on 19: on the same map it walks on (tile 18,
    // picture x 128); after the local player changed maps it stands on 19 (x 144) at once.
    for (const auto& [mapNum, x] : { std::pair { 4, 128 }, std::pair { 5, 144 } }) {
        Remote remote = shared();
        ASSERT_EQ(remote.draws({ scene::player("p", scene::presenceAt(17, 28)) }, 1.0).size(), 1u);
        const auto walking = remote.draws({ scene::player("p", scene::presenceAt(18, 28)) }, 1.1);
        ASSERT_EQ(walking.size(), 1u);
        ASSERT_EQ(walking[0].x(), 120);
        auto snapshot = scene::calmSnapshot();
        snapshot.mapNum = mapNum;
        // 0.15 seconds have passed but only 0.1 is counted, so the walker moves 8 pixels from 120
        // to 128 and not 12. After a map change the old motion is dropped and the player stands at
        // 16 * 19 - 160 = 144.
        const auto draws = remote.draws(
            { scene::player("p", scene::presenceAt(19, 28, 3, mapNum)) }, 1.25, std::nullopt, snapshot);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].x(), x) << mapNum;
    }
}

TEST(RemoteAvatarDraws, anEmptyRosterEmptiesTheTables)
{
    Remote remote = shared();
    auto presence = scene::presenceAt(17, 28);
    presence.follower = bulbasaur;
    ASSERT_EQ(remote.draws({ scene::player("p", presence) }, 1.0).size(), 2u);
    // A player who has left the roster must take all three tables' entries along, or they would
    // pile up as players come and go, and a returning id would pick up an old motion or trail.
    EXPECT_TRUE(remote.draws({}, 1.1).empty());
    EXPECT_TRUE(remote.renderer.motions().empty());
    EXPECT_TRUE(remote.renderer.followerTrails().empty());
    EXPECT_TRUE(remote.renderer.followerAppearances().empty());
}

} // namespace
} // namespace prylworld
