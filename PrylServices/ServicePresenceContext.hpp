#pragma once

#include "PrylServices/PresenceContext.hpp"

#include <cstdint>
#include <string>

namespace prylservices {

// The presence identity of one running game. A presence reconnect changes `connectionGeneration`, so a
// context taken before it no longer equals the current one.
struct ServicePresenceContext {
    std::string romID;
    std::uint64_t emulationGeneration = 0;
    std::uint64_t connectionGeneration = 0;
    PresenceContext session;
    bool operator==(const ServicePresenceContext&) const = default;
};

} // namespace prylservices
