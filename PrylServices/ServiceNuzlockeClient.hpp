#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylServices/ServiceConnectionClients.hpp"
#include "PrylServices/ServiceRequestClient.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <memory>
#include <span>
#include <variant>
#include <vector>

namespace prylservices {

using pryltrade::ServiceSaveError;

// The nuzlocke service's parameters of the request client: the owner's JSON bodies travel unchanged and
// complete reply bodies come back unread; no refusal header and no save session.
struct NuzlockeWire {
    using Interface = ServiceConnectionClient;
    using Request = std::vector<std::uint8_t>;
    using Reply = std::vector<std::uint8_t>;
    using Error = ServiceSaveError;

    static constexpr std::string_view path = "/v3/nuzlocke";
    static constexpr double timeout = 15;
    static constexpr std::size_t maximumRequestBytes = 8192;
    static constexpr std::size_t maximumBytes = prylfeatures::NuzlockeLimits::responseBytes;

    // invalidRequest unless the body is a JSON object of 1 to 8,192 bytes with a string "action".
    static std::vector<std::uint8_t> encode(const Request& body, const std::string& player);
    // invalidResponse for an empty body.
    static Reply decode(std::span<const std::uint8_t> body, const Request& request, const std::string& player,
        std::uint64_t revision);
};

using ServiceNuzlockeResult = std::variant<std::vector<std::uint8_t>, ServiceSaveError>;

// The "/v3/nuzlocke" transport of the nuzlocke owner: it carries the owner's JSON bodies unchanged and
// hands back complete, bounded reply bodies unread. Created inactive; main thread only.
class ServiceNuzlockeClient : public requests::ServiceRequestClient<NuzlockeWire> {
public:
    static constexpr std::size_t maximumRequestBytes = NuzlockeWire::maximumRequestBytes;
    static constexpr std::size_t maximumResponseBytes = NuzlockeWire::maximumBytes;

    ServiceNuzlockeClient(std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        : ServiceRequestClient(std::move(account), std::move(http), std::move(clock))
    {
    }

    // `body` must be a JSON object of 1 to 8,192 bytes with a string "action", else invalidRequest; a
    // signed-in player other than `expectedPlayerID` is unavailable.
    prylnetwork::SpeechCancellation start(
        std::vector<std::uint8_t> body, const std::string& expectedPlayerID, Completion completion)
    {
        return send(std::move(body), std::nullopt, std::move(completion), expectedPlayerID);
    }
};

} // namespace prylservices
