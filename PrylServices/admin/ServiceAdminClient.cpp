/*
 * Checks an operator action, builds its signed-in or open request, and passes it to the Requests
 * object, which later gives the completion a decoded reply or an error. That object also holds the
 * session and the open and busy state, so the other methods only forward to it.
 */
#include "PrylServices/admin/ServiceAdminClient.hpp"

#include "PrylServices/ServiceRefusal.hpp"
#include "PrylServices/admin/ServiceAdminWire.hpp"

namespace prylservices {

using prylnetwork::ServiceProfileError;
using prylnetwork::SpeechCancellation;
using Case = ServiceProfileError::Case;

std::shared_ptr<ServiceAdminClient> ServiceAdminClient::create(ServiceProfile server,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    WallClock wallClock)
{
    server.validate();
    return std::shared_ptr<ServiceAdminClient>(new ServiceAdminClient(
        std::move(server), Requests::create(std::move(http), std::move(clock), std::move(wallClock))));
}

ServiceAdminClient::ServiceAdminClient(ServiceProfile server, std::shared_ptr<Requests> requests)
    : server_(std::move(server))
    , requests_(std::move(requests))
{
}

void ServiceAdminClient::setActive(bool active)
{
    requests_->setActive(active);
}

void ServiceAdminClient::setSession(std::optional<ServiceLoginSession> session)
{
    requests_->setSession(std::move(session));
}

void ServiceAdminClient::reset()
{
    requests_->reset();
}

void ServiceAdminClient::shutdown()
{
    requests_->shutdown();
}

const std::optional<ServiceLoginSession>& ServiceAdminClient::session() const
{
    return requests_->session();
}

// A refusal calls the completion before start returns, so the caller must be ready for it inside
// this call. The cancellation returned then is a default one.
SpeechCancellation ServiceAdminClient::start(ServiceAdminAction action, Completion completion)
{
    const auto refuse = [&](Case errorCase) {
        completion(ServiceProfileError(errorCase));
        return SpeechCancellation();
    };
    if (!requests_->open())
        return refuse(Case::unavailable);
    if (requests_->busy())
        return refuse(Case::busy);
    const auto& session = requests_->session();
    // An action that needs no account passes without a session. The optional is tested before it
    // is read.
    if (action.requiresAccount() && !(session && requests_->sessionValid(*session)))
        return refuse(Case::credentialRejected);
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    try {
        endpoint = server_.endpoint();
        url = requests::serviceURL(endpoint->url(), "/v3/admin");
        body = action.encoded();
    } catch (const std::exception&) {
        // An exception from building the address or body reaches the caller through the completion
        // as invalidRequest.
        return refuse(Case::invalidRequest);
    }
    if (!url)
        return refuse(Case::invalidRequest);
    // Fields are initialised in this order, so signedIn is read before decode moves the action
    // away.
    Requests::Post post { .url = *url,
        .tls = endpoint->tls(),
        .body = std::move(body),
        .headers = {},
        .signedIn = action.requiresAccount(),
        .maximumBytes = maximumResponseBytes,
        .decode =
            [action = std::move(action), wallClock = requests_->wallClock()](
                const std::vector<std::uint8_t>& reply) {
                // The clock is read when the reply is decoded, so a grant's expiry is judged after
                // the network wait.
                return ServiceAdminWire::decode(reply, action, wallClock());
            },
        .refusal
        = [](int status, const std::vector<std::uint8_t>& reply) { return serviceRefusal(status, reply); } };
    return requests_->send(std::move(post), std::move(completion));
}

} // namespace prylservices
