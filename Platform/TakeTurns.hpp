#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace platform {

// Lets coroutines of one thread take turns at something that carries one use at a time, such as a service
// client with one request in flight: each waits until the turns taken before it have ended. A turn lasts
// until the last copy of the handle take() returned is dropped. One thread only.
class TakeTurns {
public:
    using Turn = std::shared_ptr<void>;

    QCoro::Task<Turn> take()
    {
        const std::shared_ptr<State> state = m_state;
        while (state->underWay) {
            QFuture<void> ended = state->underWay->future();
            co_await ended;
        }
        auto underWay = std::make_shared<QPromise<void>>();
        underWay->start();
        state->underWay = underWay;
        co_return Turn(nullptr, [state, underWay](void*) {
            state->underWay.reset();
            underWay->finish();
        });
    }

    bool busy() const { return m_state->underWay != nullptr; }

private:
    struct State {
        std::shared_ptr<QPromise<void>> underWay;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace platform
