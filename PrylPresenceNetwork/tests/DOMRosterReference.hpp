#pragma once

#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"

#include <string_view>

namespace prylpresence::testing {

// The roster as read from the whole JSON tree, the reader's reference: it must agree with
// TLSPresenceCodec::roster on every text, refusing (PresenceError) what it refuses.
TLSPresenceCodec::PresenceRoster domRoster(
    std::string_view text, std::string_view playerID, std::string_view romID);

} // namespace prylpresence::testing
