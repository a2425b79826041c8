#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

class QQuickWindow;

namespace quorhost {

// The frames of the window a player's screen is drawn in, numbered as the window takes them from the main
// thread: a frame numbered above what `taken` says now draws what the main thread holds now, and `shown`
// learns, on the main thread, of each frame that reached the screen. What the player was shown is known
// from that, not from what a binding asked to show. Main thread only; the window's render thread counts
// through a state of its own. The screen sets the window it is drawn in.
class ScreenFrames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player's meetings own the screen's frames.")
    Q_PROPERTY(QQuickWindow* window READ window WRITE watch)
    Q_MOC_INCLUDE(<QQuickWindow>)

public:
    // `shown`: the frame of that number reached the screen.
    explicit ScreenFrames(std::function<void(std::uint64_t frame)> shown);
    ~ScreenFrames() override;

    // The frames the window has taken so far; none until a window is watched.
    std::uint64_t taken() const;
    QQuickWindow* window() const;
    // Follows `window`'s frames from now on, no longer those of the window watched before; none follows none.
    void watch(QQuickWindow* window);

private:
    struct Counting;

    std::function<void(std::uint64_t)> m_shown;
    std::shared_ptr<Counting> m_counting;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_taking;
    QMetaObject::Connection m_swapping;
};

} // namespace quorhost
