/*
 * Checks how reported positions become smooth movement from tile to tile. Each update queues the
 * tiles up to the reported one or jumps there, and the times between updates set the gait. Each
 * sample then advances the current step by the time since the previous sample and returns the
 * tile, the next tile, the progress in pixels and the moving and running flags. Updates and
 * samples share the queue but keep separate clocks, so most tests take one sample first to set the
 * starting time.
 */
#include "PrylWorld/motion/PrylMotion.hpp"

#include <gtest/gtest.h>

namespace prylworld {
namespace {

using Tile = PrylMotion::Tile;

const WorldConfiguration::MotionProfile threeGaits { { 60, 120, 240 } };

PrylPresence at(std::int64_t x, std::int64_t y, std::int64_t facing = 1)
{
    return PrylPresence { .mapGroup = 0, .mapNum = 0, .x = x, .y = y, .facing = facing, .inOverworld = true };
}

TEST(PrylMotionTest, StartsStandingOnTheReportedTile)
{
    PrylMotion motion(at(10, 12, 3), threeGaits);
    EXPECT_EQ(motion.tile(), (Tile { 10, 12 }));
    EXPECT_EQ(motion.facing(), 3);
    EXPECT_EQ(motion.gait(), 0U);
    EXPECT_EQ(motion.tileParity(), 0);
    EXPECT_EQ(motion.sample(1), (PrylMotion::Sample { { 10, 12 }, { 10, 12 }, 0, false, false }));
}

TEST(PrylMotionTest, ReportsQueueTheTilesWalkedOrJump)
{
    struct Case {
        const char* what;
        Tile reported;
        Tile tile;
        Tile next;
        bool moving;
    };
    // Distance is the sum of both axes: (12, 9) is 2 + 1 = 3 tiles from the start and is walked,
    // while (12, 12) is 4 away and jumps. A walked path uses up its x steps before its y steps.
    const std::vector<Case> cases {
        { "one east", { 11, 10 }, { 10, 10 }, { 11, 10 }, true },
        { "three away is walked", { 12, 9 }, { 10, 10 }, { 11, 10 }, true },
        { "diagonal: x first", { 11, 11 }, { 10, 10 }, { 11, 10 }, true },
        { "vertical", { 10, 8 }, { 10, 10 }, { 10, 9 }, true },
        { "four away jumps", { 12, 12 }, { 12, 12 }, { 12, 12 }, false },
        { "far away jumps", { -40, 300 }, { -40, 300 }, { -40, 300 }, false },
    };
    for (const auto& [what, reported, tile, next, moving] : cases) {
        PrylMotion motion(at(10, 10), threeGaits);
        motion.update(at(reported.x, reported.y), 1);
        const auto sample = motion.sample(1);
        EXPECT_EQ(sample.tile, tile) << what;
        EXPECT_EQ(sample.next, next) << what;
        EXPECT_EQ(sample.moving, moving) << what;
    }
}

TEST(PrylMotionTest, WalksTheQueuedPathInOrder)
{
    PrylMotion motion(at(10, 10), threeGaits);
    motion.update(at(11, 11, 2), 0);
    std::vector<Tile> visited;
    std::vector<std::int64_t> facings;
    motion.sample(0);
    // Twelve frames cover 0.6 seconds. Two tiles are 32 pixels, at most 0.533 seconds even without
    // the catch-up speed, so the walk ends within the loop and the reported facing appears.
    for (int frame = 1; frame <= 12; ++frame) {
        const auto sample = motion.sample(frame * 0.05);
        if (visited.empty() || visited.back() != sample.tile)
            visited.push_back(sample.tile);
        if (facings.empty() || facings.back() != motion.facing())
            facings.push_back(motion.facing());
    }
    EXPECT_EQ(visited, (std::vector<Tile> { { 10, 10 }, { 11, 10 }, { 11, 11 } }));
    // East, then south, then the reported facing once standing.
    EXPECT_EQ(facings, (std::vector<std::int64_t> { 4, 1, 2 }));
    EXPECT_EQ(motion.tileParity(), 0);
}

TEST(PrylMotionTest, FacingFollowsTheStepDirection)
{
    struct Case {
        Tile reported;
        std::int64_t facing;
    };
    // Facing 1 is south, 2 north, 3 west and 4 east, with y growing southward. Each report says 1,
    // so the other three cases show that the step direction overrides the reported facing while
    // moving.
    for (const auto& [reported, facing] :
        std::vector<Case> { { { 9, 10 }, 3 }, { { 10, 9 }, 2 }, { { 10, 11 }, 1 }, { { 11, 10 }, 4 } }) {
        PrylMotion motion(at(10, 10, 1), threeGaits);
        motion.update(at(reported.x, reported.y, 1), 0);
        motion.sample(0);
        EXPECT_TRUE(motion.sample(0.05).moving);
        EXPECT_EQ(motion.facing(), facing) << reported.x << "," << reported.y;
    }
}

TEST(PrylMotionTest, ARepeatedReportChangesOnlyTheFacing)
{
    PrylMotion motion(at(10, 10), threeGaits);
    motion.update(at(11, 10, 4), 0);
    motion.update(at(11, 10, 2), 0.5); // the queued tile again: its time is not an arrival
    // Had the repeat at 0.5 counted as an arrival, this interval would be negative and could not
    // have raised the gait.
    motion.update(at(12, 10, 2), 0.1); // 0.1 s after the arrival at 0: the average becomes 0.1833
    EXPECT_EQ(motion.gait(), 1U);
    const auto sample = motion.sample(0);
    EXPECT_EQ(sample.next, (Tile { 11, 10 }));
    EXPECT_TRUE(sample.running);
}

TEST(PrylMotionTest, GaitFollowsTheSmoothedIntervalOfReports)
{
    // Each report one tile further east, at these times; boundaries are 0.2 and 0.1 seconds.
    struct Case {
        const char* what;
        std::vector<double> times;
        std::vector<std::size_t> gaits;
    };
    // The average starts at the walking step time, 0.2667, and each interval is averaged with it
    // in equal parts. Intervals of 0.0625 give 0.1646, 0.1135 and 0.0880, so the third falls below
    // 0.1 and selects gait 2. In the last case the reset shows in the final gait: averaging 1.5625
    // in instead would leave about 0.46 after the next report, still gait 0.
    const std::vector<Case> cases {
        { "slow: (0.3 + 0.2667) / 2", { 0, 0.3 }, { 0, 0 } },
        { "faster: (0.1 + 0.2667) / 2", { 0, 0.1 }, { 0, 1 } },
        { "fastest after three halvings", { 0, 0.0625, 0.125, 0.1875 }, { 0, 1, 1, 2 } },
        { "below 0.05 leaves the average", { 0, 0.02, 0.12 }, { 0, 0, 1 } },
        { "above 1 second resets it", { 0, 0.0625, 1.625, 1.6875 }, { 0, 1, 0, 1 } },
    };
    for (const auto& [what, times, gaits] : cases) {
        PrylMotion motion(at(0, 0), threeGaits);
        std::vector<std::size_t> chosen;
        for (std::size_t index = 0; index < times.size(); ++index) {
            motion.update(at(static_cast<std::int64_t>(index) + 1, 0), times[index]);
            chosen.push_back(motion.gait());
        }
        EXPECT_EQ(chosen, gaits) << what;
    }
}

TEST(PrylMotionTest, AJumpForgetsTheLastArrival)
{
    PrylMotion motion(at(0, 0), threeGaits);
    for (int step = 1; step <= 4; ++step)
        motion.update(at(step, 0), 0.0625 * (step - 1));
    ASSERT_EQ(motion.gait(), 2U);
    motion.update(at(20, 0), 0.2);
    EXPECT_EQ(motion.gait(), 0U);
    // If the arrival at 0.1875 were remembered, this interval of 0.0625 would bring the average to
    // 0.1646 and select gait 1.
    motion.update(at(21, 0), 0.25);
    EXPECT_EQ(motion.gait(), 0U);
    EXPECT_EQ(motion.sample(0.25), (PrylMotion::Sample { { 20, 0 }, { 21, 0 }, 0, true, false }));
}

TEST(PrylMotionTest, AFifthQueuedTileSkipsAhead)
{
    PrylMotion motion(at(10, 10), threeGaits);
    motion.update(at(13, 10), 0);
    motion.sample(0);
    // Three queued tiles give 1.75 times the walking pace: 0.1 * 60 * 1.75 = 10.5, cut to 10.
    EXPECT_EQ(motion.sample(0.1).progress, 10); // part of the first step
    // Two more tiles would make five in the queue, so the position moves ahead to (13, 10) and the
    // 10 pixels already walked are discarded.
    motion.update(at(15, 10), 1);
    EXPECT_EQ(motion.tile(), (Tile { 13, 10 }));
    // The step restarted: two tiles left, 0.1 s at 1.25 times walking pace.
    EXPECT_EQ(motion.sample(1), (PrylMotion::Sample { { 13, 10 }, { 14, 10 }, 7, true, false }));
}

TEST(PrylMotionTest, CatchUpAndFrameGaps)
{
    // Pixels after one sample a gap after the first, at 60 pixels per second.
    struct Case {
        const char* what;
        std::vector<Tile> reports;
        double gap;
        std::int64_t progress;
    };
    // Progress is gap * 60 * factor, cut to whole pixels. For two tiles that is 0.0625 * 60 * 1.25
    // = 4.69, giving 4. Four tiles need two reports, since a single report that far away would
    // jump.
    const std::vector<Case> cases {
        { "one tile", { { 11, 10 } }, 0.0625, 3 },
        { "a long gap counts as 0.1 s", { { 11, 10 } }, 0.5, 6 },
        { "a negative gap counts as 0", { { 11, 10 } }, -0.5, 0 },
        { "two tiles: 1.25", { { 12, 10 } }, 0.0625, 4 },
        { "three tiles: 1.75", { { 13, 10 } }, 0.0625, 6 },
        { "four tiles: capped at 2", { { 12, 10 }, { 14, 10 } }, 0.0625, 7 },
    };
    for (const auto& [what, reports, gap, progress] : cases) {
        PrylMotion motion(at(10, 10), threeGaits);
        for (const auto& report : reports)
            motion.update(at(report.x, report.y), 0);
        EXPECT_EQ(motion.sample(8).progress, 0) << what; // the first sample has no earlier one
        EXPECT_EQ(motion.sample(8 + gap).progress, progress) << what;
    }
}

TEST(PrylMotionTest, CompletingTheLastTileStands)
{
    PrylMotion motion(at(10, 10, 1), WorldConfiguration::MotionProfile {});
    motion.update(at(11, 10, 2), 0);
    motion.sample(0);
    EXPECT_EQ(motion.sample(0.1).progress, 6);
    EXPECT_EQ(motion.sample(0.2).progress, 12);
    EXPECT_EQ(motion.facing(), 4);
    // The third 0.1 seconds brings 18 pixels, past the 16 of a tile. With nothing left in the
    // queue, the step ends and the reported facing replaces the walking direction.
    EXPECT_EQ(motion.sample(0.3), (PrylMotion::Sample { { 11, 10 }, { 11, 10 }, 0, false, false }));
    EXPECT_EQ(motion.facing(), 2);
    EXPECT_EQ(motion.tileParity(), 1);
    // The 2 pixels left over were dropped: the next step starts from 0.
    motion.update(at(12, 10, 4), 1);
    // The 0.7 seconds since the last sample count as 0.1, which is 6 pixels; a kept remainder
    // would make 8.
    EXPECT_EQ(motion.sample(1).progress, 6);
}

} // namespace
} // namespace prylworld
