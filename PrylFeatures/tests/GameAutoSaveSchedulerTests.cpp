/*
 * Feeds GameAutoSaveScheduler scripted samples and clock readings and checks which save reason, if
 * any, it returns. In the table tests one scheduler lives through all steps of a case, so an early
 * observation sets the baseline that later ones are measured from. Periodic, battle, story and
 * back-off waits count in seconds of the `now` argument, while the leaving window and the question
 * whether a save covers a finished battle go by the samples' frame numbers. The plain tests at the
 * end check state that observations alone don't reveal.
 */
#include "PrylFeatures/savedrivers/GameAutoSaveScheduler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace prylfeatures {
namespace {

using Reason = GameAutoSaveReason;

// One frame of the game as the scheduler sees it; every case starts from these values.
struct SchedulerFrame {
    // The table rows name these fields in designated initialisers, which must follow the
    // declaration order; moving a field can stop rows from compiling.
    std::uint64_t frame = 100;
    std::uint32_t counter = 5;
    bool inBattle = false;
    std::string story = "s0";
    // Unlike `story`, this may be empty, and an empty value counts as unsaved progress.
    std::optional<std::string> progress = "p0";
    bool ready = true;
    bool newGame = false;
    bool replaying = false;
    std::uint64_t generation = 1;

