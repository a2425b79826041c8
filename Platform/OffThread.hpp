#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

// Hands `work` as one job to `start`, which runs it on another thread, and resumes the awaiting coroutine
// on its own thread with the work's value, or rethrows the work's exception there. `start` is called
// before the first suspension, so jobs handed over by successive calls reach it in the order of the calls.
template <typename Start, typename Work>
auto handOff(Start start, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Value = std::invoke_result_t<Work>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>> value {};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    start(std::function<void()>([work = std::move(work), outcome, promise]() mutable {
        try {
            if constexpr (std::is_void_v<Value>)
                work();
            else
                outcome->value.emplace(work());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->finish();
    }));
    co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Value>)
        co_return std::move(*outcome->value);
}

// Runs blocking file work on Qt's thread pool and resumes the awaiting coroutine on its own thread with the
// work's value, or rethrows the work's exception there.
template <typename Work> auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    return handOff([](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); },
        std::move(work));
}

} // namespace platform
