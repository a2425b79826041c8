/*
 * Saves a window's normal geometry in the settings and puts it back at the next start, if it still
 * suits the window and the screens.
 */
#include "QuorHost/app/WindowPlacement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace quorhost::windowplacement {

void restore(QWindow& window, const QSettings& settings)
{
    const QRect kept = settings.value(key).toRect();
    if (!kept.isValid() || kept.width() < window.minimumWidth() || kept.height() < window.minimumHeight())
        return;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(kept)) {
            window.setGeometry(kept);
            return;
        }
    }
    // The kept place touches no screen now, as after unplugging a monitor, so only the size is
    // taken over.
    window.resize(kept.size());
}

void remember(const QWindow& window, QSettings& settings)
{
    if (window.windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    settings.setValue(key, window.geometry());
    settings.sync();
}

} // namespace quorhost::windowplacement
