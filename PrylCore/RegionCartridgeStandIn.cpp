/*
 * Forwards both functions to one registry created on first use, where registering a region again
 * replaces its earlier hash and a lookup returns a copy.
 */
#include "PrylCore/RegionCartridgeStandIn.hpp"

#include "PrylCore/StandInRegistry.hpp"

namespace prylcore {

namespace {

StandInRegistry<std::string>& standIns()
{
    static StandInRegistry<std::string> registered;
    return registered;
}

} // namespace

void standInRegionCartridge(std::string_view region, std::string romSHA1)
{
    standIns().put(std::string(region), std::move(romSHA1));
}

std::optional<std::string> regionCartridgeStandIn(std::string_view region)
{
    return standIns().find(region);
}

} // namespace prylcore
