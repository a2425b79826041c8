#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace quorhost {

// The command line of the app: `tellurim [--quit-after-first-frame] [game.gba]`.
struct AppOptions {
    // A game file to put into the library and play at once.
    std::optional<QString> game;
    // Quit (through the save before leaving) once the first game frame is on screen; for start-up checks.
    bool quitAfterFirstFrame = false;
    std::optional<QString> error;

    static AppOptions parse(const QStringList& arguments);
};

} // namespace quorhost
