#pragma once

#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <span>

namespace prylservices::trade {

// The trade ledger's parameters of the request client.
struct LedgerTradeWire {
    using Interface = prylservices::ServiceLedgerTradeClient;
    using Request = pryltrade::ServiceLedgerTradeAction;
    using Reply = pryltrade::ServiceLedgerTradeReply;
    using Error = pryltrade::ServiceLedgerTradeError;

    static constexpr std::string_view path = "/v3/trade";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumBytes = 180224;

    static std::vector<std::uint8_t> encode(const Request& action, const std::string& player);
    static Reply decode(std::span<const std::uint8_t> body, const Request& action, const std::string& player,
        std::uint64_t revision);
    static bool requiresSession(const Request& action) { return action.requiresSession(); }
    // The polls of pending work and of this player's preparation.
    static bool readOnly(const Request& action)
    {
        return std::holds_alternative<Request::Work>(action.value)
            || std::holds_alternative<Request::Preparation>(action.value);
    }
    static constexpr requests::RefusalHeader refusal { "X-Quor-Trade-Refusal", true };
};

using ServiceLedgerTradeOutcome
    = std::variant<pryltrade::ServiceLedgerTradeReply, pryltrade::ServiceLedgerTradeError>;

// The client of the trade ledger "/v3/trade": one action at a time, its reply checked against the action
// under a 15-second deadline and the ledger's byte limit.
class ServiceLedgerTradeClient final : public requests::ServiceRequestClient<LedgerTradeWire> {
public:
    // Created inactive.
    static std::shared_ptr<ServiceLedgerTradeClient> create(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    // The session id is sent exactly when the action requires one.
    prylnetwork::SpeechCancellation start(pryltrade::ServiceLedgerTradeAction action,
        std::optional<std::string> sessionID, Completion completion)
    {
        return send(std::move(action), std::move(sessionID), std::move(completion));
    }

private:
    using ServiceRequestClient::ServiceRequestClient;
};

} // namespace prylservices::trade
