#pragma once

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorhost {

// One coroutine's wait: resumed once, from the event loop when its timer fires, or at once by wake().
class OwnedWait {
public:
    OwnedWait();
    OwnedWait(const OwnedWait&) = delete;
    OwnedWait& operator=(const OwnedWait&) = delete;

    // Resumes the waiting coroutine now; a wait not yet awaited is then awaited without a suspension.
    void wake();
    // The wait's end has come: from the event loop once a coroutine waits, or without a suspension before.
    void due();
    void startTimer(std::chrono::milliseconds after) { m_timer.start(after); }

    bool woken() const { return m_woken; }
    void suspend(std::coroutine_handle<> waiting) { m_waiting = waiting; }

private:
    QTimer m_timer;
    std::coroutine_handle<> m_waiting;
    bool m_woken = false;
};

// The waits of one object's coroutines, so that none outlives the object suspended: once the app has quit,
// no event loop runs that would resume a rest or a reply, and a frame left suspended keeps all it holds. A
// wait goes on from the event loop, or at once when the owner calls endAll() as it goes; the woken coroutine
// then finds its owner gone and ends. Main thread only.
class OwnedWaits {
public:
    // A wait as co_await takes it.
    class Wait {
    public:
        explicit Wait(std::shared_ptr<OwnedWait> wait)
            : m_wait(std::move(wait))
        {
        }
        bool await_ready() const noexcept { return m_wait->woken(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { m_wait->suspend(waiting); }
        void await_resume() const noexcept { }

    protected:
        std::shared_ptr<OwnedWait> m_wait;
    };

    // The wait for a callback's value: what the callback was given, or nothing when endAll() came first.
    template <typename T> class Completion : public Wait {
    public:
        explicit Completion(std::shared_ptr<OwnedWait> wait)
            : Wait(std::move(wait))
        {
        }
        // What completes the wait; called at most once.
        std::function<void(T)> callback() const
        {
            return [wait = m_wait, value = m_value](T given) {
                *value = std::move(given);
                wait->due();
            };
        }
        std::optional<T> await_resume() { return std::move(*m_value); }

    private:
        std::shared_ptr<std::optional<T>> m_value = std::make_shared<std::optional<T>>();
    };

    OwnedWaits() = default;
    OwnedWaits(const OwnedWaits&) = delete;
    OwnedWaits& operator=(const OwnedWaits&) = delete;

    // A rest of `duration`.
    Wait rest(std::chrono::milliseconds duration);
    // A wait for its callback. Called before the wait is awaited, it ends the wait without a suspension, as
    // a finished future does; called later, the coroutine goes on from the event loop, not inside the caller.
    template <typename T> Completion<T> completion() { return Completion<T>(add()); }
    // Resumes every coroutine that waits now, at once; the waits they begin then go on.
    void endAll();

private:
    std::shared_ptr<OwnedWait> add();

    std::vector<std::weak_ptr<OwnedWait>> m_waits;
};

} // namespace quorhost
