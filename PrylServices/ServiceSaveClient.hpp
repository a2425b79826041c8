#pragma once

#include "PrylServices/ServiceClientRoad.hpp"
#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"

#include <memory>
#include <variant>

namespace prylservices {

using ServiceSaveResult = std::variant<pryltrade::ServiceSaveReply, ServiceSaveError>;

// The "/v2/save" client: one save action at a time under the account's bearer credential, its reply
// decoded against the action and delivered on the main thread. Created inactive; main thread only.
class ServiceSaveClient : public ServiceConnectionClient {
public:
    using Completion = std::function<void(ServiceSaveResult)>;
    static constexpr double requestTimeout = ServiceClientRoad::requestTimeout;

    ServiceSaveClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    // Calls the completion exactly once; refusals before anything is sent before start() returns.
    prylnetwork::SpeechCancellation start(pryltrade::ServiceSaveAction action, Completion completion);
    void setActive(bool active) override;
    void resetConnection() override;
    void shutdown();

private:
    std::shared_ptr<ServiceClientRoad> road_;
};

} // namespace prylservices
