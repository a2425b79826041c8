/*
 * Runs GameplayPressHaptics on a scripted engine, a task queue drained by hand and a clock set by
 * the test, and checks the outcome through its diagnostic counters. Activations and presses put
 * tasks on the queue, and drain() runs them on the test's own thread, so a test decides what
 * happens between asking and doing: another press, a deactivation or passing time. The backends
 * made for the fixture share one ScriptedHapticEngine, where tests queue failures, read call
 * counts and fire the engine's stopped and reset handlers.
 */
#include "QuorHost/screens/GameplayPressHaptics.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace quorhost::testing {
namespace {

// An engine whose failures the test chooses, recording its handlers.
struct ScriptedHapticEngine {
    int starts = 0;
    int plays = 0;
    int stops = 0;
    // One entry is used up per start, from the front; with none left the start succeeds.
    std::deque<HapticError> startFailures;
    std::deque<HapticError> playFailures;
    std::function<void(int)> stopped;
    std::function<void()> reset;
};

class ScriptedBackend final : public GameplayHapticBackend {
public:
    explicit ScriptedBackend(std::shared_ptr<ScriptedHapticEngine> engine)
        : m_engine(std::move(engine))
    {
    }
    // Overwrites the handlers of an earlier backend, because the record is shared. A test that
    // wants to call an old engine's handler must copy it before the next activation.
    void setHandlers(std::function<void(int)> stopped, std::function<void()> reset) override
    {
        m_engine->stopped = std::move(stopped);
        m_engine->reset = std::move(reset);
    }
    void start() override
    {
        // Counted before the scripted failure is thrown, so this includes attempts that failed.
        ++m_engine->starts;
        failIfScripted(m_engine->startFailures);
    }
    std::unique_ptr<GameplayHapticPlayer> makePlayer() override
    {
        class Player final : public GameplayHapticPlayer {
        public:
            explicit Player(std::shared_ptr<ScriptedHapticEngine> engine)
                : m_engine(std::move(engine))
            {
            }
            void play() override
            {
                // The failure comes first here, unlike in start(), so plays counts only the taps
                // that got through.
                failIfScripted(m_engine->playFailures);
                ++m_engine->plays;
            }

        private:
            std::shared_ptr<ScriptedHapticEngine> m_engine;
        };
        // The player holds the same record as the backend, so failures queued after the player was
        // made still reach it.
        return std::make_unique<Player>(m_engine);
    }
    void stop() override { ++m_engine->stops; }

    static void failIfScripted(std::deque<HapticError>& failures)
    {
        if (failures.empty())
            return;
        // Copied before the pop, which destroys the element that front() refers to.
        const HapticError failure = failures.front();
        failures.pop_front();
        throw failure;
    }

private:
    std::shared_ptr<ScriptedHapticEngine> m_engine;
};

// The haptics over a queue the test drains itself and a clock it sets.
class PressHapticsFixture : public ::testing::Test {
protected:
    std::deque<GameplayPressHaptics::Task> queue;
    // In seconds: the tests add 0.08 for eighty milliseconds.
    double now = 100;
    GameplayHapticDiagnostics diagnostics;
    std::shared_ptr<ScriptedHapticEngine> engine = std::make_shared<ScriptedHapticEngine>();
    int enginesMade = 0;
    // Declared after the members its callbacks and diagnostics pointer refer to, so those are
    // constructed first.
    std::shared_ptr<GameplayPressHaptics> haptics = GameplayPressHaptics::make({
        .makeEngine =
            [this] {
                // Counts backends, not engine records: each one made here wraps the same scripted
                // engine.
                ++enginesMade;
                return std::make_unique<ScriptedBackend>(engine);
            },
        .enqueue = [this](GameplayPressHaptics::Task task) { queue.push_back(std::move(task)); },
        .now = [this] { return now; },
        .diagnostics = &diagnostics,
    });

