#pragma once

#include "PrylSaveCoordinator/SetAsideSaves.hpp"

#include <string>

namespace quorhost {

// What the player reads over the game of a save of this computer that was set aside rather than sent: what
// the save was (one that a save of another device overtook before it reached the service, another trainer's,
// or an older one of this character), that the game goes on from the service's save, and the file that keeps
// it.
std::string setAsideSaveWord(const prylsavecoordinator::SetAsideSave& save);

} // namespace quorhost
