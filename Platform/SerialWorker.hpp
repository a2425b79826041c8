#pragma once

#include "Platform/OffThread.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A thread of its own that runs the work handed to it one job at a time, in the order it was handed over:
// a serial executor for blocking work that must not overlap, such as the calls of one journal. Destroying
// the worker runs every job already handed over, then joins the thread; destroyed by one of its own jobs
// (the job held the worker's last owner), it lets the thread finish the queue by itself, so jobs that may
// outlive their owner reach it only through weak references.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Runs `work` on the worker after every job handed over before it; the awaiting coroutine resumes on
    // its own thread with the work's value, or the work's exception is rethrown there. Any thread but the
    // worker's own.
    template <typename Work> auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
    {
        return handOff([this](std::function<void()> job) { post(std::move(job)); }, std::move(work));
    }

    // Runs `job` on the worker after every job handed over before it, without waiting. Any thread.
    void post(std::function<void()> job);

private:
    // Shared with the thread, which outlives the worker when a job destroys it.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        // Guarded by mutex.
        std::deque<std::function<void()>> jobs;
        bool ending = false;
    };
    static void serve(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    // Last: starts once the queue exists.
    std::thread m_thread;
};

} // namespace platform