    void drain()
    {
        while (!queue.empty()) {
            // The task leaves the queue before it runs, so anything it enqueues goes behind the
            // waiting tasks and is still run by this same drain.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }
    std::uint64_t counter(const char* name) const { return diagnostics.counter(name); }
};

TEST_F(PressHapticsFixture, PressingWhileInactiveDoesNothingAndCountsNothing)
{
    // No setActive(true) came before, so the press is not even counted as a request.
    haptics->press();
    drain();
    EXPECT_EQ(counter("core_requests"), 0u);
    EXPECT_EQ(enginesMade, 0);
}

TEST_F(PressHapticsFixture, ActivationStartsTheEngineAndAPressPlaysOnce)
{
    haptics->setActive(true);
    drain();
    EXPECT_EQ(counter("engine_creations"), 1u);
    EXPECT_EQ(counter("starts"), 1u);
    EXPECT_EQ(counter("player_creations"), 1u);
    haptics->press();
    drain();
    EXPECT_EQ(counter("core_requests"), 1u);
    EXPECT_EQ(counter("submitted"), 1u);
    EXPECT_EQ(engine->plays, 1);
    EXPECT_EQ(counter("player_creations"), 1u) << "the player is reused";
}

TEST_F(PressHapticsFixture, OnlyTheLatestOfABurstPlays)
{
    haptics->setActive(true);
    // All ten presses are queued before anything runs. One is submitted and the other nine are
    // counted as expired or cancelled.
    for (int press = 0; press < 10; ++press)
        haptics->press();
    drain();
    EXPECT_EQ(counter("submitted"), 1u);
    EXPECT_EQ(counter("expired_or_cancelled"), 9u);
    EXPECT_EQ(engine->plays, 1);
}

TEST_F(PressHapticsFixture, ATapLaterThanEightyMillisecondsIsDropped)
{
    haptics->setActive(true);
    drain();
    struct LatenessCase {
        double lateness;
        bool plays;
    };
    // The limit is inclusive: 0.08 still plays and 0.081 does not. The clock keeps moving forward
    // across the samples, so lateness runs from each press rather than from the activation. The
    // last two samples make the two expired taps counted below.
    for (const LatenessCase sample : { LatenessCase { 0.05, true }, LatenessCase { 0.08, true },
             LatenessCase { 0.081, false }, LatenessCase { 0.5, false } }) {
        const int playsBefore = engine->plays;
        haptics->press();
        now += sample.lateness;
        drain();
        EXPECT_EQ(engine->plays - playsBefore, sample.plays ? 1 : 0) << sample.lateness;
    }
    EXPECT_EQ(counter("expired_or_cancelled"), 2u);
}

TEST_F(PressHapticsFixture, AfterAFailureTapsBackOffForAQuarterSecond)
{
    haptics->setActive(true);
    drain();
    // This error is outside the engine's own domain, so the tap is given up without a retry.
    engine->playFailures.push_back(HapticError("org.libsdl.SDL", -2));
    haptics->press();
    drain();
    EXPECT_EQ(counter("errors"), 1u);
    EXPECT_EQ(diagnostics.lastError(), "org.libsdl.SDL:-2");
    EXPECT_EQ(counter("recovery_attempts"), 0u) << "not an error worth a second attempt";
    // 0.2 s after the failure is still inside the quarter second, so the press is refused.
    now += 0.2;
    haptics->press();
    drain();
    EXPECT_EQ(counter("recovery_backoff"), 1u);
    // Now 0.26 s after the failure. The press plays, which also shows that the refused one did not
    // restart the wait.
    now += 0.06;
    haptics->press();
    drain();
    EXPECT_EQ(counter("submitted"), 1u);
    EXPECT_EQ(counter("starts"), 2u) << "the failure left the engine not running";
}

TEST_F(PressHapticsFixture, AStoppedEngineGetsOneImmediateSecondAttempt)
{
    haptics->setActive(true);
    drain();
    // Each code fails the first attempt and leaves the queue empty, so the retry plays within the
    // same drain. The clock stands still throughout: a tap saved by its retry leaves no backoff to
    // hold up the next one.
    for (long code :
        { HapticError::serverInterrupted, HapticError::engineNotRunning, HapticError::invalidPlayer }) {
        engine->playFailures.push_back(HapticError(HapticError::engineDomain, code));
        const int playsBefore = engine->plays;
        haptics->press();
        drain();
        EXPECT_EQ(engine->plays - playsBefore, 1) << code;
    }
    EXPECT_EQ(counter("recovery_attempts"), 3u);
    EXPECT_EQ(counter("submitted"), 3u);
    // A second failure in the same tap only backs off.
    engine->playFailures = { HapticError(HapticError::engineDomain, HapticError::engineNotRunning),
        HapticError(HapticError::engineDomain, HapticError::engineNotRunning) };
    // Uses up both failures, one in the first attempt and one in the retry, so nothing is
    // submitted.
    haptics->press();
    drain();
    EXPECT_EQ(counter("submitted"), 3u);
    // No time has passed since that failure, so this press falls in the backoff and reaches no
    // player.
    haptics->press();
    drain();
    EXPECT_EQ(counter("recovery_backoff"), 1u);
}

TEST_F(PressHapticsFixture, AQuickDeactivationCancelsThePendingActivation)
{
    haptics->setActive(true);
    // Comes before the drain, so the activation is still waiting when it is cancelled. The stop is
    // counted although no engine was ever made.
    haptics->setActive(false);
    drain();
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(counter("lifecycle_stops"), 1u);
}

TEST_F(PressHapticsFixture, CallbacksOfAReleasedEngineChangeNothing)
{
    haptics->setActive(true);
    drain();
    // Copied now, because the second activation replaces the handler in the shared record.
    const auto oldStopped = engine->stopped;
    haptics->setActive(false);
    drain();
    EXPECT_EQ(engine->stops, 1);
    haptics->setActive(true);
    drain();
    // Called while the second engine runs: a late stop from the first must not mark the current
    // one as stopped.
    oldStopped(3);
    drain();
    EXPECT_EQ(counter("stops"), 0u);
    // The current engine's stop is recorded, and the next press starts it again.
    engine->stopped(5);
    drain();
    EXPECT_EQ(counter("stops"), 1u);
    EXPECT_EQ(diagnostics.lastStop(), 5);
    haptics->press();
    drain();
    // Two activations and the restart made by the press.
    EXPECT_EQ(counter("starts"), 3u);
    EXPECT_EQ(counter("submitted"), 1u);
}

TEST_F(PressHapticsFixture, AResetWhileActiveRestartsAtOnce)
{
    haptics->setActive(true);
    drain();
    // No press follows: the reset alone causes the second start, and a new player replaces the one
    // made before it.
    engine->reset();
    drain();
    EXPECT_EQ(counter("resets"), 1u);
    EXPECT_EQ(counter("starts"), 2u);
    EXPECT_EQ(counter("player_creations"), 2u);
}

TEST_F(PressHapticsFixture, AFailedActivationBacksOff)
{
    engine->startFailures.push_back(HapticError("org.libsdl.SDL", -1));
    haptics->setActive(true);
    drain();
    EXPECT_EQ(counter("errors"), 1u);
    // The clock has not moved since the failed start, so the press is refused instead of starting
    // the engine again.
    haptics->press();
    drain();
    EXPECT_EQ(counter("recovery_backoff"), 1u);
    EXPECT_EQ(engine->plays, 0);
}

} // namespace
} // namespace quorhost::testing
