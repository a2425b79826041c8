#pragma once

#include "PrylServices/ServiceClientRoad.hpp"

#include <memory>
#include <variant>
#include <vector>

namespace prylservices {

using ServiceNuzlockeResult = std::variant<std::vector<std::uint8_t>, ServiceSaveError>;

// The "/v3/nuzlocke" transport of the nuzlocke owner: it carries the owner's JSON bodies unchanged and
// hands back complete, bounded reply bodies unread. Created inactive; main thread only.
class ServiceNuzlockeClient {
public:
    using Completion = std::function<void(ServiceNuzlockeResult)>;
    static constexpr double requestTimeout = ServiceClientRoad::requestTimeout;
    static constexpr std::size_t maximumRequestBytes = 8192;
    static constexpr std::size_t maximumResponseBytes = 33554432;

    ServiceNuzlockeClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    // `body` must be a JSON object of 1 to 8,192 bytes with a string "action", else invalidRequest; a
    // signed-in player other than `expectedPlayerID` is unavailable.
    prylnetwork::SpeechCancellation start(
        std::vector<std::uint8_t> body, const std::string& expectedPlayerID, Completion completion);
    void setActive(bool active);
    void resetConnection();
    void shutdown();

private:
    std::shared_ptr<ServiceClientRoad> road_;
};

} // namespace prylservices
