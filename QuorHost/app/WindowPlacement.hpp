#pragma once

#include <QRect>
#include <QSettings>

class QWindow;

namespace quorhost {

// The window's size and position across restarts, under one settings key. Main thread.
namespace windowplacement {

inline constexpr const char* key = "Window/geometry";

// Puts the window where it was last closed, when that place is still on a screen (in part at least) and
// no smaller than the window's minimum; otherwise leaves it as it is.
void restore(QWindow& window, const QSettings& settings);
// Remembers where the window is now; a minimised or full-screen window keeps its last normal place.
void remember(const QWindow& window, QSettings& settings);

} // namespace windowplacement
} // namespace quorhost
