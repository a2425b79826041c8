#pragma once

#include <QCoro/QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorhost {

// The watch of an armed operator control, on the main thread: its step runs one second after the watch
// starts and again one second after each step that asks to go on. A cancelled watch runs no further step; a
// step still waiting on something reads the cancellation through cancelled() when it resumes.
class AdminWatch {
public:
    // Answers whether to go on. Runs on the main thread, given the watch it runs for.
    using Step = std::function<QCoro::Task<bool>(std::shared_ptr<const AdminWatch>)>;

    static std::shared_ptr<AdminWatch> start(Step step);
    explicit AdminWatch(Step step);
    AdminWatch(const AdminWatch&) = delete;
    AdminWatch& operator=(const AdminWatch&) = delete;
    ~AdminWatch();

    void cancel();
    bool cancelled() const { return m_cancelled; }

private:
    static QCoro::Task<> runStep(std::shared_ptr<AdminWatch> watch);

    Step m_step;
    // A step may drop the last hold on its watch while the timer's signal is still being delivered: the
    // timer goes with the next turn of the event loop.
    QTimer* m_timer = new QTimer;
    bool m_cancelled = false;
};

} // namespace quorhost
