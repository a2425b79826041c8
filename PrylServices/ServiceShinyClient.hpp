#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylServices/ServiceShinyRecords.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <memory>
#include <span>
#include <variant>

namespace prylservices {

using pryltrade::ServiceSaveError;

// The shiny service's parameters of the request client: no refusal header and no save session.
struct ShinyWire {
    using Interface = ServiceConnectionClient;
    using Request = ServiceShinyAction;
    using Reply = ServiceShinyReply;
    using Error = ServiceSaveError;

    static constexpr std::string_view path = "/v3/shiny";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumBytes = ServiceShinyCodec::maximumBytes;

    static std::vector<std::uint8_t> encode(const Request& action, const std::string& player)
    {
        return ServiceShinyCodec::encode(action, player);
    }
    static Reply decode(std::span<const std::uint8_t> body, const Request& action, const std::string& player,
        std::uint64_t revision)
    {
        return ServiceShinyCodec::decode(body, action, player, revision);
    }
};

using ServiceShinyResult = std::variant<ServiceShinyReply, ServiceSaveError>;

// The "/v3/shiny" client: shiny reports and leaderboard pages, one request at a time under the account's
// bearer credential. Created inactive; main thread only.
class ServiceShinyClient : public requests::ServiceRequestClient<ShinyWire> {
public:
    ServiceShinyClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : ServiceRequestClient(std::move(account), std::move(http), std::move(clock))
    {
    }

    prylnetwork::SpeechCancellation start(ServiceShinyAction action, Completion completion)
    {
        return send(std::move(action), std::nullopt, std::move(completion));
    }
};

} // namespace prylservices
