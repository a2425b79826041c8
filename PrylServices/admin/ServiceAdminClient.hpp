#pragma once

#include "PrylServices/LoginSessionActionClient.hpp"
#include "PrylServices/admin/ServiceAdminWire.hpp"

namespace prylservices {

// What the operator's client posts to "/v3/admin" and how it reads the answers.
struct ServiceAdminEndpoint {
    using Action = ServiceAdminAction;
    using Reply = ServiceAdminReply;
    static constexpr std::string_view path = "/v3/admin";
    static constexpr std::size_t maximumResponseBytes = 65536;

    static Reply decode(
        std::span<const std::uint8_t> body, const Action& action, std::chrono::system_clock::time_point now)
    {
        return ServiceAdminWire::decode(body, action, now);
    }
    // The poll for an encounter gift waiting for the caller.
    static bool readOnly(const Action& action)
    {
        return action.as<ServiceAdminAction::GiftPoll>() != nullptr;
    }
};

// The operator's client of "/v3/admin"; the console owns one.
using ServiceAdminClient = LoginSessionActionClient<ServiceAdminEndpoint>;
using ServiceAdminResult = ServiceAdminClient::Result;

} // namespace prylservices
