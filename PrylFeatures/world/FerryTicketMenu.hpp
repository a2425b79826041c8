#pragma once

#include "PrylFeatures/world/FerryDock.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylfeatures {

// The destination menu opened by an A press at a ferry ticket.
struct FerryTicketMenu {
    // The menu's choices; their raw values are the option identifiers of the menu screen.
    enum class Action { transport, exit };
    static constexpr std::array<Action, 2> allActions { Action::transport, Action::exit };
    static constexpr std::string_view title = "Ferry Transport";

    FerryDestinationRequest request;

    std::vector<Action> actions() const { return { allActions.begin(), allActions.end() }; }
    std::vector<FerryRegion> destinations() const { return request.destinations(); }

    bool operator==(const FerryTicketMenu&) const = default;
};

// "transport", "exit".
std::string_view rawValue(FerryTicketMenu::Action action);
// "Ferry Transport", "Exit".
std::string_view title(FerryTicketMenu::Action action);
// Exactly one of the raw values, letter case included.
std::optional<FerryTicketMenu::Action> ferryTicketMenuAction(std::string_view rawValue);

// Where a picked destination goes.
struct FerryTicketRoute {
    // The durable ferry to the game of a retail region.
    struct RetailFerry {
        FerryRegion region = FerryRegion::kanto;
        bool operator==(const RetailFerry&) const = default;
    };
    // The lobby's region ferry, to the destination of this wire name.
    struct RegionFerry {
        std::string wire;
        bool operator==(const RegionFerry&) const = default;
    };

    std::variant<RetailFerry, RegionFerry> value;

    bool operator==(const FerryTicketRoute&) const = default;
};

// A menu over the request when it was made at a ticket.
std::optional<FerryTicketMenu> ticketMenu(const FerryDestinationRequest& request);
// Where a picked destination row goes; none for any text but one of the request's `destinationWires`,
// compared exactly.
std::optional<FerryTicketRoute> route(const FerryDestinationRequest& request, std::string_view destination);

} // namespace prylfeatures
