#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace prylservices::trade {

using ServiceLedgerTradeOutcome
    = std::variant<pryltrade::ServiceLedgerTradeReply, pryltrade::ServiceLedgerTradeError>;

// The client of the trade ledger "/v3/trade": one action at a time, posted with the account's bearer token,
// its reply checked against the action under a 15-second deadline and the ledger's byte limit. Main thread
// only; every outcome reaches its completion exactly once, there.
class ServiceLedgerTradeClient final : public prylservices::ServiceLedgerTradeClient,
                                       public std::enable_shared_from_this<ServiceLedgerTradeClient> {
public:
    using Completion = std::function<void(ServiceLedgerTradeOutcome)>;

    static constexpr double requestTimeout = 15;
    static constexpr const char* path = "/v3/trade";
    static constexpr const char* refusalHeader = "X-Quor-Trade-Refusal";
    static constexpr const char* sessionHeader = "X-Quor-Save-Session";

    // Created inactive.
    static std::shared_ptr<ServiceLedgerTradeClient> create(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    void setActive(bool active) override;
    void resetConnection() override;
    // Final: every later start is answered with unavailable.
    void shutdown();

    // A refusal before anything is sent reaches the completion before start() returns, with an inert
    // token. Cancelling the token of the request in flight ends it with cancelled.
    prylnetwork::SpeechCancellation start(pryltrade::ServiceLedgerTradeAction action,
        std::optional<std::string> sessionID, Completion completion);

private:
    struct Job;

    ServiceLedgerTradeClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    bool stale(const Job& job) const;
    bool ownsCredential(const Job& job) const;
    void endCurrent();
    void finish(std::shared_ptr<Job> job, ServiceLedgerTradeOutcome outcome, bool rejectCredential = false);
    void receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job);
    std::optional<pryltrade::ServiceLedgerTradeError> acceptHead(Job& job, const prylnetwork::HTTPHead& head);

    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;
    bool active_ = false;
    bool closed_ = false;
    std::uint64_t connectionRevision_ = 0;
    std::shared_ptr<Job> current_;
};

// The reason of a refusal header: trimmed, 1 to 200 printable ASCII bytes; otherwise none.
std::optional<std::string> ledgerRefusal(const std::optional<std::string>& value);

} // namespace prylservices::trade
