#pragma once

#include "QuorHost/companions/Companions.hpp"

namespace quorhost {

// Companions that do nothing and report themselves unavailable; `audio`, `readAloud` and `saveHub` are left
// empty for the caller.
PlayerCompanions unavailableCompanions();

} // namespace quorhost
