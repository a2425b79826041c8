#pragma once

#include <optional>
#include <string_view>

namespace prylferry {

// The twelve calls of the durable ferry.
enum class FerryAction {
    registerIdentity,
    registerPC,
    quote,
    begin,
    status,
    context,
    cancel,
    download,
    stage,
    initialization,
    firstCandidate,
    arrive,
};

// The wire name, e.g. "register_identity"; matched exactly.
std::string_view rawValue(FerryAction action);
std::optional<FerryAction> ferryAction(std::string_view rawValue);
// Whether the call changes the journey on the service (and so is journaled before it is sent).
bool mutates(FerryAction action);

} // namespace prylferry
