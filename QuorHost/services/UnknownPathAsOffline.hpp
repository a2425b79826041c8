#pragma once

#include "Platform/NetworkPathMonitor.hpp"

#include <memory>

namespace quorhost {

// The network path of a game played without a character: a path the system cannot tell is reported as
// absent, so that the game starts offline with its saves on this computer instead of waiting for a report
// that may never come (some desktops' network backends report an unknown path for good). Every other
// report passes on unchanged, so the game goes online once the path is known.
std::unique_ptr<platform::NetworkPathMonitor> unknownPathAsOffline(
    std::unique_ptr<platform::NetworkPathMonitor> monitor);

} // namespace quorhost
