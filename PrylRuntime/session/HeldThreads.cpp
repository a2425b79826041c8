#include "PrylRuntime/session/HeldThreads.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace prylruntime::heldthreads {

namespace {

struct Held {
    std::mutex lock;
    std::vector<std::thread> threads;
};

// Never destroyed: destroying a joinable thread ends the process.
Held& held()
{
    static auto* threads = new Held;
    return *threads;
}

} // namespace

void keep(std::thread thread)
{
    // Lowering a thread's own scheduling needs no privilege; where it is refused the thread only runs on
    // at its old priority.
    const sched_param idle {};
    pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &idle);
    auto& state = held();
    std::lock_guard guard(state.lock);
    state.threads.push_back(std::move(thread));
}

int endProcess(int status)
{
    auto& state = held();
    {
        std::lock_guard guard(state.lock);
        if (state.threads.empty())
            return status;
    }
    std::fflush(nullptr);
    _exit(status);
}

} // namespace prylruntime::heldthreads
