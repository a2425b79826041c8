#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"

#include "PrylCore/StandInRegistry.hpp"

namespace prylfeatures {

namespace {

prylcore::StandInRegistry<NuzlockeSpeciesTables>& standIns()
{
    // Created on first use, so registering also works while other static objects are still being
    // initialised.
    static prylcore::StandInRegistry<NuzlockeSpeciesTables> registered;
    return registered;
}

} // namespace

void standInNuzlockeCartridge(std::string romSHA1, NuzlockeSpeciesTables tables)
{
    standIns().put(std::move(romSHA1), tables);
}

void withdrawNuzlockeCartridgeStandIn(std::string_view romSHA1)
{
    standIns().withdraw(romSHA1);
}

std::optional<NuzlockeSpeciesTables> nuzlockeCartridgeStandIn(std::string_view romSHA1)
{
    return standIns().find(romSHA1);
}

std::set<std::string, std::less<>> nuzlockeCartridgeStandIns()
{
    return standIns().keys();
}

} // namespace prylfeatures
