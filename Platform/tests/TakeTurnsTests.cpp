#include "Platform/TakeTurns.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Users that ask for a turn while one is under way each wait for the turns before them to end, so no two
// overlap, and each gets its turn once the one before it is dropped.
TEST(TakeTurns, EachWaitsUntilTheTurnUnderWayEnds)
{
    platform::TakeTurns turns;
    std::vector<std::string> events;
    const auto user = [&](std::string name, std::shared_ptr<QPromise<void>> release) -> QCoro::Task<> {
        const platform::TakeTurns::Turn turn = co_await turns.take();
        events.push_back(name + " starts");
        if (release) {
            QFuture<void> released = release->future();
            co_await released;
        }
        events.push_back(name + " ends");
    };
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    auto first = user("first", release);
    auto second = user("second", nullptr);
    auto third = user("third", nullptr);
    EXPECT_TRUE(turns.busy());
    EXPECT_EQ(events, std::vector<std::string> { "first starts" });

    release->finish();
    testsupport::runTask(std::move(first));
    testsupport::runTask(std::move(second));
    testsupport::runTask(std::move(third));
    ASSERT_EQ(events.size(), 6u);
    for (std::size_t event = 0; event < events.size(); event += 2)
        EXPECT_EQ(events[event].substr(events[event].find(' ')), " starts") << "turns overlapped";
    EXPECT_FALSE(turns.busy());
}

// A turn whose user failed ends all the same.
TEST(TakeTurns, AFailedUserEndsItsTurn)
{
    platform::TakeTurns turns;
    const auto failing = [&]() -> QCoro::Task<> {
        const platform::TakeTurns::Turn turn = co_await turns.take();
        throw std::runtime_error("refused");
    };
    EXPECT_THROW(testsupport::runTask(failing()), std::runtime_error);
    EXPECT_FALSE(turns.busy());
    const platform::TakeTurns::Turn next = testsupport::runTask(turns.take());
    EXPECT_TRUE(turns.busy());
}

} // namespace
