/*
 * Checks who the local player can meet and when a press of A reports that meeting. The targeting
 * tests build a calm snapshot, change one thing at a time and compare the id that
 * PrylInteraction::target returns. The gate tests send numbered frames through a GateDriver, which
 * keeps one PrylInteractionGate alive so that free frames, a pending press and the reported flag
 * carry over from frame to frame. Sequences have to rise within a generation, because the gate
 * ignores a repeated or older one. Most gate tests therefore begin with ten calm frames, 1 to 10,
 * and press at 11.
 */
#include "PrylWorld/meeting/PrylInteraction.hpp"
#include "PrylWorld/meeting/PrylInteractionGate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace prylworld {
namespace {

using Players = std::vector<RemotePlayer>;
using MapKeys = std::set<WorldConfiguration::MapKey>;

// The local player on map 3.4 at map tile (10, 20), grid tile (17, 27), facing south: it faces (17, 28).
WorldFrameSnapshot calmSnapshot()
{
    // Map coordinates and grid coordinates differ by 7 on both axes: map tile (10, 20) is grid
    // tile (17, 27). Players are placed in grid coordinates, so a test that moves the snapshot has
    // to add 7 to find the matching player tile.
    WorldFrameSnapshot snapshot;
    snapshot.complete = true;
    snapshot.saveBlockValid = true;
    snapshot.isOverworld = true;
    snapshot.playerPalette = std::vector<std::uint32_t>(16, 0xFF102030);
    snapshot.mapGroup = 3;
    snapshot.mapNum = 4;
    snapshot.playerX = 10;
    snapshot.playerY = 20;
    snapshot.playerFacing = 1;
    return snapshot;
}

// The position is a grid tile, and the default map is the one in calmSnapshot, so standing(id, 17,
// 28) is directly in front of the local player. Facing 2 and the overworld flag make the player
// one that can be met; tests for other states go through withPresence.
RemotePlayer standing(
    std::string id, std::int64_t x, std::int64_t y, std::int64_t mapGroup = 3, std::int64_t mapNum = 4)
{
    PrylPresence presence;
    presence.mapGroup = mapGroup;
    presence.mapNum = mapNum;
    presence.x = x;
    presence.y = y;
    presence.facing = 2;
    presence.inOverworld = true;
    return RemotePlayer(std::move(id), "Player", presence, false, std::nullopt);
}

// Copies the presence, lets the callback alter the copy and builds a new player around it, so the
// player passed in stays as it was and can be shared between cases.
RemotePlayer withPresence(const RemotePlayer& player, const std::function<void(PrylPresence&)>& change)
{
    PrylPresence presence = player.presence();
    change(presence);
    return RemotePlayer(player.id(), player.name(), presence, player.nuzlocke(), player.money());
}

// Reduces the found player to its id, so that a result can be compared with a string or with
// nullopt. The defaults mean no atlas, no isolated maps and no known local id.
std::optional<std::string> targetID(const WorldFrameSnapshot& snapshot, const Players& players,
    const std::optional<MapAtlas::Neighbourhood>& atlas = std::nullopt, const MapKeys& isolated = {},
    const std::optional<std::string>& local = std::nullopt)
{
    const auto found = PrylInteraction::target(snapshot, players, atlas, isolated, local);
    return found ? std::optional(found->id()) : std::nullopt;
}

// Facing 1 is south, 2 north, 3 west and 4 east, each one tile from (17, 27). The player "beside"
// stands on the local player's own tile and must never be chosen.
TEST(PrylInteraction, thePlayerOnTheFacedTileIsTheTarget)
{
    struct Case {
        std::int64_t facing;
        std::int64_t x, y;
    };
    for (const auto& [facing, x, y] :
        std::vector<Case> { { 1, 17, 28 }, { 2, 17, 26 }, { 3, 16, 27 }, { 4, 18, 27 } }) {
        auto snapshot = calmSnapshot();
        snapshot.playerFacing = facing;
        const Players players { standing("near", x, y), standing("beside", 17, 27), standing("far", 30, 30) };
        EXPECT_EQ(targetID(snapshot, players), "near") << "facing " << facing;
        // Turns to the next direction, 4 wrapping round to 1, so the tile now faced is empty.
        snapshot.playerFacing = facing % 4 + 1;
        EXPECT_EQ(targetID(snapshot, players), std::nullopt) << "facing " << facing << " turned away";
    }
}

// Each case spoils a single field of a snapshot that otherwise yields a target.
TEST(PrylInteraction, aFrameThatIsNotCalmHasNoTarget)
{
    struct Case {
        std::string what;
        std::function<void(WorldFrameSnapshot&)> change;
    };
    // Window id 0 counts as an open start menu, so zero does not mean "none" for that field. The
    // numeric cases sit one step outside their range: map parts fit 0 to 255, and coordinates fit
    // -32768 to 32767.
    const std::vector<Case> cases = {
        { "an incomplete frame", [](auto& s) { s.complete = false; } },
        { "locked field controls", [](auto& s) { s.fieldControlsLocked = true; } },
        { "a palette fade", [](auto& s) { s.paletteFadeActive = true; } },
        { "a message box", [](auto& s) { s.messageBoxType = 1; } },
        { "the start menu", [](auto& s) { s.startMenuWindowId = 0; } },
        { "a battle", [](auto& s) { s.inBattle = true; } },
        { "no palette", [](auto& s) { s.playerPalette.clear(); } },
        { "facing unknown", [](auto& s) { s.playerFacing = 0; } },
        { "facing 5", [](auto& s) { s.playerFacing = 5; } },
        { "map group 256", [](auto& s) { s.mapGroup = 256; } },
        { "map number -1", [](auto& s) { s.mapNum = -1; } },
        { "x beyond 16 bits", [](auto& s) { s.playerX = 32'768; } },
        { "y beyond 16 bits", [](auto& s) { s.playerY = -32'769; } },
    };
    const Players players { standing("near", 17, 28) };
    ASSERT_EQ(targetID(calmSnapshot(), players), "near");
    for (const auto& testCase : cases) {
        auto snapshot = calmSnapshot();
        testCase.change(snapshot);
        EXPECT_EQ(targetID(snapshot, players), std::nullopt) << testCase.what;
    }
}

// An id needs 1 to 64 bytes, all of them ASCII letters, digits, dots, hyphens or underscores.
// Every case is run with "me" as the local id, which is why the player of that name is refused
// although the id itself is well formed.
TEST(PrylInteraction, onlyPlayersThatCanBeMetAreTargets)
{
    const auto near = standing("near", 17, 28);
    struct Case {
        std::string what;
        RemotePlayer player;
        bool target;
    };
    const std::vector<Case> cases = {
        { "a plain id", near, true },
        { "every allowed character", standing("AZaz09.-_", 17, 28), true },
        { "64 bytes", standing(std::string(64, 'p'), 17, 28), true },
        { "65 bytes", standing(std::string(65, 'p'), 17, 28), false },
        { "an empty id", standing("", 17, 28), false },
        { "a space", standing("near by", 17, 28), false },
        { "a non-ASCII letter", standing("n\xC3\xA9", 17, 28), false },
        { "the local player", standing("me", 17, 28), false },
        { "not in the overworld", withPresence(near, [](auto& p) { p.inOverworld = false; }), false },
        { "facing 0", withPresence(near, [](auto& p) { p.facing = 0; }), false },
        { "facing 5", withPresence(near, [](auto& p) { p.facing = 5; }), false },
        { "another map", standing("near", 17, 28, 3, 5), false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(targetID(calmSnapshot(), { testCase.player }, std::nullopt, {}, "me").has_value(),
            testCase.target)
            << testCase.what;
}

TEST(PrylInteraction, nobodyIsMetOnAnIsolatedLocalMap)
{
    const Players players { standing("near", 17, 28) };
    EXPECT_EQ(targetID(calmSnapshot(), players, std::nullopt, { { 3, 5 } }), "near");
    EXPECT_EQ(targetID(calmSnapshot(), players, std::nullopt, { { 3, 4 } }), std::nullopt);
}

// Ids are ordered by byte value, so "Zed" comes before "amy" and "9" before "b", and the smallest
// id on the faced tile wins whatever the order of the list. A duplicate id anywhere, or more than
// 255 players, voids the whole roster rather than just the entries concerned.
TEST(PrylInteraction, rosterRulesDecideBetweenPlayers)
{
    struct Case {
        std::string what;
        Players players;
        std::optional<std::string> expected;
    };
    std::vector<RemotePlayer> crowd;
    for (int i = 0; i < 255; ++i)
        crowd.push_back(standing("p" + std::to_string(i), 40, 40));
    // Replaces the last filler, so the crowd stays at exactly 255 with the target at its end; the
    // extra player below makes 256.
    crowd.back() = standing("near", 17, 28);
    auto overcrowd = crowd;
    overcrowd.push_back(standing("extra", 40, 41));
    const std::vector<Case> cases = {
        { "a capital letter sorts first", { standing("amy", 17, 28), standing("Zed", 17, 28) }, "Zed" },
        { "a prefix sorts first", { standing("amyx", 17, 28), standing("amy", 17, 28) }, "amy" },
        { "a digit before letters", { standing("b", 17, 28), standing("9", 17, 28) }, "9" },
        { "one id twice, far away",
            { standing("near", 17, 28), standing("twice", 1, 1), standing("twice", 2, 2) }, std::nullopt },
        { "the target twice", { standing("near", 17, 28), standing("near", 1, 1) }, std::nullopt },
        { "255 players", crowd, "near" },
        { "256 players", overcrowd, std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(targetID(calmSnapshot(), testCase.players), testCase.expected) << testCase.what;
}

TEST(PrylInteraction, playersAcrossASeamAreTargetsOnlyWithTheAtlas)
{
    // The local map 3.4 has map 3.5 south of it, its origin 40 tiles lower; grid row 28 is row -12 there.
    const MapAtlas::Neighbourhood atlas { 3, 4,
        { { MapAtlas::key(3, 4), { 0, 0 } }, { MapAtlas::key(3, 5), { -2, 40 } } } };
    // The faced tile (17, 28) minus the origin (-2, 40) of map 3.5 gives (19, -12), so a position
    // on a neighbouring map can be negative.
    const Players acrossTheSeam { standing("south", 19, -12, 3, 5) };
    EXPECT_EQ(targetID(calmSnapshot(), acrossTheSeam, atlas), "south");
    EXPECT_EQ(targetID(calmSnapshot(), acrossTheSeam), std::nullopt);
    EXPECT_EQ(targetID(calmSnapshot(), { standing("here", 17, 28) }, atlas), "here");
    EXPECT_EQ(targetID(calmSnapshot(), { standing("elsewhere", 17, 28, 3, 6) }, atlas), std::nullopt);
    // An isolated neighbour is out of reach even though the atlas connects it.
    EXPECT_EQ(targetID(calmSnapshot(), acrossTheSeam, atlas, { { 3, 5 } }), std::nullopt);
    auto otherCentre = atlas;
    // An atlas centred on a map other than the local one gives no target at all, not even a player
    // on the local map.
    otherCentre.mapNum = 5;
    EXPECT_EQ(targetID(calmSnapshot(), { standing("here", 17, 28) }, otherCentre), std::nullopt);
}

// Feeds a gate frames of one generation: each frame names its sequence, whether A is newly pressed and
// who stands in front.
class GateDriver {
public:
    // Works on a copy of base, so the key state of one frame does not leak into the next. The
    // friend is placed on the map that base names and so follows a map change; when not in front,
    // the friend stands three tiles east of the faced tile.
    std::optional<std::string> frame(std::uint64_t sequence, bool a, bool inFront = true)
    {
        auto snapshot = base;
        snapshot.newKeys = a ? 1 : 0;
        const Players players { standing(
            "friend", inFront ? 17 : 20, 28, snapshot.mapGroup, snapshot.mapNum) };
        const auto met
            = gate.observe(snapshot, players, std::nullopt, {}, overlay, generation, sequence, "me");
        return met ? std::optional(met->id()) : std::nullopt;
    }
    // Frames `first` to `last` without A, each expected to report nothing.
    void calm(std::uint64_t first, std::uint64_t last, bool inFront = true)
    {
        for (std::uint64_t sequence = first; sequence <= last; ++sequence)
            EXPECT_EQ(frame(sequence, false, inFront), std::nullopt) << sequence;
    }
    // An A press followed by frames with A released; the sequence at which the meeting is reported.
    std::optional<std::uint64_t> press(std::uint64_t first, std::uint64_t frames)
    {
        for (std::uint64_t sequence = first; sequence < first + frames; ++sequence) {
            if (frame(sequence, sequence == first))
                return sequence;
        }
        return std::nullopt;
    }

    PrylInteractionGate gate;
    // Tests alter these three between frames to change the map, the screen state, the overlay or
    // the generation for the frames that follow.
    WorldFrameSnapshot base = calmSnapshot();
    bool overlay = true;
    std::uint64_t generation = 1;
};

// The free count includes the current frame, so a press counts only once it reaches 11: ten free
// frames and the press itself. After frames 1 to 10, a press at 11 is reported at 15, the fifth
// frame counting the press. After only nine, the press is lost and later frames do not revive it.
TEST(PrylInteractionGate, aPressAfterTenFreeFramesReportsOnTheFifthFrame)
{
    struct Case {
        std::uint64_t freeFrames;
        std::optional<std::uint64_t> reportedAfter;
    };
    for (const auto& [freeFrames, reportedAfter] :
        std::vector<Case> { { 9, std::nullopt }, { 10, 4 }, { 30, 4 } }) {
        GateDriver driver;
        driver.calm(1, freeFrames);
        const auto reported = driver.press(freeFrames + 1, 10);
        EXPECT_EQ(reported, reportedAfter ? std::optional(freeFrames + 1 + *reportedAfter) : std::nullopt)
            << freeFrames;
    }
}

// Once a meeting has been reported, neither more calm frames nor a change of map allows another.
// After reset() the gate equals a new one and needs its ten free frames again.
TEST(PrylInteractionGate, reportsOnceUntilReset)
{
    GateDriver driver;
    driver.calm(1, 10);
    ASSERT_EQ(driver.press(11, 5), 15u);
    EXPECT_TRUE(driver.gate.presented);
    driver.calm(16, 30);
    EXPECT_EQ(driver.press(31, 10), std::nullopt);
    driver.base.mapNum = 5;
    driver.calm(41, 55);
    EXPECT_EQ(driver.press(56, 10), std::nullopt);
    driver.gate.reset();
    EXPECT_EQ(driver.gate, PrylInteractionGate {});
    driver.calm(66, 75);
    EXPECT_EQ(driver.press(76, 10), 80u);
}

// A counts as pressed only on the change from up to down. Here it goes down while nobody is in
// front and stays down as the friend appears, so nothing becomes pending until it has been
// released at 20 and pressed again at 21.
TEST(PrylInteractionGate, heldAIsOnePress)
{
    GateDriver driver;
    driver.calm(1, 10, false);
    EXPECT_EQ(driver.frame(11, true, false), std::nullopt); // pressed at nobody
    for (std::uint64_t sequence = 12; sequence < 20; ++sequence)
        EXPECT_EQ(driver.frame(sequence, true), std::nullopt) << sequence;
    EXPECT_FALSE(driver.gate.pending);
    EXPECT_EQ(driver.frame(20, false), std::nullopt);
    EXPECT_EQ(driver.press(21, 5), 25u);
}

TEST(PrylInteractionGate, steppingAwayDropsThePressButNotTheFreeFrames)
{
    GateDriver driver;
    driver.calm(1, 10);
    EXPECT_EQ(driver.frame(11, true), std::nullopt);
    EXPECT_EQ(driver.frame(12, false), std::nullopt);
    EXPECT_EQ(driver.frame(13, false, false), std::nullopt);
    EXPECT_FALSE(driver.gate.pending);
    // The count stops at 11 although 13 free frames have passed, and losing the target does not
    // lower it.
    EXPECT_EQ(driver.gate.free, 11);
    // Only seven calm frames follow, fewer than the ten a fresh start needs, so the report at 25
    // depends on the count having been kept.
    driver.calm(14, 20);
    EXPECT_EQ(driver.press(21, 5), 25u);
}

// The newcomer stands on the same tile, so only the id differs: a pending press belongs to the
// player it was made at.
TEST(PrylInteractionGate, anotherPlayerInFrontDropsThePress)
{
    GateDriver driver;
    driver.calm(1, 10);
    EXPECT_EQ(driver.frame(11, true), std::nullopt);
    const Players other { standing("other", 17, 28) };
    EXPECT_EQ(driver.gate.observe(driver.base, other, std::nullopt, {}, true, 1, 12, "me"), std::nullopt);
    EXPECT_FALSE(driver.gate.pending);
}

TEST(PrylInteractionGate, repeatedOrOlderFramesChangeNothing)
{
    // Equal, one older and much older than the last sequence. The stale frame has A up and nobody
    // in front, so if it were processed it would at least clear the remembered A state.
    for (const std::uint64_t stale : { 7u, 6u, 1u }) {
        GateDriver driver;
        driver.calm(1, 6);
        EXPECT_EQ(driver.frame(7, true), std::nullopt);
        const PrylInteractionGate before = driver.gate;
        EXPECT_EQ(driver.frame(stale, false, false), std::nullopt);
        EXPECT_EQ(driver.gate, before) << stale;
    }
}

// From 7 to 11 is a step of 4 and keeps the pending press; from 7 to 12 is a step of 5 and starts
// the count again at 1, the new frame included. A stays down in both frames, so the second one
// cannot begin a press of its own.
TEST(PrylInteractionGate, aSequenceGapOverFourSettlesAgain)
{
    struct Case {
        std::uint64_t next;
        bool settlesAgain;
    };
    for (const auto& [next, settlesAgain] : std::vector<Case> { { 11, false }, { 12, true } }) {
        GateDriver driver;
        driver.calm(1, 6);
        driver.gate.free = 11; // as after a long calm
        EXPECT_EQ(driver.frame(7, true), std::nullopt);
        ASSERT_TRUE(driver.gate.pending);
        EXPECT_EQ(driver.frame(next, true), std::nullopt);
        EXPECT_EQ(driver.gate.pending.has_value(), !settlesAgain) << next;
        EXPECT_EQ(driver.gate.free, settlesAgain ? 1 : 11) << next;
        EXPECT_EQ(driver.gate.sequence, next);
    }
}

// A is down in frames 11 and 12, and the gate has to remember that through the unfree frame.
// Otherwise a button still held when play resumes would look like a new press.
TEST(PrylInteractionGate, unfreeFramesAndAMissingOverlayDropEverythingButTheAEdge)
{
    struct Case {
        std::string what;
        std::function<void(GateDriver&)> change;
    };
    const std::vector<Case> cases = {
        { "no overlay", [](GateDriver& d) { d.overlay = false; } },
        { "a message box", [](GateDriver& d) { d.base.messageBoxType = 2; } },
        { "an incomplete frame", [](GateDriver& d) { d.base.complete = false; } },
        { "not the overworld", [](GateDriver& d) { d.base.isOverworld = false; } },
    };
    for (const auto& testCase : cases) {
        GateDriver driver;
        driver.calm(1, 10);
        EXPECT_EQ(driver.frame(11, true), std::nullopt);
        testCase.change(driver);
        EXPECT_EQ(driver.frame(12, true), std::nullopt) << testCase.what;
        EXPECT_EQ(driver.gate.free, 0) << testCase.what;
        EXPECT_FALSE(driver.gate.pending) << testCase.what;
        EXPECT_TRUE(driver.gate.sawA) << testCase.what;
    }
}

TEST(PrylInteractionGate, aNewGenerationStartsOverAndZeroResets)
{
    GateDriver driver;
    driver.calm(1, 10);
    ASSERT_EQ(driver.press(11, 5), 15u);
    driver.generation = 2;
    // The stored sequence is not compared across generations.
    driver.calm(3, 12);
    EXPECT_FALSE(driver.gate.presented);
    EXPECT_EQ(driver.gate.generation, 2u);
    EXPECT_EQ(driver.press(13, 5), 17u);

    // A zero generation or a zero sequence leaves the gate in its default state, with not even the
    // A press of that frame remembered.
    for (const auto& [generation, sequence] :
        std::vector<std::pair<std::uint64_t, std::uint64_t>> { { 0, 20 }, { 2, 0 } }) {
        driver.generation = generation;
        EXPECT_EQ(driver.frame(sequence, true), std::nullopt);
        EXPECT_EQ(driver.gate, PrylInteractionGate {}) << generation << " " << sequence;
    }
}

// The friend moves to the new map along with the local player and is still in front, so it is the
// change of map that drops the press. Frame 12 already counts as the first free frame there.
TEST(PrylInteractionGate, aMapChangeSettlesAgain)
{
    GateDriver driver;
    driver.calm(1, 10);
    EXPECT_EQ(driver.frame(11, true), std::nullopt);
    driver.base.mapNum = 7;
    EXPECT_EQ(driver.frame(12, true), std::nullopt);
    EXPECT_FALSE(driver.gate.pending);
    EXPECT_EQ(driver.gate.free, 1);
    EXPECT_EQ(driver.gate.map, (WorldConfiguration::MapKey { 3, 7 }));
}

} // namespace
} // namespace prylworld
