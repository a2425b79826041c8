/*
 * Translates ferry actions to and from their wire names through one table searched in both
 * directions, and tells which actions change the journey.
 */
#include "PrylFerry/FerryAction.hpp"

#include <array>
#include <utility>

namespace prylferry {

namespace {

// A new action needs a row here and a larger array size; without the row, rawValue() gives an
// empty name and ferryAction() cannot find it.
constexpr std::array<std::pair<FerryAction, std::string_view>, 12> names { {
    { FerryAction::registerIdentity, "register_identity" },
    { FerryAction::registerPC, "register_pc" },
    { FerryAction::quote, "quote" },
    { FerryAction::begin, "begin" },
    { FerryAction::status, "status" },
    { FerryAction::context, "context" },
    { FerryAction::cancel, "cancel" },
    { FerryAction::download, "download" },
    { FerryAction::stage, "stage" },
    { FerryAction::initialization, "initialization" },
    { FerryAction::firstCandidate, "first_candidate" },
    { FerryAction::arrive, "arrive" },
} };

} // namespace

std::string_view rawValue(FerryAction action)
{
    for (const auto& [named, name] : names)
        if (named == action)
            return name;
    return {};
}

std::optional<FerryAction> ferryAction(std::string_view text)
{
    for (const auto& [action, name] : names)
        if (name == text)
            return action;
    return std::nullopt;
}

bool mutates(FerryAction action)
{
    switch (action) {
    case FerryAction::registerIdentity:
    case FerryAction::registerPC:
    case FerryAction::begin:
    case FerryAction::cancel:
    case FerryAction::stage:
    case FerryAction::arrive:
        return true;
    // An action not listed above counts as read-only, so a new one that changes the journey must
    // be added to the list.
    default:
        return false;
    }
}

} // namespace prylferry
