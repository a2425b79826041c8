/*
 * Ties each ferry region to its text name and to the SHA-1 expected of its cartridge. Parsing
 * compares against the names that the printing switch returns, so both directions share one
 * spelling.
 */
#include "PrylFerry/FerryRegion.hpp"

#include "PrylCore/RegionCartridgeStandIn.hpp"

namespace prylferry {

std::optional<FerryRegion> ferryRegion(std::string_view text)
{
    for (const FerryRegion region : allFerryRegions)
        if (rawValue(region) == text)
            return region;
    return std::nullopt;
}

std::string_view rawValue(FerryRegion region)
{
    switch (region) {
    case FerryRegion::kanto:
        return "kanto";
    case FerryRegion::johto:
        return "johto";
    case FerryRegion::hoenn:
        return "hoenn";
    }
    return {};
}

std::string rom(FerryRegion region)
{
    if (auto standIn = prylcore::regionCartridgeStandIn(rawValue(region)))
        return *standIn;
    switch (region) {
    case FerryRegion::kanto: // FireRed, USA 1.0
        return "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
    case FerryRegion::johto: // Liquid Crystal, built from FireRed
        return "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    case FerryRegion::hoenn: // Emerald, USA
        return "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace prylferry
