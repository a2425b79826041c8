#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"

namespace prylservices::social {

// The social exchange's parameters of the request client.
struct SocialExchangeWire {
    using Interface = prylservices::ServiceSocialExchangeClient;
    using Request = ServiceSocialExchangeRequest;
    using Reply = ServiceSocialExchangeReply;
    using Error = ServiceSocialExchangeError;

    static constexpr std::string_view path = "/v1/social-exchange";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumBytes = ServiceSocialExchangeCodec::maximumBytes;

    static std::vector<std::uint8_t> encode(const Request& request, const std::string& player)
    {
        return ServiceSocialExchangeCodec::encode(request, player);
    }
    static Reply decode(std::span<const std::uint8_t> body, const Request& request, const std::string& player,
        std::uint64_t revision)
    {
        return ServiceSocialExchangeCodec::decode(body, request, player, revision);
    }
    static bool requiresSession(const Request& request) { return request.requiresSession(); }
    // The poll of the exchanges that concern this player.
    static bool readOnly(const Request& request) { return request.action() == "work"; }
    // The text of a 409 reply's refusal exactly as received.
    static constexpr requests::RefusalHeader refusal { "X-Quor-Social-Refusal" };
};

using ServiceSocialExchangeOutcome = std::variant<ServiceSocialExchangeReply, ServiceSocialExchangeError>;

// The client of "/v1/social-exchange": one request at a time under a 15-second deadline and the exchange's
// byte limit, with the save session's identifier exactly on the requests that need one.
class ServiceSocialExchangeClient final : public requests::ServiceRequestClient<SocialExchangeWire> {
public:
    // Created inactive.
    static std::shared_ptr<ServiceSocialExchangeClient> create(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    prylnetwork::SpeechCancellation start(
        ServiceSocialExchangeRequest action, std::optional<std::string> sessionID, Completion completion)
    {
        return send(std::move(action), std::move(sessionID), std::move(completion));
    }

private:
    using ServiceRequestClient::ServiceRequestClient;
};

} // namespace prylservices::social
