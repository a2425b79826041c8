#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylTrade/direct/ServiceTradeCodec.hpp"

namespace prylservices::trade {

// One direct trade request: the action and the game it is made in.
struct DirectTradeRequest {
    pryltrade::ServiceTradeContext context;
    pryltrade::ServiceTradeAction action;
};

// The direct trade service's parameters of the request client: no refusal header and no save session.
struct DirectTradeWire {
    using Interface = ServiceConnectionClient;
    using Request = DirectTradeRequest;
    using Reply = pryltrade::ServiceTradeReply;
    using Error = pryltrade::ServiceTradeError;

    static constexpr std::string_view path = "/v2/trade";
    static constexpr double timeout = 10;
    static constexpr std::size_t maximumBytes = pryltrade::ServiceTradeCodec::maximumBytes;

    static std::vector<std::uint8_t> encode(const Request& request, const std::string& player)
    {
        return pryltrade::ServiceTradeCodec::encode(request.context, request.action, player);
    }
    static Reply decode(std::span<const std::uint8_t> body, const Request& request, const std::string& player,
        std::uint64_t revision)
    {
        return pryltrade::ServiceTradeCodec::decode(body, request.context, request.action, player, revision);
    }
};

using ServiceTradeOutcome = std::variant<pryltrade::ServiceTradeReply, pryltrade::ServiceTradeError>;

// The client of the direct trade service "/v2/trade": one action at a time under a 10-second deadline and a
// 4,096-byte reply limit.
class ServiceTradeClient final : public requests::ServiceRequestClient<DirectTradeWire> {
public:
    // Created inactive.
    static std::shared_ptr<ServiceTradeClient> create(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    prylnetwork::SpeechCancellation start(
        pryltrade::ServiceTradeContext context, pryltrade::ServiceTradeAction action, Completion completion)
    {
        return send(DirectTradeRequest { std::move(context), std::move(action) }, std::nullopt,
            std::move(completion));
    }

private:
    using ServiceRequestClient::ServiceRequestClient;
};

} // namespace prylservices::trade
