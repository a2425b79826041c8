#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <memory>
#include <span>
#include <variant>

namespace prylservices {

using pryltrade::ServiceSaveError;

// The save service's parameters of the request client: no refusal header and no save session.
struct SaveWire {
    using Interface = ServiceConnectionClient;
    using Request = pryltrade::ServiceSaveAction;
    using Reply = pryltrade::ServiceSaveReply;
    using Error = ServiceSaveError;

    static constexpr std::string_view path = "/v2/save";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumBytes = pryltrade::ServiceSaveCodec::maximumBytes;

    static std::vector<std::uint8_t> encode(const Request& action, const std::string& player)
    {
        return pryltrade::ServiceSaveCodec::encode(action, player);
    }
    static Reply decode(std::span<const std::uint8_t> body, const Request& action, const std::string& player,
        std::uint64_t revision)
    {
        return pryltrade::ServiceSaveCodec::decode(body, action, player, revision);
    }
};

using ServiceSaveResult = std::variant<pryltrade::ServiceSaveReply, ServiceSaveError>;

// The "/v2/save" client: one save action at a time under the account's bearer credential, its reply
// decoded against the action and delivered on the main thread. Created inactive; main thread only.
class ServiceSaveClient : public requests::ServiceRequestClient<SaveWire> {
public:
    ServiceSaveClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : ServiceRequestClient(std::move(account), std::move(http), std::move(clock))
    {
    }

    // Calls the completion exactly once; refusals before anything is sent before start() returns.
    prylnetwork::SpeechCancellation start(pryltrade::ServiceSaveAction action, Completion completion)
    {
        return send(std::move(action), std::nullopt, std::move(completion));
    }
};

} // namespace prylservices
