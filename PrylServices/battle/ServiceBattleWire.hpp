#pragma once

#include "PrylServices/battle/ServiceBattleAction.hpp"
#include "PrylServices/battle/ServiceBattleReply.hpp"

#include <cstdint>
#include <span>

namespace prylservices {

// The reply side of "/v3/battle". Stateless; any thread.
struct ServiceBattleWire {
    // The reply to `action`, accepted only when it echoes the action (version, nonce, profile, action name),
    // its match names the caller in the right slot, and the step's own fields keep their bounds. A body that
    // does not read as a reply throws WireDecodeError; a failed check throws ServiceProfileError
    // invalidResponse.
    static ServiceBattleReply decode(std::span<const std::uint8_t> body, const ServiceBattleAction& action);
};

} // namespace prylservices
