#include "Platform/SerialWorker.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Work handed over by calls made one after another, without waiting between them, runs in the order of
// the calls on one thread that is not the caller's, and each caller gets its own work's value back.
TEST(SerialWorker, RunsWorkInTheOrderHandedOverOnAThreadOfItsOwn)
{
    constexpr int jobs = 24;
    platform::SerialWorker worker;
    // Written only on the worker; read once every job is over.
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::vector<QCoro::Task<int>> answers;
    for (int job = 0; job < jobs; ++job)
        answers.push_back(worker.run([&ran, &threads, job] {
            ran.push_back(job);
            threads.push_back(std::this_thread::get_id());
            return job * 10;
        }));
    for (int job = 0; job < jobs; ++job)
        EXPECT_EQ(testsupport::runTask(std::move(answers[static_cast<std::size_t>(job)])), job * 10);

    std::vector<int> order(jobs);
    for (int job = 0; job < jobs; ++job)
        order[static_cast<std::size_t>(job)] = job;
    EXPECT_EQ(ran, order);
    ASSERT_EQ(threads.size(), static_cast<std::size_t>(jobs));
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), jobs)
        << "one thread runs them all";
}

TEST(SerialWorker, TheWorksExceptionReachesItsCallerAndLaterWorkStillRuns)
{
    platform::SerialWorker worker;
    QCoro::Task<void> failing = worker.run([] { throw std::runtime_error("disk full"); });
    QCoro::Task<std::string> later = worker.run([] { return std::string("written"); });
    try {
        testsupport::runTask(std::move(failing));
        ADD_FAILURE() << "the work's failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_EQ(testsupport::runTask(std::move(later)), "written");
}

// Work already handed over when the worker's owner lets it go is done before the thread is joined: a caller
// that asked for a durable write never finds it dropped.
TEST(SerialWorker, LettingTheWorkerGoFinishesWhatWasHandedOver)
{
    std::vector<int> ran;
    std::vector<QCoro::Task<void>> answers;
    {
        platform::SerialWorker worker;
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        answers.push_back(worker.run([&ran, opened] {
            opened.wait();
            ran.push_back(0);
        }));
        for (int job = 1; job < 5; ++job)
            answers.push_back(worker.run([&ran, job] { ran.push_back(job); }));
        gate.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4 }));
    for (QCoro::Task<void>& answer : answers)
        EXPECT_NO_THROW(testsupport::runTask(std::move(answer)));
}

} // namespace

// A job may hold the worker's last owner: the worker released there lets its thread finish the jobs
// handed over after that one, and nothing waits on itself.
TEST(SerialWorker, AWorkerReleasedByItsOwnJobFinishesTheQueue)
{
    auto worker = std::make_shared<platform::SerialWorker>();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto finished = std::make_shared<std::promise<std::vector<int>>>();
    auto ran = std::make_shared<std::vector<int>>();
    worker->post([owner = worker, opened, ran]() mutable {
        opened.wait();
        ran->push_back(0);
        owner.reset();
    });
    auto done = finished->get_future();
    worker->post([ran, finished] {
        ran->push_back(1);
        finished->set_value(*ran);
    });
    worker.reset();
    gate.set_value();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), (std::vector<int> { 0, 1 }));
}
