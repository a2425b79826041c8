#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/LoginSessionRequests.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/admin/ServiceAdminAction.hpp"
#include "PrylServices/admin/ServiceAdminReply.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace prylservices {

using ServiceAdminResult = std::variant<ServiceAdminReply, prylnetwork::ServiceProfileError>;

// The operator's client of "/v3/admin": one request at a time with the login session's bearer token, a
// 30-second limit, and every reply checked against the request it answers. Main thread only; the completion
// runs there too. An owner ends the request in flight (setActive(false) or shutdown()) before releasing the
// client: a released client drops its request without calling the completion.
class ServiceAdminClient {
public:
    using Completion = std::function<void(ServiceAdminResult)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t maximumResponseBytes = 65536;

    // Throws the error of ServiceProfile::validate. The client starts inactive, without a session. The wall
    // clock judges the session's expiry and the time left on a grant.
    static std::shared_ptr<ServiceAdminClient> create(ServiceProfile server,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock,
        WallClock wallClock = std::chrono::system_clock::now);

    ServiceAdminClient(const ServiceAdminClient&) = delete;
    ServiceAdminClient& operator=(const ServiceAdminClient&) = delete;

    // Inactive ends the request in flight with cancelled and refuses new ones.
    void setActive(bool active);
    // Validates a given session first (its error is thrown and nothing changes); then ends the request in
    // flight with cancelled and installs the session, or its absence. The client never clears it itself, not
    // even when the service rejects it.
    void setSession(std::optional<ServiceLoginSession> session);
    // Ends the request in flight with cancelled.
    void reset();
    // Final: every later start is answered with unavailable.
    void shutdown();

    // Calls the completion exactly once. Refusals before anything is sent (unavailable, busy,
    // credentialRejected, invalidRequest) are delivered before start() returns, with an inert token; a
    // second request while one is in flight is refused with busy, not queued. Cancelling the token ends the
    // request with cancelled.
    prylnetwork::SpeechCancellation start(ServiceAdminAction action, Completion completion);

    const std::optional<ServiceLoginSession>& session() const;

private:
    using Requests = LoginSessionRequests<ServiceAdminReply>;

    ServiceAdminClient(ServiceProfile server, std::shared_ptr<Requests> requests);

    ServiceProfile server_;
    std::shared_ptr<Requests> requests_;
};

} // namespace prylservices
