#pragma once

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/LoginSessionRequests.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ServiceRefusal.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace prylservices {

// The client of one signed-in service endpoint (the operator and battle services): one action at a time
// posted with the login session's bearer token, a 30-second limit, and every reply checked against the
// action it answers. Main thread only; the completion runs there too. An owner ends the request in flight
// (setActive(false) or shutdown()) before releasing the client: a released client drops its request
// without calling the completion.
//
// `Endpoint` states the service: its Action and Reply types, `path`, `maximumResponseBytes` and
// `decode(body, action, now)`, whose throws make the reply invalidResponse; optionally `readOnly(action)`,
// whether the action only asks (HTTPRequest::readOnly).
template <typename Endpoint> class LoginSessionActionClient {
public:
    using Action = typename Endpoint::Action;
    using Reply = typename Endpoint::Reply;
    using Result = std::variant<Reply, prylnetwork::ServiceProfileError>;
    using Completion = std::function<void(Result)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t maximumResponseBytes = Endpoint::maximumResponseBytes;

    // Throws the error of ServiceProfile::validate. The client starts inactive, without a session. The wall
    // clock judges the session's expiry and whatever the replies bound in time.
    static std::shared_ptr<LoginSessionActionClient> create(ServiceProfile server,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock,
        WallClock wallClock = std::chrono::system_clock::now)
    {
        server.validate();
        return std::shared_ptr<LoginSessionActionClient>(new LoginSessionActionClient(
            std::move(server), Requests::create(std::move(http), std::move(clock), std::move(wallClock))));
    }

    LoginSessionActionClient(const LoginSessionActionClient&) = delete;
    LoginSessionActionClient& operator=(const LoginSessionActionClient&) = delete;

    // Inactive ends the request in flight with cancelled and refuses new ones.
    void setActive(bool active) { requests_->setActive(active); }
    // Validates a given session first (its error is thrown and nothing changes); then ends the request in
    // flight with cancelled and installs the session, or its absence. The client never clears it itself, not
    // even when the service rejects it.
    void setSession(std::optional<ServiceLoginSession> session) { requests_->setSession(std::move(session)); }
    // Ends the request in flight with cancelled.
    void reset() { requests_->reset(); }
    // Final: every later start is answered with unavailable.
    void shutdown() { requests_->shutdown(); }

    const std::optional<ServiceLoginSession>& session() const { return requests_->session(); }

    // Calls the completion exactly once. Refusals before anything is sent (unavailable, busy,
    // credentialRejected, invalidRequest) are delivered before start() returns, with an inert token; a
    // second request while one is in flight is refused with busy, not queued. Cancelling the token ends the
    // request with cancelled.
    prylnetwork::SpeechCancellation start(Action action, Completion completion);

private:
    using Requests = LoginSessionRequests<Reply>;

    LoginSessionActionClient(ServiceProfile server, std::shared_ptr<Requests> requests)
        : server_(std::move(server))
        , requests_(std::move(requests))
    {
    }

    ServiceProfile server_;
    std::shared_ptr<Requests> requests_;
};

template <typename Endpoint>
prylnetwork::SpeechCancellation LoginSessionActionClient<Endpoint>::start(
    Action action, Completion completion)
{
    using Case = prylnetwork::ServiceProfileError::Case;
    const auto refuse = [&](Case errorCase) {
        completion(prylnetwork::ServiceProfileError(errorCase));
        return prylnetwork::SpeechCancellation();
    };
    if (!requests_->open())
        return refuse(Case::unavailable);
    if (requests_->busy())
        return refuse(Case::busy);
    const auto& session = requests_->session();
    if (action.requiresAccount() && !(session && requests_->sessionValid(*session)))
        return refuse(Case::credentialRejected);
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    try {
        endpoint = server_.endpoint();
        url = requests::serviceURL(endpoint->url(), Endpoint::path);
        body = action.encoded();
    } catch (const std::exception&) {
        return refuse(Case::invalidRequest);
    }
    if (!url)
        return refuse(Case::invalidRequest);
    const bool signedIn = action.requiresAccount();
    bool readOnly = false;
    if constexpr (requires { Endpoint::readOnly(action); })
        readOnly = Endpoint::readOnly(action);
    typename Requests::Post post { .url = *url,
        .tls = endpoint->tls(),
        .body = std::move(body),
        .headers = {},
        .signedIn = signedIn,
        .maximumBytes = maximumResponseBytes,
        .decode =
            [action = std::move(action), wallClock = requests_->wallClock()](
                const std::vector<std::uint8_t>& reply) {
                return Endpoint::decode(reply, action, wallClock());
            },
        .refusal
        = [](int status, const std::vector<std::uint8_t>& reply) { return serviceRefusal(status, reply); },
        .readOnly = readOnly };
    return requests_->send(std::move(post), std::move(completion));
}

} // namespace prylservices
