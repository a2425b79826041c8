#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace testsupport {

// Runs a task to completion on the calling thread's event loop and returns its value, rethrowing its
// exception. QCoro::waitFor hangs on a task that throws, so the exception is caught inside a coroutine
// of our own and rethrown once the loop has returned. The default limit is far beyond what any task needs on
// a quiet machine: it only ends a task that hangs, also in the sanitizer build with every core busy.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    // The outcome lives on the heap and the coroutine holds it, so a task that outlives the limit
    // never writes into this function's finished frame.
    struct Outcome {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool finished = false;
        QEventLoop* loop = nullptr;
    };
    auto outcome = std::make_shared<Outcome>();

    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<Outcome> shared) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                shared->value.emplace(true);
            } else {
                shared->value.emplace(co_await std::move(inner));
            }
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->finished = true;
        if (shared->loop)
            shared->loop->quit();
    };
    auto running = wrapper(std::move(task), outcome);
    if (!outcome->finished) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->finished)
        throw std::runtime_error("The task did not finish within the test's time limit.");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Spins the event loop until the condition holds or the time limit passes; returns whether it was seen
// to hold. Timers due in the same pass as the poll run before the loop returns and may undo the moment,
// so the condition seen is what counts, not a second look. The default limit, like runTask's, only ends a
// wait for what never comes.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    QEventLoop loop;
    QTimer poll;
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!held && condition()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (condition())
        return true;
    poll.start(1);
    loop.exec();
    return held || condition();
}

} // namespace testsupport
