#pragma once

// What the tests' build of the app (tellurim-world-test) plays: the world cartridge, known as a supported
// game, as the cartridge of one region, and its second region build as that of another. The service it signs
// in to must be told the same (the service fake's
// --stand-in option).

#include "PrylServices/ServiceGameRegion.hpp"

namespace quorhost::worldtestbuild {

// The first region the lobby offers for a new character under the service fake.
inline constexpr prylservices::ServiceGameRegion region = prylservices::ServiceGameRegion::kantoRadical;
// The region whose cartridge the link battle test cartridge stands in for, so that it is a game link battles
// run on; the service fake hands it out with --battle-rom.
inline constexpr prylservices::ServiceGameRegion battleRegion = prylservices::ServiceGameRegion::johtoRedux;
// The region whose cartridge the world cartridge's second region build stands in for: the region ferry sails
// a character of `region` there and back.
inline constexpr prylservices::ServiceGameRegion ferryRegion
    = prylservices::ServiceGameRegion::hoennInclement;

} // namespace quorhost::worldtestbuild
