#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

QCoro::Task<int> valueAfterTimer(int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
    co_return value;
}

QCoro::Task<int> throwAfterTimer()
{
    co_await valueAfterTimer(0);
    throw std::logic_error("thrown after a suspension");
}

QCoro::Task<> finishesLate(bool& finished)
{
    co_await valueAfterTimer(0);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(200ms);
    co_await timer;
    finished = true;
}

TEST(RunTask, ReturnsTheValueOfASuspendingTask)
{
    EXPECT_EQ(testsupport::runTask(valueAfterTimer(42)), 42);
}

TEST(RunTask, RethrowsTheExceptionOfAThrowingTask)
{
    EXPECT_THROW(testsupport::runTask(throwAfterTimer()), std::logic_error);
}

TEST(RunTask, ReportsATaskThatOutlivesTheLimit)
{
    bool finished = false;
    EXPECT_THROW(testsupport::runTask(finishesLate(finished), 20ms), std::runtime_error);
    // The late task still runs to its end without touching the finished call.
    EXPECT_TRUE(testsupport::waitUntil([&] { return finished; }));
}

TEST(WaitUntil, ReportsAConditionSeenToHoldThoughItNoLongerHolds)
{
    // Holds at the first poll only: the looks before and after it see it gone, as when another
    // timer of the same pass undoes the moment.
    int looks = 0;
    EXPECT_TRUE(testsupport::waitUntil([&] { return ++looks == 2; }, 10s));
}

TEST(WaitUntil, ReportsAConditionThatNeverHeld)
{
    EXPECT_FALSE(testsupport::waitUntil([] { return false; }, 20ms));
}

} // namespace