    // Turns `ready` into 30 or 29 stable frames, the two sides of the readiness limit.
    GameAutoSaveSample sample() const
    {
        return { .identity = { generation, "rom", "12ab007f" },
            .frameSequence = frame,
            .saveCounter = counter,
            .inBattle = inBattle,
            .replaying = replaying,
            .newGame = newGame,
            .storyDigest = story,
            .progressDigest = progress,
            .stableFrames = ready ? 30 : 29 };
    }
};

struct SchedulerStep {
    // Has no default, so every row must name its kind first. Which other fields matter depends on
    // it: `started` uses the time, `leave` the frame, `completed` both and `failed` neither.
    enum class Kind { observe, unallowedObserve, started, failed, completed, leave } kind;
    double now = 0;
    SchedulerFrame frame {};
    // Checked for observations only: the reason the step must return.
    std::optional<Reason> expected {};
};

struct SchedulerCase {
    const char* name;
    std::vector<SchedulerStep> steps;
};

using K = SchedulerStep::Kind;
// Shorthand for an allowed observation; without a third argument the step must return no reason.
SchedulerStep see(double now, SchedulerFrame frame = {}, std::optional<Reason> expected = std::nullopt)
{
    return { K::observe, now, frame, expected };
}
// Sets the frame number on top of other changed fields, for the cases where frames and not seconds
// decide.
SchedulerFrame withFrame(std::uint64_t f, SchedulerFrame frame = {})
{
    frame.frame = f;
    return frame;
}

// Limits are tested from both sides, as in 179.9 and 180. Rows that leave out the frame stay at
// frame 100, since their rules look at the clock. Back-off example: attempts start at 180, 240 and
// 360 and all fail; doubling from 60 s would give 240 s, but the wait is held at 180 s, so the
// next save comes at 360 + 180 = 540. The leaving window opened at frame 1000 still offers a save
// at 1179 and ends at 1000 + 180 = 1180.
const std::vector<SchedulerCase> schedulerCases {
    { "first sample only takes the baseline", { see(10000) } },
    { "periodic at exactly 180 s", { see(0), see(179.9), see(180, {}, Reason::periodic) } },
    { "battle 20 s after the baseline, over story",
        { see(0), see(5, { .inBattle = true }), see(10, { .story = "s1" }), see(19.9, { .story = "s1" }),
            see(20, { .story = "s1" }, Reason::battle) } },
    { "battle ending long after the save fires at once",
        { see(0), see(599, { .inBattle = true, .ready = false }), see(600, {}, Reason::battle) } },
    { "story after 60 s",
        { see(0), see(59.9, { .story = "s1" }), see(60, { .story = "s1" }, Reason::story) } },
    { "not ready or not allowed starts nothing",
        { see(0), see(200, { .ready = false }), { K::unallowedObserve, 200 },
            see(201, {}, Reason::periodic) } },
    { "one failure waits 60 s after the attempt",
        { see(0), { K::started, 180 }, { K::failed }, see(239), see(240, {}, Reason::periodic) } },
    { "three failures wait 180 s, not 240 s",
        { see(0), { K::started, 180 }, { K::failed }, { K::started, 240 }, { K::failed }, { K::started, 360 },
            { K::failed }, see(539), see(540, {}, Reason::periodic) } },
    { "seven failures still wait 180 s",
        { see(0), { K::failed }, { K::failed }, { K::failed }, { K::failed }, { K::failed }, { K::failed },
            { K::started, 200 }, { K::failed }, see(379), see(380, {}, Reason::periodic) } },
    { "counter moving during an attempt does not rebase",
        { see(0), { K::started, 100 }, see(150, { .counter = 6 }), { K::failed },
            see(181, { .counter = 5 }, Reason::periodic) } },
    { "a save by the player rebases and clears failures",
        { see(0), { K::started, 190 }, { K::failed }, { K::failed }, { K::failed },
            see(200, { .counter = 6 }), see(259.9, { .counter = 6, .story = "s1" }),
            see(260, { .counter = 6, .story = "s1" }, Reason::story) } },
    { "a new game clears the failures",
        { see(0), { K::started, 170 }, { K::failed }, see(180, { .newGame = true }, Reason::periodic) } },
    { "replaying samples start nothing and take no baseline",
        { see(0, { .replaying = true }), see(500, { .replaying = true }), see(501),
            see(681, {}, Reason::periodic) } },
    { "clock going back resets everything",
        { see(0), { K::started, 180 }, { K::failed }, see(500, { .ready = false }), see(499), see(678),
            see(679, {}, Reason::periodic) } },
    { "NaN and infinite clocks change nothing",
        { see(0), see(std::nan("")), see(std::numeric_limits<double>::infinity()), see(-1),
            see(180, {}, Reason::periodic) } },
    { "another generation starts a new scope", { see(0), see(500, { .generation = 2 }) } },
    { "leaving window offers leaving for 180 frames only",
        { see(0, withFrame(1000)), { K::leave, 1, withFrame(1000) },
            see(2, withFrame(999, { .progress = "p1" }), Reason::leaving),
            see(3, withFrame(1179, { .progress = "p1" }), Reason::leaving),
            see(4, withFrame(1180, { .progress = "p1" })) } },
    { "leaving without unsaved progress is nothing, even past 180 s",
        { see(0, withFrame(1000)), { K::leave, 1, withFrame(1000) }, see(500, withFrame(1001)) } },
    { "leaving ignores the back-off",
        { see(0, withFrame(1000)), { K::started, 1 }, { K::failed }, { K::leave, 2, withFrame(1000) },
            see(3, withFrame(1001, { .progress = "p1" }), Reason::leaving) } },
    { "a completed save rebases",
        { see(0), { K::started, 170 }, { K::completed, 175, { .counter = 6 } }, see(180, { .counter = 6 }),
            see(355, { .counter = 6 }, Reason::periodic) } },
    { "a battle that ended after the saved state still asks for a save",
        { see(0, withFrame(100)), see(1, withFrame(200, { .inBattle = true })), see(2, withFrame(300)),
            { K::started, 3 }, { K::completed, 4, withFrame(250, { .counter = 6 }) },
            see(23.9, withFrame(301, { .counter = 6 })),
            see(24, withFrame(302, { .counter = 6 }), Reason::battle) } },
    { "a battle that ended before the saved state is covered",
        { see(0, withFrame(100)), see(1, withFrame(200, { .inBattle = true })), see(2, withFrame(300)),
            { K::started, 3 }, { K::completed, 4, withFrame(350, { .counter = 6 }) },
            see(30, withFrame(351, { .counter = 6 })) } },
};

class GameAutoSaveSchedulerTable : public ::testing::TestWithParam<SchedulerCase> { };

TEST_P(GameAutoSaveSchedulerTable, DecidesAsTabled)
{
    // A new scheduler per case, so no baseline or failure count carries over from another row.
    GameAutoSaveScheduler scheduler;
    for (std::size_t index = 0; index < GetParam().steps.size(); ++index) {
        const SchedulerStep& step = GetParam().steps[index];
        switch (step.kind) {
        // Both kinds share the check; they differ in the flag that says whether saving is allowed
        // now. The step index is printed because one case holds many observations.
        case K::observe:
        case K::unallowedObserve:
            EXPECT_EQ(
                scheduler.observe(step.frame.sample(), step.now, step.kind == K::observe), step.expected)
                << "step " << index;
            break;
        // The back-off is measured from this time, not from the failure: started at 180 and failed
        // once, the next save may come at 240.
        case K::started:
            scheduler.attemptStarted(step.now);
            break;
        // Takes no time, so a row can repeat it without a new start and each call still adds a
        // failure.
        case K::failed:
            scheduler.attemptFailed();
            break;
        // The sample is the saved state and `now` the new baseline: completed at 175, the next
        // periodic save is due at 355. Its frame decides about battles: with the end seen at frame
        // 300, a state from frame 250 leaves the battle open and one from 350 covers it.
        case K::completed:
            scheduler.completed(step.frame.sample(), step.now);
            break;
        // Opens the window at the sample's frame; a later observation gets `leaving` only if its
        // progress is unsaved.
        case K::leave:
            scheduler.requestBeforeLeaving(step.frame.sample());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GameAutoSaveSchedulerTable, ::testing::ValuesIn(schedulerCases),
    [](const ::testing::TestParamInfo<SchedulerCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names and needs them to
        // be unique, so two case names must not differ in punctuation alone. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string name;
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(GameAutoSaveScheduler, FailuresStopAtSixAndResetClearsEverything)
{
    GameAutoSaveScheduler scheduler;
    scheduler.observe(SchedulerFrame {}.sample(), 0, true);
    scheduler.attemptStarted(1);
    // Two calls more than the limit, to show that the count stays at 6 and does not run on.
    for (int i = 0; i < 8; ++i)
        scheduler.attemptFailed();
    EXPECT_EQ(scheduler.failureCount(), 6);
    // Puts an attempt in flight and opens a leaving window, so that reset has all three kinds of
    // state to clear.
    scheduler.attemptStarted(2);
    scheduler.requestBeforeLeaving(SchedulerFrame {}.sample());
    scheduler.reset();
    EXPECT_EQ(scheduler.failureCount(), 0);
    EXPECT_FALSE(scheduler.attemptInFlight());
    // With no request pending nothing can expire, however high the frame number is.
    EXPECT_FALSE(scheduler.leavingOpportunityExpired(100000));
}

TEST(GameAutoSaveScheduler, UnsavedProgressAndLeavingExpiry)
{
    GameAutoSaveScheduler scheduler;
    // Before the first observation there is no baseline, so everything counts as unsaved.
    EXPECT_TRUE(scheduler.hasUnsavedProgress(SchedulerFrame {}.sample()));
    scheduler.observe(SchedulerFrame {}.sample(), 0, true);
    EXPECT_FALSE(scheduler.hasUnsavedProgress(SchedulerFrame {}.sample()));
    EXPECT_TRUE(scheduler.hasUnsavedProgress(SchedulerFrame { .newGame = true }.sample()));
    EXPECT_TRUE(scheduler.hasUnsavedProgress(SchedulerFrame { .progress = std::nullopt }.sample()));
    // Battle and story changes don't count as progress; the progress digest is still "p0", as in
    // the baseline.
    EXPECT_FALSE(scheduler.hasUnsavedProgress(SchedulerFrame { .inBattle = true, .story = "s9" }.sample()));
    scheduler.requestBeforeLeaving(withFrame(1000).sample());
    // A frame before the request is not expired either; expiry begins at 1000 + 180 = 1180.
    EXPECT_FALSE(scheduler.leavingOpportunityExpired(999));
    EXPECT_FALSE(scheduler.leavingOpportunityExpired(1179));
    EXPECT_TRUE(scheduler.leavingOpportunityExpired(1180));
    scheduler.cancelBeforeLeaving();
    // The same frame that had expired a moment ago no longer does, because the request is gone.
    EXPECT_FALSE(scheduler.leavingOpportunityExpired(1180));
}

TEST(GameAutoSaveScheduler, ReasonsRoundTripTheirExactRawValues)
{
    for (auto reason : { Reason::periodic, Reason::battle, Reason::story, Reason::leaving })
        EXPECT_EQ(gameAutoSaveReason(rawValue(reason)), reason);
    // Parsing is exact, including case: an unknown text gives an empty result and no error.
    EXPECT_EQ(gameAutoSaveReason("Periodic"), std::nullopt);
    // Of the combinations checked, this alone permits the exit; each one below flips a single
    // argument and is refused.
    EXPECT_TRUE(GameAutoSaveLeavingPolicy::permitsExitWithoutSaveAttempt(false, true, true));
    EXPECT_FALSE(GameAutoSaveLeavingPolicy::permitsExitWithoutSaveAttempt(true, true, true));
    EXPECT_FALSE(GameAutoSaveLeavingPolicy::permitsExitWithoutSaveAttempt(false, false, true));
    EXPECT_FALSE(GameAutoSaveLeavingPolicy::permitsExitWithoutSaveAttempt(false, true, false));
}

} // namespace
} // namespace prylfeatures
