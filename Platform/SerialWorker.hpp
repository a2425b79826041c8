#pragma once

#include "Platform/OffThread.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A thread of its own that runs the work handed to it one job at a time, in the order it was handed over:
// a serial executor for blocking work that must not overlap, such as the calls of one journal. Destroying
// the worker runs every job already handed over, then joins the thread.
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

private:
    void post(std::function<void()> job);
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    std::deque<std::function<void()>> m_jobs;
    bool m_ending = false;
    // Last: starts once everything it reads exists.
    std::thread m_thread;
};

} // namespace platform
