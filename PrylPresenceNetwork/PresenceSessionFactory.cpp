/*
 * Packs the name, the supported ROMs and a clock into a closure that builds a new session at each
 * call.
 */
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"

#include "PrylPresenceNetwork/TLSPresenceSession.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"

namespace prylpresence {

prylservices::ServicePresenceController::MakeSession tlsPresenceSessionFactory(
    std::string displayName, std::set<std::string> supportedROMs)
{
    // Made once and shared by all sessions of this factory, whereas the inner lambda makes a new
    // socket at each call.
    auto clock = std::make_shared<SystemPresenceClock>();
    return [displayName = std::move(displayName), supportedROMs = std::move(supportedROMs), clock] {
        return std::make_shared<TLSPresenceSession>(
            displayName, supportedROMs, clock, [] { return std::make_shared<URLSessionPresenceSocket>(); });
    };
}

} // namespace prylpresence
