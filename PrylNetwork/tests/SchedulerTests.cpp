/*
 * Checks cancellation tokens and the timer scheduler that hands them out. The scheduler tests arm
 * a timer, turn the Qt event loop with waitUntil or processEvents, and read locals that the
 * timer's action sets by reference. Several turn the loop once more before the last check, so that
 * a repeated or withdrawn call would still be counted. Suspends are played out on a fake clock
 * advanced by hand.
 */
#include "PrylNetwork/SpeechScheduler.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace prylnetwork;

TEST(SpeechCancellation, RunsItsActionAtMostOnceAcrossCopies)
{
    int runs = 0;
    SpeechCancellation token([&] { ++runs; });
    SpeechCancellation copy = token;
    token.cancel();
    copy.cancel();
    token.cancel();
    EXPECT_EQ(runs, 1);
}

TEST(SpeechCancellation, ActionThatCancelsItsOwnTokenRunsOnce)
{
    int runs = 0;
    SpeechCancellation token;
    // The action captures the variable, so the token must be declared first and assigned
    // afterwards. By the time it runs, the variable names the very token being cancelled, and a
    // nested run would raise the count to 2.
    token = SpeechCancellation([&] {
        ++runs;
        token.cancel();
    });
    token.cancel();
    EXPECT_EQ(runs, 1);
}

TEST(SpeechCancellation, DroppingTheTokenDoesNotRunTheAction)
{
    int runs = 0;
    {
        SpeechCancellation token([&] { ++runs; });
    }
    // A token without an action must accept cancel too.
    SpeechCancellation().cancel();
    EXPECT_EQ(runs, 0);
}

class SystemSpeechSchedulerTest : public ::testing::TestWithParam<double> {
protected:
    SystemSpeechScheduler scheduler;
};

TEST_P(SystemSpeechSchedulerTest, RunsOnALaterTurnOfTheEventLoop)
{
    int runs = 0;
    auto token = scheduler.schedule(GetParam(), [&] { ++runs; });
    // Even a zero, negative or NaN delay must not run the action inside schedule.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return runs > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// NaN compares false with every number, so a plain test for a negative delay would let it through.
INSTANTIATE_TEST_SUITE_P(ImmediateDelays, SystemSpeechSchedulerTest,
    ::testing::Values(0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), 0.01));

