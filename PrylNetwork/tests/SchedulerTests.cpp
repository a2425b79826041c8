#include "PrylNetwork/SpeechScheduler.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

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
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return runs > 0; }, std::chrono::seconds(2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(ImmediateDelays, SystemSpeechSchedulerTest,
    ::testing::Values(0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), 0.01));

TEST(SystemSpeechScheduler, CancelledTimerWhoseDelayPassedNeverRuns)
{
    SystemSpeechScheduler scheduler;
    int runs = 0;
    auto token = scheduler.schedule(0, [&] { ++runs; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    token.cancel();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

TEST(SystemSpeechScheduler, ReleasedTokenStillFiresAndLateCancelDoesNothing)
{
    SystemSpeechScheduler scheduler;
    int released = 0;
    int kept = 0;
    scheduler.schedule(0.005, [&] { ++released; });
    auto token = scheduler.schedule(0.005, [&] { ++kept; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return released == 1 && kept == 1; }, std::chrono::seconds(2)));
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired > 0; }, std::chrono::seconds(2)));
    EXPECT_GE(fired - began, 0.049);
}
