#pragma once

#include "PrylServices/QuorServices.hpp"

#include <string>

namespace quorhost {

// The save hub's status as the game screen shows it. A retired hub asks the player to reconnect, which the
// app does by itself while its service hub checks the account or is online: the line then says what the
// game waits for until the next synchronization tells its own outcome.
std::string shownSaveStatus(const std::string& published, prylservices::QuorServices::SavePolicy policy);

} // namespace quorhost
