#pragma once

#include "PrylServices/ServicePresenceController.hpp"

#include <set>
#include <string>

namespace prylpresence {

// The presence controller's session factory for the running app: TLS presence sessions over the
// WebSocket transport, timed by the process's uptime clock. A display name the session refuses makes the
// factory throw PresenceError(invalidConfiguration).
prylservices::ServicePresenceController::MakeSession tlsPresenceSessionFactory(
    std::string displayName, std::set<std::string> supportedROMs);

} // namespace prylpresence
