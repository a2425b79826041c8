#pragma once

#include "QuorHost/lobby/LobbyGame.hpp"

#include <filesystem>
#include <optional>

namespace quorhost {

// Keeps the save this computer holds of the game of `character`, deleted on another device (the service
// holds none of it any more), as a file among the saves set aside in the character's folder; the lobby's
// words then tell it. None when the game holds no save. Call it once the game stopped: it reads the battery
// file. Blocks on the file system and throws what it failed with.
std::optional<std::filesystem::path> keepDeletedCharacterSave(const QuorProfileBinding& character);

} // namespace quorhost
