#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <variant>

namespace prylsavecoordinator {

// Awaits the one outcome a client's completion delivers and throws it when it is the client's error.
// `start` is given the completion; the client may call it before `start` returns. Main thread only.
template <typename Reply, typename Error, typename Start> QCoro::Task<Reply> awaitOutcome(Start start)
{
    using Outcome = std::variant<Reply, Error>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    start([promise](Outcome outcome) {
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    Outcome outcome = co_await future;
    if (auto* error = std::get_if<Error>(&outcome))
        throw *error;
    co_return std::get<Reply>(std::move(outcome));
}

} // namespace prylsavecoordinator
