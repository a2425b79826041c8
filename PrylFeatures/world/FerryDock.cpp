/*
 * Spells ferry regions and services as fixed texts and reads those texts back. Reading back
 * compares the text with what rawValue gives for each value, so both directions share one
 * spelling. A destination request builds its lists on top of this: it leaves out the dock's own
 * region and spells the rest for the dock's service.
 */
#include "PrylFeatures/world/FerryDock.hpp"

namespace prylfeatures {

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
    // Reached only by a value outside the three enumerators, which yields an empty view.
    return {};
}

std::optional<FerryRegion> ferryRegion(std::string_view text)
{
    for (const auto region : allFerryRegions)
        if (rawValue(region) == text)
            return region;
    return std::nullopt;
}

std::string_view rawValue(FerryService service)
{
    return service == FerryService::retail ? "retail" : "region";
}

std::optional<FerryService> ferryService(std::string_view text)
{
    for (const auto service : { FerryService::retail, FerryService::region })
        if (rawValue(service) == text)
            return service;
    return std::nullopt;
}

std::string_view wire(FerryRegion region, FerryService service)
{
    if (service == FerryService::retail)
        return rawValue(region);
    switch (region) {
    case FerryRegion::kanto:
        return "kanto-radical";
    case FerryRegion::johto:
        return "johto-redux";
    case FerryRegion::hoenn:
        return "hoenn-inclement";
    }
    return {};
}

std::vector<FerryRegion> FerryDestinationRequest::destinations() const
{
    std::vector<FerryRegion> regions;
    // The order is that of allFerryRegions: a dock in johto gives kanto, then hoenn.
    for (const auto region : allFerryRegions)
        if (region != dock.region)
            regions.push_back(region);
    return regions;
}

std::vector<std::string> FerryDestinationRequest::destinationWires() const
{
    std::vector<std::string> wires;
    // A johto dock of the region service gives "kanto-radical" and "hoenn-inclement".
    for (const auto region : destinations())
        wires.emplace_back(wire(region, dock.service));
    return wires;
}

std::string FerryDestinationRequest::sourceWire() const
{
    return std::string(wire(dock.region, dock.service));
}

} // namespace prylfeatures
