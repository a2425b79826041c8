#pragma once

#include "PrylServices/LoginSessionActionClient.hpp"
#include "PrylServices/battle/ServiceBattleWire.hpp"

#include <chrono>

namespace prylservices {

// What the link battle client posts to "/v3/battle" and how it reads the answers.
struct ServiceBattleEndpoint {
    using Action = ServiceBattleAction;
    using Reply = ServiceBattleReply;
    static constexpr std::string_view path = "/v3/battle";
    static constexpr std::size_t maximumResponseBytes = 176 * 1024;

    static Reply decode(
        std::span<const std::uint8_t> body, const Action& action, std::chrono::system_clock::time_point)
    {
        return ServiceBattleWire::decode(body, action);
    }
    static bool readOnly(const Action& action) { return action.action == "poll"; }
};

// The link battle controller's client of "/v3/battle".
using ServiceBattleClient = LoginSessionActionClient<ServiceBattleEndpoint>;
using ServiceBattleResult = ServiceBattleClient::Result;

} // namespace prylservices
