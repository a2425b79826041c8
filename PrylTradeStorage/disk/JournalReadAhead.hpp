#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace pryltradestorage::journalfiles {

// How many threads besides the caller's may prepare a replay's files: one fewer than the cores the
// process may run on, at most five.
std::size_t readAheadHelpers();

// Hands `consume(index, prepare(index))` every index below `count` in order, on the caller's thread, while
// up to `helpers` threads of its own, and the caller whenever it would otherwise wait, run `prepare` on the
// indexes ahead, at most `window` ahead of the one consumed. An exception of `prepare` is rethrown in its
// place. `prepare` may run on any thread and must touch nothing `consume` does. Before it returns or
// passes an exception on, the helpers are stopped and joined; a prepared result not yet consumed is
// dropped.
template <typename Prepare, typename Consume>
void prepareInOrder(
    std::size_t count, std::size_t helpers, std::size_t window, Prepare&& prepare, Consume&& consume)
{
    using Result = std::invoke_result_t<Prepare&, std::size_t>;
    if (helpers == 0 || count < 2) {
        for (std::size_t index = 0; index < count; ++index)
            consume(index, prepare(index));
        return;
    }
    struct Slot {
        std::optional<Result> value;
        std::exception_ptr error;
        bool ready = false;
    };
    std::vector<Slot> ring(std::clamp<std::size_t>(window, 1, count));
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the next index to prepare and to consume, and whether the helpers are to stop.
    std::size_t claimed = 0;
    std::size_t consumed = 0;
    bool stopping = false;

    const auto claimable = [&] { return claimed < count && claimed < consumed + ring.size(); };
    // Prepares the next claimable index, the lock released meanwhile.
    const auto prepareNext = [&](std::unique_lock<std::mutex>& lock) {
        const std::size_t index = claimed++;
        lock.unlock();
        Slot done;
        try {
            done.value.emplace(prepare(index));
        } catch (...) {
            done.error = std::current_exception();
        }
        done.ready = true;
        lock.lock();
        ring[index % ring.size()] = std::move(done);
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    struct Joined {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stopping;
        std::vector<std::thread>& threads;
        ~Joined()
        {
            {
                const std::scoped_lock lock(mutex);
                stopping = true;
            }
            changed.notify_all();
            for (std::thread& thread : threads)
                thread.join();
        }
    } joined { mutex, changed, stopping, threads };
    for (std::size_t helper = 0; helper < std::min(helpers, count - 1); ++helper) {
        try {
            threads.emplace_back([&] {
                std::unique_lock lock(mutex);
                for (;;) {
                    changed.wait(lock, [&] { return stopping || claimed == count || claimable(); });
                    if (stopping || claimed == count)
                        return;
                    prepareNext(lock);
                }
            });
        } catch (const std::system_error&) {
            break; // the caller's thread prepares what no helper does
        }
    }

    for (std::size_t index = 0; index < count; ++index) {
        Slot next;
        {
            std::unique_lock lock(mutex);
            Slot& slot = ring[index % ring.size()];
            while (!slot.ready) {
                if (claimable())
                    prepareNext(lock);
                else
                    changed.wait(lock);
            }
            next = std::exchange(slot, Slot());
            ++consumed;
        }
        changed.notify_all();
        if (next.error)
            std::rethrow_exception(next.error);
        consume(index, std::move(*next.value));
    }
}

} // namespace pryltradestorage::journalfiles
