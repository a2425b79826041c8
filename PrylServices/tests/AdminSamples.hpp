#pragma once

#include "PrylServices/admin/ServiceAdminAction.hpp"

#include <string>

// Operator requests that pass every bound, for the request, reply and client tests to vary.
namespace prylservices::adminsamples {

inline const std::string actor = "op-7";
inline const std::string operation = "0123456789abcdef0123456789abcdef";
inline const std::string giftID = "fedcba9876543210fedcba9876543210";
inline const std::string kantoROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
// SHA-256 of "tellurim-catch-v01\n1", the next catch's digest on the game side and at the service.
inline const std::string nextCatchDigest = "396e7ccac6f322d6cf76d38a1f84844d815c14fd77e8556e1d15c1b566a73d45";
// SHA-256 of "tellurim-wv1\n0\n0\n1\n7": the natural shiny encounter with entropy 7.
inline const std::string naturalShinyDigest
    = "a473de30e3605c01e7d9eaf1ad8c3eb8c890d5d0b96260c57ff10c3d0e06ce3f";
inline const std::string anyDigest(64, 'c');

inline ServiceAdminNativeRequest spawnItem()
{
    return ServiceAdminNativeRequest { operation, ServiceAdminNativeRequest::Purpose::spawnItem, kantoROM, 42,
        anyDigest, {}, {}, {}, {}, {}, {} };
}

inline ServiceAdminNativeRequest cheatCodes(std::string format = "raw", std::int64_t count = 3)
{
    auto request = spawnItem();
    request.purpose = ServiceAdminNativeRequest::Purpose::cheatCodes;
    request.format = std::move(format);
    request.codeCount = count;
    return request;
}

inline ServiceAdminNativeRequest naturalShiny()
{
    return ServiceAdminNativeRequest { operation, ServiceAdminNativeRequest::Purpose::nextWildEncounter,
        kantoROM, 42, naturalShinyDigest, {}, {}, 0, 0, true, 7u };
}

inline ServiceAdminAction action(ServiceAdminAction::Kind kind)
{
    return ServiceAdminAction { actor, std::move(kind) };
}

} // namespace prylservices::adminsamples
