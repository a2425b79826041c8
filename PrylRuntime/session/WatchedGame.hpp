#pragma once

#include "PrylRuntime/session/EmulatorSession.hpp"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>

namespace prylruntime {

// A game run in the background stopped responding, and the work over it was given up.
class UnresponsiveGameError : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The game stopped responding while it ran in the background, so this step was stopped. Your "
               "saved progress is kept. Check the region’s game file in Manage Game Files, then try again.";
    }
};

// How often a session that no per-frame work looks at is watched.
inline constexpr std::chrono::milliseconds backgroundWatchInterval { 250 };

// Runs `work` over `session`, a game nobody's per-frame work looks at, under the watch the player's game
// has (EmulatorSession::abandonIfUnresponsive), checked on the calling thread's event loop while `work`
// runs. A game that stops responding is abandoned, which answers the request `work` waits for at once;
// `work`'s failure then becomes UnresponsiveGameError.
template <typename Result>
QCoro::Task<Result> watchedGame(std::shared_ptr<EmulatorSession> session, QCoro::Task<Result> work)
{
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [session] { session->abandonIfUnresponsive(); });
    watch.start(backgroundWatchInterval);
    try {
        co_return co_await std::move(work);
    } catch (...) {
        if (session->abandonIfUnresponsive())
            throw UnresponsiveGameError();
        throw;
    }
}

} // namespace prylruntime
