#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace quorhost {
class PlayerModel;
}

namespace quorhost::testing {

// The app's main window over `player`, made by `engine` at its own size, which fetches nothing; every
// warning of the engine fails the test. Null when it could not be made.
QQuickWindow* showPlayerWindow(QQmlApplicationEngine& engine, PlayerModel& player);

} // namespace quorhost::testing
