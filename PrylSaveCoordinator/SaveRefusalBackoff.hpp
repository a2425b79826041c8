#pragma once

#include <exception>

namespace prylsavecoordinator {

// How long the hub waits before it uploads again after the save service refused saves.
namespace SaveRefusalBackoff {

// Seconds before the next attempt after `consecutiveRefusals` refusals in a row: none for the first,
// then doubling from 30 and capped at 180.
double delay(int consecutiveRefusals);
// True exactly for the save service's refusal of a save (its status 409).
bool isRefusal(const std::exception_ptr& error);

} // namespace SaveRefusalBackoff

} // namespace prylsavecoordinator