TEST(SystemSpeechScheduler, CancelledTimerWhoseDelayPassedNeverRuns)
{
    SystemSpeechScheduler scheduler;
    int cancelledRuns = 0;
    bool laterRan = false;
    auto token = scheduler.schedule(0, [&] { ++cancelledRuns; });
    scheduler.schedule(0, [&] { laterRan = true; });
    // Sleeping does not turn the event loop, so both timers are overdue and neither has run when
    // the cancel comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    token.cancel();
    // The timer scheduled after it, with the same delay, shows that the event loop has had its turn.
    ASSERT_TRUE(testsupport::waitUntil([&] { return laterRan; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(SystemSpeechScheduler, ReleasedTokenStillFiresAndLateCancelDoesNothing)
{
    SystemSpeechScheduler scheduler;
    int released = 0;
    int kept = 0;
    scheduler.schedule(0.005, [&] { ++released; });
    auto token = scheduler.schedule(0.005, [&] { ++kept; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return released == 1 && kept == 1; }));
    token.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(kept, 1);
}

TEST(SystemSpeechScheduler, WaitsForTheDelayOnItsOwnClock)
{
    SystemSpeechScheduler scheduler;
    double began = scheduler.now();
    double fired = 0;
    scheduler.schedule(0.05, [&] { fired = scheduler.now(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired > 0; }));
    // The missing millisecond of the 50 allows for timer rounding.
    EXPECT_GE(fired - began, 0.049);
}

TEST(SystemSchedulerClock, AnAlarmWhoseDeadlineAlreadyPassedRingsOnTheNextTurn)
{
    auto clock = systemSchedulerClock();
    EXPECT_GE(clock->sinceBootSeconds() + 0.001, clock->awakeSeconds());
    bool rang = false;
    clock->alarm(clock->sinceBootSeconds() - 30, [&] { rang = true; });
    EXPECT_FALSE(rang);
    EXPECT_TRUE(testsupport::waitUntil([&] { return rang; }));
}

namespace {

// Stands in for the system's clocks. suspend() moves the time since boot the way a suspend does,
// leaving the awake time where it was; run() moves both.
class SuspendingClock final : public SchedulerClock {
public:
    double awakeSeconds() const override { return m_awake; }
    double sinceBootSeconds() const override { return m_sinceBoot; }

    // The returned object is the alarm's handle: deleting it before the ring withdraws the alarm.
    // A deadline already reached is queued at once.
    QObject* alarm(double deadline, std::function<void()> ring) override
    {
        auto* alarm = new QObject(QCoreApplication::instance());
        m_alarms.push_back({ alarm, deadline, std::move(ring) });
        ringDueAlarms();
        return alarm;
    }

    void run(double seconds)
    {
        m_awake += seconds;
        m_sinceBoot += seconds;
        ringDueAlarms();
    }
    void suspend(double seconds)
    {
        m_sinceBoot += seconds;
        ringDueAlarms();
    }

private:
    struct Alarm {
        // Becomes null when the handle is deleted, which is how ringDueAlarms learns of a
        // withdrawal.
        QPointer<QObject> object;
        double deadline;
        std::function<void()> ring;
    };

    void ringDueAlarms()
    {
        std::erase_if(m_alarms, [this](Alarm& alarm) {
            if (!alarm.object)
                return true;
            if (alarm.deadline > m_sinceBoot)
                return false;
            QObject* object = alarm.object;
            // Queued, so the ring comes on a later turn, and Qt drops the call if the object is
            // deleted first. The alarm leaves the list now, so it cannot be queued twice.
            QMetaObject::invokeMethod(
                object,
                [object, ring = std::move(alarm.ring)] {
                    // This only posts the deletion, so the object outlives the ring.
                    object->deleteLater();
                    ring();
                },
                Qt::QueuedConnection);
            return true;
        });
    }

    // The clocks start 500 s apart, so mixing them up shows.
    double m_awake = 1'000;
    double m_sinceBoot = 1'500;
    std::vector<Alarm> m_alarms;
};

} // namespace

TEST(SystemSpeechScheduler, ATimerDueDuringASuspendFiresOnWakingWhileNowCountsOnlyAwakeTime)
{
    auto clock = std::make_shared<SuspendingClock>();
    SystemSpeechScheduler scheduler(clock);
    const double began = scheduler.now();
    bool fired = false;
    auto watchdog = scheduler.schedule(60, [&] { fired = true; });

    clock->run(20);
    // 20 + 39.5 = 59.5 s since the start, just short of the 60.
    clock->suspend(39.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fired) << "fired before its delay";

    // Time since boot reaches 60 s, while awake time stays at 20.
    clock->suspend(0.5);
    EXPECT_DOUBLE_EQ(scheduler.now() - began, 20);
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired; }))
        << "the timer waits for its remaining awake time instead of firing on waking";
}

TEST(SystemSpeechScheduler, ATimerCancelledWhileTheMachineSleptNeverFires)
{
    auto clock = std::make_shared<SuspendingClock>();
    SystemSpeechScheduler scheduler(clock);
    bool cancelledFired = false;
    bool keptFired = false;
    auto cancelled = scheduler.schedule(30, [&] { cancelledFired = true; });
    scheduler.schedule(30, [&] { keptFired = true; });
    // Both 30 s delays have passed before the cancel, so it must withdraw a timer that is already
    // due.
    clock->suspend(45);
    cancelled.cancel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return keptFired; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledFired);
}
