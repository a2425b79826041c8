#pragma once

#include "QuorHost/app/LobbyEnvironment.hpp"

#include <functional>

namespace quorhost {

// The app: its command line, then the lobby or the game it names in the app's window, until it quits.
// `prepare`, when given, runs once the app's folders and service are known and before anything reads them.
// Returns the process's exit status.
int runApp(int argc, char** argv, const std::function<void(const AppLobbySetup&)>& prepare);

} // namespace quorhost
