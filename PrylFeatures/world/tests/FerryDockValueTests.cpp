/*
 * Pins the ferry's plain values: region and service names, the wire names built from the two
 * together, the destinations offered from a harbour, and the number of stable frames needed before
 * presenting. Parsing and spelling are deliberately uneven, since a region is read only from its
 * plain name while its wire name also depends on the service. The destination tests then apply the
 * same spelling to whole requests.
 */
#include "PrylFeatures/world/FerryDock.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::FerryDestinationRequest;
using prylfeatures::FerryRegion;
using prylfeatures::FerryService;

TEST(FerryRegion, ReadsOnlyItsOwnNamesAndSpellsEachFerrysWires)
{
    using enum FerryRegion;
    // The plain name and the retail wire are the same text; they have separate fields because they
    // are checked through different functions.
    struct Case {
        FerryRegion region;
        const char* raw;
        const char* retailWire;
        const char* regionWire;
    };
    for (const auto& c :
        { Case { kanto, "kanto", "kanto", "kanto-radical" }, Case { johto, "johto", "johto", "johto-redux" },
            Case { hoenn, "hoenn", "hoenn", "hoenn-inclement" } }) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(prylfeatures::rawValue(c.region), c.raw);
        EXPECT_EQ(prylfeatures::ferryRegion(c.raw), c.region);
        EXPECT_EQ(prylfeatures::wire(c.region, FerryService::retail), c.retailWire);
        EXPECT_EQ(prylfeatures::wire(c.region, FerryService::region), c.regionWire);
        // The hacks' wire names are written, never read back as a region.
        EXPECT_EQ(prylfeatures::ferryRegion(c.regionWire), std::nullopt);
    }
    // Matching is exact: no case folding, no trimming of the trailing space, and no region for
    // empty or unknown text.
    for (const auto* text : { "Kanto", "", "sinnoh", "kanto " })
        EXPECT_EQ(prylfeatures::ferryRegion(text), std::nullopt) << text;
}

TEST(FerryService, ReadsExactlyItsTwoNames)
{
    // Each name must read back as the service that wrote it. The literal spellings are pinned
    // separately, since a round trip alone would still pass if both directions changed together.
    for (const auto service : { FerryService::retail, FerryService::region })
        EXPECT_EQ(prylfeatures::ferryService(prylfeatures::rawValue(service)), service);
    EXPECT_EQ(prylfeatures::rawValue(FerryService::retail), "retail");
    EXPECT_EQ(prylfeatures::rawValue(FerryService::region), "region");
    for (const auto* text : { "Retail", "regional", "" })
        EXPECT_EQ(prylfeatures::ferryService(text), std::nullopt) << text;
}

TEST(FerryDestinationRequest, OffersTheOtherRegionsInOrderUnderTheHarboursFerry)
{
    using enum FerryRegion;
    struct Case {
        FerryRegion region;
        FerryService service;
        std::vector<FerryRegion> destinations;
        std::string source;
        std::vector<std::string> wires;
    };
    // Destinations keep the order kanto, johto, hoenn with the harbour's own region left out, so
    // johto offers kanto then hoenn. The service changes only the spelling, and it does so for
    // source and destinations alike.
    const Case cases[] = {
        { kanto, FerryService::retail, { johto, hoenn }, "kanto", { "johto", "hoenn" } },
        { johto, FerryService::retail, { kanto, hoenn }, "johto", { "kanto", "hoenn" } },
        { hoenn, FerryService::retail, { kanto, johto }, "hoenn", { "kanto", "johto" } },
        { kanto, FerryService::region, { johto, hoenn }, "kanto-radical",
            { "johto-redux", "hoenn-inclement" } },
        { johto, FerryService::region, { kanto, hoenn }, "johto-redux",
            { "kanto-radical", "hoenn-inclement" } },
        { hoenn, FerryService::region, { kanto, johto }, "hoenn-inclement",
            { "kanto-radical", "johto-redux" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        FerryDestinationRequest request;
        // Region and service are enough to work out the destinations and wires; the request needs
        // no ticket for this.
        request.dock.region = c.region;
        request.dock.service = c.service;
        EXPECT_EQ(request.destinations(), c.destinations);
        EXPECT_EQ(request.sourceWire(), c.source);
        EXPECT_EQ(request.destinationWires(), c.wires);
    }
}

TEST(FerryDockObservation, IsReadyOnlyOnceStableForTwoFrames)
{
    prylfeatures::FerryDockObservation observation;
    // One below the threshold, then exactly on it.
    observation.stableFrames = 1;
    EXPECT_FALSE(observation.readyToPresent());
    observation.stableFrames = 2;
    EXPECT_TRUE(observation.readyToPresent());
}

} // namespace
