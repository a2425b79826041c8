#pragma once

#include "PrylServices/ServiceClientRoad.hpp"
#include "PrylServices/ServiceShinyRecords.hpp"

#include <memory>
#include <variant>

namespace prylservices {

using ServiceShinyResult = std::variant<ServiceShinyReply, ServiceSaveError>;

// The "/v3/shiny" client: shiny reports and leaderboard pages, one request at a time under the account's
// bearer credential. Created inactive; main thread only.
class ServiceShinyClient {
public:
    using Completion = std::function<void(ServiceShinyResult)>;
    static constexpr double requestTimeout = ServiceClientRoad::requestTimeout;

    ServiceShinyClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    prylnetwork::SpeechCancellation start(ServiceShinyAction action, Completion completion);
    void setActive(bool active);
    void resetConnection();
    void shutdown();

private:
    std::shared_ptr<ServiceClientRoad> road_;
};

} // namespace prylservices
