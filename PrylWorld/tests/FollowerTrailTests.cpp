/*
 * Checks how a follower is placed 20 pixels behind its leader along the path the leader has
 * walked, and which leader positions and occluders are accepted. Every trail test begins with an
 * empty trail, whose first sample seeds a two-point path, and then feeds it further leader
 * positions. The trail keeps its path between calls, so the order of the samples decides the
 * results. The range tests go through make, which gives an empty optional for values it refuses.
 */
#include "PrylWorld/follower/FollowerTrail.hpp"

#include <gtest/gtest.h>

namespace prylworld {
namespace {

using TrailSample = FollowerTrail::Sample;
using TrailPoint = FollowerTrail::Point;

// The optional from make is dereferenced without a check, so callers must pass values inside its
// ranges. The last argument stays at 2, within the accepted 0 to 3.
FollowerLeaderPosition leader(std::int64_t x, std::int64_t y, std::int64_t facing)
{
    return *FollowerLeaderPosition::make(x, y, facing, 2);
}

// Facing 1 is down, 2 up, 3 left and 4 right, with y growing downwards. Each case needs a fresh
// trail, because on an existing path the walked route and not the facing would decide where the
// follower stands.
TEST(FollowerTrailTest, TheFirstSampleStandsBehindTheLeader)
{
    struct Case {
        std::int64_t facing;
        TrailSample follower;
    };
    for (const auto& [facing, follower] : std::vector<Case> { { 1, { 100, 80, 1, 0 } },
             { 2, { 100, 120, 2, 0 } }, { 3, { 120, 100, 3, 0 } }, { 4, { 80, 100, 4, 0 } } }) {
        FollowerTrail trail;
        EXPECT_EQ(trail.sample(leader(100, 100, facing)), follower) << facing;
        // A leader that stays keeps the follower where it is.
        EXPECT_EQ(trail.sample(leader(100, 100, facing)), follower) << facing;
    }
}

// The seeded path runs from (80, 100) to (100, 100). The step frame is the walked distance divided
// by 8, modulo 2: 4 pixels give 0, 8 give 1, 16 give 0 and 24 give 1.
TEST(FollowerTrailTest, WalksBehindAlongAStraightRun)
{
    FollowerTrail trail;
    trail.sample(leader(100, 100, 4));
    struct Step {
        std::int64_t leaderX;
        TrailSample follower;
    };
    // The step frame changes every 8 pixels walked.
    for (const auto& [leaderX, follower] : std::vector<Step> { { 104, { 84, 100, 4, 0 } },
             { 108, { 88, 100, 4, 1 } }, { 116, { 96, 100, 4, 0 } }, { 124, { 104, 100, 4, 1 } } }) {
        EXPECT_EQ(trail.sample(leader(leaderX, 100, 4)), follower) << leaderX;
        // A straight run moves the newest point along instead of adding one, so no corner appears.
        EXPECT_EQ(trail.path().size(), 2U) << leaderX;
    }
}

TEST(FollowerTrailTest, DiagonalMovesBendByTheLeadersFacing)
{
    // Seeded facing down at (100, 100): the path runs (100, 80) to (100, 100); the leader then steps to
    // (110, 110). Up or down bends horizontally first, left or right vertically first.
    struct Case {
        std::int64_t facing;
        std::vector<TrailPoint> path;
        TrailSample follower;
    };
    // With facing 1 the path gains a corner at (110, 100); 20 pixels back are 10 up and 10 left,
    // and the seed's first point is dropped. With facing 3 the downward leg comes first and
    // extends the seeded segment to (100, 110), so (100, 80) stays and the follower still faces
    // down.
    const std::vector<Case> cases {
        { 1, { { 100, 100 }, { 110, 100 }, { 110, 110 } }, { 100, 100, 4, 0 } },
        { 2, { { 100, 100 }, { 110, 100 }, { 110, 110 } }, { 100, 100, 4, 0 } },
        { 3, { { 100, 80 }, { 100, 110 }, { 110, 110 } }, { 100, 100, 1, 0 } },
        { 4, { { 100, 80 }, { 100, 110 }, { 110, 110 } }, { 100, 100, 1, 0 } },
    };
    for (const auto& [facing, path, follower] : cases) {
        FollowerTrail trail;
        trail.sample(leader(100, 100, 1));
        EXPECT_EQ(trail.sample(leader(110, 110, facing)), follower) << facing;
        EXPECT_EQ(trail.path(), path) << facing;
    }
    // Around a corner the follower faces along the segment it stands on.
    FollowerTrail trail;
    trail.sample(leader(100, 100, 4));
    EXPECT_EQ(trail.sample(leader(110, 110, 1)), (TrailSample { 100, 100, 4, 0 }));
    // Ten pixels back along the new leg and ten up put the follower exactly on the corner (110,
    // 100), where the segment leaving the corner sets the facing. The leader has walked 30 pixels,
    // and 30 / 8 = 3 is odd, hence frame 1.
    EXPECT_EQ(trail.sample(leader(100, 110, 3)), (TrailSample { 110, 100, 1, 1 }));
}

// A move of exactly 48 pixels is still walked. The next one, from 148 to 197, is 49 and starts a
// new path from the leader's present facing, so the old points are gone.
TEST(FollowerTrailTest, JumpsOfMoreThan48PixelsReseed)
{
    FollowerTrail trail;
    trail.sample(leader(100, 100, 4));
    EXPECT_EQ(trail.sample(leader(148, 100, 4)), (TrailSample { 128, 100, 4, 0 }));
    EXPECT_EQ(trail.path().size(), 2U);
    EXPECT_EQ(trail.sample(leader(197, 100, 1)), (TrailSample { 197, 80, 1, 0 }));
    EXPECT_EQ(trail.path(), (std::vector<TrailPoint> { { 197, 80 }, { 197, 100 } }));
}

TEST(FollowerTrailTest, ThePathStaysShort)
{
    FollowerTrail trail;
    trail.sample(leader(0, 0, 4));
    // A zigzag of single-pixel steps keeps adding corners; points older than the follower's segment go.
    for (int step = 1; step <= 200; ++step) {
        // Odd steps go right and even steps go down: the first three positions are (1, 0), (1, 1)
        // and (2, 1).
        const auto sample = trail.sample(leader(step / 2 + step % 2, step / 2, step % 2 ? 4 : 1));
        ASSERT_TRUE(sample) << step;
        ASSERT_LE(trail.path().size(), FollowerTrail::maximumPoints) << step;
    }
}

TEST(FollowerTrailTest, ResetKeepsTheFacingAndSeedingSetsIt)
{
    FollowerTrail trail;
    trail.sample(leader(100, 100, 3));
    trail.reset();
    EXPECT_TRUE(trail.path().empty());
    // An empty trail has nothing to move, so translate refuses even though the leader stands where
    // the move would take it.
    EXPECT_FALSE(trail.translate(16, 0, leader(116, 100, 3)));
    EXPECT_EQ(trail.sample(leader(100, 100, 2)), (TrailSample { 100, 120, 2, 0 }));
}

TEST(FollowerTrailTest, TranslateMovesTheWholeTrailOrNothing)
{
    FollowerTrail trail;
    trail.sample(leader(100, 100, 4));
    const auto before = trail.path();
    EXPECT_FALSE(trail.translate(0, 1'048'577, leader(100, 100, 4)));
    EXPECT_FALSE(trail.translate(160, 0, leader(100, 100, 4))); // newest point 160 away from the leader
    // The newest point would land on 524,297, only 10 pixels from the leader, so it is the
    // coordinate limit of 524,287 that refuses this move.
    EXPECT_FALSE(trail.translate(524'287 - 90, 0, leader(524'287, 100, 4))); // a point leaves the range
    EXPECT_EQ(trail.path(), before);
    ASSERT_TRUE(trail.translate(160, -16, leader(260, 84, 4)));
    EXPECT_EQ(trail.path(), (std::vector<TrailPoint> { { 240, 84 }, { 260, 84 } }));
    // The last sample moved too: a leader that stays keeps the follower still and its facing.
    EXPECT_EQ(trail.sample(leader(260, 84, 4)), (TrailSample { 240, 84, 4, 0 }));
}

// Both coordinates share the range -524,288 to 524,287, the facing runs from 1 to 4 and the last
// value from 0 to 3.
TEST(FollowerLeaderPositionTest, Ranges)
{
    EXPECT_TRUE(FollowerLeaderPosition::make(-524'288, 524'287, 1, 0));
    EXPECT_TRUE(FollowerLeaderPosition::make(0, 0, 4, 3));
    EXPECT_FALSE(FollowerLeaderPosition::make(-524'289, 0, 1, 0));
    EXPECT_FALSE(FollowerLeaderPosition::make(0, 524'288, 1, 0));
    EXPECT_FALSE(FollowerLeaderPosition::make(0, 0, 0, 0));
    EXPECT_FALSE(FollowerLeaderPosition::make(0, 0, 5, 0));
    EXPECT_FALSE(FollowerLeaderPosition::make(0, 0, 1, 4));
    EXPECT_FALSE(FollowerLeaderPosition::make(0, 0, 1, -1));
}

// The highest foot line, 1152, is the bottom edge of a 128 pixel high occluder at y 1024. A mask
// needs one byte per pixel, so 2 x 2 takes four, and each byte must be 0 or 1.
TEST(FollowerOccluderTest, Ranges)
{
    struct Case {
        const char* what;
        std::int64_t x, y, width, height, footY, priority;
        std::optional<std::vector<std::uint8_t>> coverage;
        bool valid;
    };
    const std::vector<Case> cases {
        { "plain", 0, 0, 16, 32, 32, 1, std::nullopt, true },
        { "foot line 1152", 1024, 1024, 128, 128, 1152, 0, std::nullopt, true },
        { "foot line 1153", 0, 0, 16, 32, 1153, 0, std::nullopt, false },
        { "foot line -1025", 0, 0, 16, 32, -1025, 0, std::nullopt, false },
        { "x -1025", -1025, 0, 16, 32, 32, 0, std::nullopt, false },
        { "y 1025", 0, 1025, 16, 32, 32, 0, std::nullopt, false },
        { "width 0", 0, 0, 0, 32, 32, 0, std::nullopt, false },
        { "width 129", 0, 0, 129, 32, 32, 0, std::nullopt, false },
        { "height 129", 0, 0, 16, 129, 32, 0, std::nullopt, false },
        { "priority 4", 0, 0, 16, 32, 32, 4, std::nullopt, false },
        { "mask", 0, 0, 2, 2, 2, 0, std::vector<std::uint8_t> { 0, 1, 1, 0 }, true },
        { "mask too short", 0, 0, 2, 2, 2, 0, std::vector<std::uint8_t> { 0, 1, 1 }, false },
        { "mask holding 2", 0, 0, 2, 2, 2, 0, std::vector<std::uint8_t> { 0, 1, 2, 0 }, false },
    };
    for (const auto& [what, x, y, width, height, footY, priority, coverage, valid] : cases) {
        const auto occluder = FollowerOccluder::make(x, y, width, height, footY, priority, coverage, true);
        EXPECT_EQ(occluder.has_value(), valid) << what;
        if (occluder) {
            EXPECT_EQ(occluder->coverage(), coverage) << what;
            EXPECT_TRUE(occluder->isLocalPlayer());
        }
    }
}

} // namespace
} // namespace prylworld
