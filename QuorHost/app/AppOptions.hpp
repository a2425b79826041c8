#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace quorhost {

// The command line of the app: `tellurim [--service-profile profile.json] [--quit-after-first-frame game.gba]
// [game.gba]`. Without a game it opens on the lobby; with one it plays that game without a character.
struct AppOptions {
    // A game file to put into the library and play at once.
    std::optional<QString> game;
    // Quit (through the save before leaving) once the first game frame is on screen; for start-up checks.
    bool quitAfterFirstFrame = false;
    // A JSON service profile naming the service the lobby signs in to, in place of the built-in one.
    std::optional<QString> serviceProfile;
    std::optional<QString> error;

    static AppOptions parse(const QStringList& arguments);
};

} // namespace quorhost
