#pragma once

#include <filesystem>
#include <string>

namespace quorhost {

// What the player reads over the game of a save of this computer that a save of another device overtook
// before it reached the service: the game goes on from the service's save, and that save was kept as the
// file `save`.
std::string setAsideSaveWord(const std::filesystem::path& save);

} // namespace quorhost
