#pragma once

#include <cstdint>

namespace veskcore::battle {

// The pair's state the lockstep streams look at.
bool battleIsOpen();
std::int32_t battleResult();
// The pair's part of closing: both cores and everything of the battle go.
void releaseBattle();

} // namespace veskcore::battle
