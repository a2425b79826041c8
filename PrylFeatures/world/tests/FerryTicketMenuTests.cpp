/*
 * Checks how a picked wire name becomes a route and when the ticket menu exists at all. A pick is
 * judged against the request's own destinations and ferry, so the same text can be valid at one
 * harbour and refused at another. The menu tests cover the ticket it needs, the order of its
 * actions, and the exact names by which those actions are read.
 */
#include "PrylFeatures/world/FerryTicketMenu.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::FerryDestinationRequest;
using prylfeatures::FerryRegion;
using prylfeatures::FerryService;
using prylfeatures::FerryTicketMenu;
using prylfeatures::FerryTicketRoute;
using Retail = FerryTicketRoute::RetailFerry;
using Region = FerryTicketRoute::RegionFerry;

// Leaves the ticket unset. Routing works without it, but a menu does not open until a test adds
// one.
FerryDestinationRequest requestAt(FerryRegion region, FerryService service)
{
    FerryDestinationRequest request;
    request.dock.region = region;
    request.dock.service = service;
    return request;
}

TEST(FerryTicketRoute, RoutesOnlyTheOfferedWiresOfTheHarboursFerry)
{
    using enum FerryRegion;
    struct Case {
        FerryRegion region;
        FerryService service;
        const char* picked;
        // Empty when the pick must be refused.
        std::optional<FerryTicketRoute> route;
    };
    // A retail harbour routes by region, while a region harbour keeps the wire text itself. From
    // kanto on the retail ferry, "johto" gives a route, but "kanto" is the harbour's own region
    // and "johto-redux" belongs to the other ferry. On the region ferry the plain "hoenn" is
    // refused in turn. Letter case must match and empty text never routes.
    const Case cases[] = {
        { kanto, FerryService::retail, "johto", FerryTicketRoute { Retail { johto } } },
        { kanto, FerryService::retail, "hoenn", FerryTicketRoute { Retail { hoenn } } },
        { kanto, FerryService::retail, "kanto", std::nullopt },
        { kanto, FerryService::retail, "johto-redux", std::nullopt },
        { johto, FerryService::retail, "kanto", FerryTicketRoute { Retail { kanto } } },
        { hoenn, FerryService::retail, "johto", FerryTicketRoute { Retail { johto } } },
        { hoenn, FerryService::retail, "Johto", std::nullopt },
        { johto, FerryService::region, "hoenn-inclement", FerryTicketRoute { Region { "hoenn-inclement" } } },
        { johto, FerryService::region, "kanto-radical", FerryTicketRoute { Region { "kanto-radical" } } },
        { johto, FerryService::region, "hoenn", std::nullopt },
        { johto, FerryService::region, "johto-redux", std::nullopt },
        { kanto, FerryService::region, "johto-redux", FerryTicketRoute { Region { "johto-redux" } } },
        { hoenn, FerryService::region, "Kanto-radical", std::nullopt },
        { hoenn, FerryService::region, "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(prylfeatures::rawValue(c.region)) + " " + c.picked);
        EXPECT_EQ(prylfeatures::route(requestAt(c.region, c.service), c.picked), c.route);
    }
}

TEST(FerryTicketMenu, OpensOnlyOverATicketWithTransportThenExit)
{
    auto request = requestAt(FerryRegion::hoenn, FerryService::retail);
    // The same request is tried before and after it gets a ticket, so the ticket alone makes the
    // difference.
    EXPECT_EQ(prylfeatures::ticketMenu(request), std::nullopt);
    request.ticket = prylfeatures::FerryTicketPlacement { .dock = request.dock, .x = 7, .y = 11 };
    const auto menu = prylfeatures::ticketMenu(request);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->request, request);
    // Order matters here, transport first and exit last.
    EXPECT_EQ(
        menu->actions(), (std::vector { FerryTicketMenu::Action::transport, FerryTicketMenu::Action::exit }));
    EXPECT_EQ(menu->destinations(), (std::vector { FerryRegion::kanto, FerryRegion::johto }));
    EXPECT_EQ(FerryTicketMenu::title, "Ferry Transport");
    // The label on the ticket and the menu's title must stay the same text; changing one means
    // changing the other.
    EXPECT_EQ(prylfeatures::FerryTicketPlacement::label, FerryTicketMenu::title);
}

TEST(FerryTicketMenu, ReadsItsActionsByExactRawValue)
{
    using Action = FerryTicketMenu::Action;
    struct Case {
        const char* raw;
        std::optional<Action> action;
    };
    // Raw values are lower case and matched exactly, so the displayed title's capital letter is
    // not accepted as input.
    for (const auto& c : { Case { "transport", Action::transport }, Case { "exit", Action::exit },
             Case { "Transport", std::nullopt }, Case { "EXIT", std::nullopt }, Case { "", std::nullopt } })
        EXPECT_EQ(prylfeatures::ferryTicketMenuAction(c.raw), c.action) << c.raw;
    EXPECT_EQ(prylfeatures::title(Action::transport), "Ferry Transport");
    EXPECT_EQ(prylfeatures::title(Action::exit), "Exit");
    // Runs over the menu's own action list, so an action added there must also be readable from
    // its raw value.
    for (const auto action : FerryTicketMenu::allActions)
        EXPECT_EQ(prylfeatures::ferryTicketMenuAction(prylfeatures::rawValue(action)), action);
}

} // namespace
