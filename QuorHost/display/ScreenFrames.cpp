#include "QuorHost/display/ScreenFrames.hpp"

#include <QQuickWindow>

#include <atomic>
#include <mutex>

namespace quorhost {

// Shared with the window's render thread, which may still be in a frame as the watch ends: the count lives
// as long as either side needs it, and the main thread is told of frames only while it still listens.
struct ScreenFrames::Counting {
    // Raised as the window takes a frame: the render thread takes it while the main thread waits.
    std::atomic<std::uint64_t> taken { 0 };
    std::mutex lock;
    QObject* listener = nullptr;
};

ScreenFrames::ScreenFrames(std::function<void(std::uint64_t frame)> shown)
    : m_shown(std::move(shown))
    , m_counting(std::make_shared<Counting>())
{
    m_counting->listener = this;
}

ScreenFrames::~ScreenFrames()
{
    watch(nullptr);
    const std::lock_guard lock(m_counting->lock);
    m_counting->listener = nullptr;
}

std::uint64_t ScreenFrames::taken() const
{
    return m_counting->taken.load(std::memory_order_acquire);
}

QQuickWindow* ScreenFrames::window() const
{
    return m_window;
}

void ScreenFrames::watch(QQuickWindow* window)
{
    if (window == m_window)
        return;
    QObject::disconnect(m_taking);
    QObject::disconnect(m_swapping);
    m_window = window;
    if (!window)
        return;
    // Both come from the thread that renders: the synchronisation, while the main thread waits on it, and
    // the swap of the frame it took, before the next is taken.
    m_taking = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [counting = m_counting] { counting->taken.fetch_add(1, std::memory_order_acq_rel); },
        Qt::DirectConnection);
    m_swapping = QObject::connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, counting = m_counting] {
            const std::uint64_t frame = counting->taken.load(std::memory_order_acquire);
            const std::lock_guard lock(counting->lock);
            if (counting->listener)
                QMetaObject::invokeMethod(
                    counting->listener, [this, frame] { m_shown(frame); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace quorhost
