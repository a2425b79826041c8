#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/LoginSessionRequests.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceProfileAction.hpp"
#include "PrylServices/ServiceProfileReply.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace prylservices {

using prylnetwork::ServiceProfileError;
using ServiceProfileResult = std::variant<ServiceProfileReply, ServiceProfileError>;

// The client of the account and profile service: one request at a time, each one action posted as JSON
// with the login session's bearer token where the action needs an account, a 30-second limit, and strict
// checks of the reply's head, size and body. Main thread only; the completion runs there too.
class ServiceProfileClient {
public:
    using Completion = std::function<void(ServiceProfileResult)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t maximumResponseBytes = 65536;

    // Throws ServiceAccountError invalidProfile when the server profile is not valid. The client starts
    // inactive, without a session. The wall clock judges the session's expiry.
    static std::shared_ptr<ServiceProfileClient> create(ServiceProfile server,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock,
        WallClock wallClock = std::chrono::system_clock::now);

    ServiceProfileClient(const ServiceProfileClient&) = delete;
    ServiceProfileClient& operator=(const ServiceProfileClient&) = delete;

    // Inactive ends the request in flight with cancelled and refuses new ones.
    void setActive(bool active);
    // Validates a given session first (its error is thrown and nothing changes); then ends the request in
    // flight with cancelled and installs the session, or its absence.
    void setSession(std::optional<ServiceLoginSession> session);
    // Final: every later start is answered with unavailable.
    void shutdown();

    // Calls the completion exactly once (unless the client is released first). Refusals before anything is
    // sent are delivered before start() returns, with an inert token. Cancelling the token ends the request
    // with cancelled.
    prylnetwork::SpeechCancellation start(ServiceProfileAction action, Completion completion);

    const std::optional<ServiceLoginSession>& session() const;

private:
    using Requests = LoginSessionRequests<ServiceProfileReply>;

    ServiceProfileClient(ServiceProfile server, std::shared_ptr<Requests> requests);

    ServiceProfile server_;
    std::shared_ptr<Requests> requests_;
};

} // namespace prylservices
