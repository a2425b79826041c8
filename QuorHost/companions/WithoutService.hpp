#pragma once

#include "QuorHost/companions/Companions.hpp"

#include <memory>

namespace quorhost {

// A game played without a joined character meets no one and travels nowhere: these say so through
// isAvailable() and do nothing else.
std::unique_ptr<MeetingCompanion> meetingWithoutService();
std::unique_ptr<FerryCompanion> ferryWithoutService();

} // namespace quorhost
