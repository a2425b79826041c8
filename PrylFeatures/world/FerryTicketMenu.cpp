/*
 * Maps the menu's choices to and from text, builds a menu for a request that carries a ticket, and
 * turns a picked wire name into a route.
 */
#include "PrylFeatures/world/FerryTicketMenu.hpp"

namespace prylfeatures {

std::string_view rawValue(FerryTicketMenu::Action action)
{
    return action == FerryTicketMenu::Action::transport ? "transport" : "exit";
}

std::string_view title(FerryTicketMenu::Action action)
{
    return action == FerryTicketMenu::Action::transport ? FerryTicketMenu::title : "Exit";
}

std::optional<FerryTicketMenu::Action> ferryTicketMenuAction(std::string_view text)
{
    for (const auto action : FerryTicketMenu::allActions)
        if (rawValue(action) == text)
            return action;
    return std::nullopt;
}

std::optional<FerryTicketMenu> ticketMenu(const FerryDestinationRequest& request)
{
    if (!request.ticket)
        return std::nullopt;
    return FerryTicketMenu { request };
}

std::optional<FerryTicketRoute> route(const FerryDestinationRequest& request, std::string_view destination)
{
    // Only the request's own destinations can match. For a retail dock in kanto "johto" gives a
    // route, while "kanto" and "johto-redux" give none.
    for (const auto region : request.destinations()) {
        if (wire(region, request.dock.service) != destination)
            continue;
        // The region ferry is handed the wire text, the retail ferry the region value.
        if (request.dock.service == FerryService::region)
            return FerryTicketRoute { FerryTicketRoute::RegionFerry { std::string(destination) } };
        return FerryTicketRoute { FerryTicketRoute::RetailFerry { region } };
    }
    return std::nullopt;
}

} // namespace prylfeatures
