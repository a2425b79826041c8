#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

// The display clock while no window frames are presented (a hidden window gets no frame callbacks): a 16 ms
// timer on the thread that owns it. Created paused.
class FallbackTick : public QObject {
public:
    static constexpr int intervalMilliseconds = 16;

    explicit FallbackTick(std::function<void()> tick, QObject* parent = nullptr);

    bool isPaused() const { return !m_timer.isActive(); }
    void setPaused(bool paused);

private:
    QTimer m_timer;
};

} // namespace platform
