#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"

#include <cstdint>
#include <vector>

namespace prylservices::ferry {

// A refused ferry request: the service's own code when the error body carries a well-formed one (letters,
// digits and "_", at most 80), else the HTTP status.
prylnetwork::ServiceProfileError ferryRefusal(int status, const std::vector<std::uint8_t>& body);

} // namespace prylservices::ferry
