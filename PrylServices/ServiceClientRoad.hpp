#pragma once

#include "PrylNetwork/HTTPEvent.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace prylservices {

using pryltrade::ServiceSaveError;

// The common road of the save, nuzlocke and shiny clients: one POST at a time under the account's bearer
// credential, a watchdog, strict checks of the reply's head and size, and a reply delivered only while the
// request still belongs to the same credential, connection and time budget. Main thread only.
class ServiceClientRoad : public std::enable_shared_from_this<ServiceClientRoad> {
public:
    static constexpr double requestTimeout = 15.0;

    // What a client fixes: the path that replaces the speech path, and the largest reply it accepts.
    struct Route {
        std::string path;
        std::size_t replyLimit;
    };
    // The request body for the signed-in profile; whatever it throws makes the request invalidRequest.
    using Encoder = std::function<std::vector<std::uint8_t>(const ServiceProfile&)>;
    // The reply of a complete body, for the profile and credential revision the request was sent under;
    // whatever it throws makes the request invalidResponse.
    using Decoder
        = std::function<std::any(std::span<const std::uint8_t>, const ServiceProfile&, std::uint64_t)>;
    using Result = std::variant<std::any, ServiceSaveError>;
    using Completion = std::function<void(Result)>;

    static std::shared_ptr<ServiceClientRoad> create(Route route, std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    ServiceClientRoad(const ServiceClientRoad&) = delete;
    ServiceClientRoad& operator=(const ServiceClientRoad&) = delete;

    // Refusals before anything is sent are delivered before start() returns, with an inert token; a signed-in
    // player other than `expectedPlayerID`, when one is given, is unavailable. Cancelling the token ends the
    // request with cancelled.
    prylnetwork::SpeechCancellation start(Encoder encode, Decoder decode, Completion completion,
        const std::optional<std::string>& expectedPlayerID = std::nullopt);
    // False also ends the request in flight with cancelled.
    void setActive(bool active);
    void resetConnection();
    // Final: every later start is unavailable.
    void shutdown();

private:
    struct Job;

    ServiceClientRoad(Route route, std::shared_ptr<ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock);

    void advance();
    bool ownsCredential(const Job& job) const;
    bool usable(const Job& job) const;
    void receive(const prylnetwork::HTTPEvent& event, const std::shared_ptr<Job>& job);
    std::optional<ServiceSaveError> acceptHead(Job& job, const prylnetwork::HTTPHead& head);
    std::optional<ServiceSaveError> acceptChunk(Job& job, const std::vector<std::uint8_t>& chunk);
    Result complete(Job& job, const std::optional<prylnetwork::HTTPFailure>& failure);
    void finish(const std::shared_ptr<Job>& job, Result result, bool rejectCredential = false);

    Route route_;
    std::shared_ptr<ServiceAccount> account_;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http_;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock_;
    bool active_ = false;
    bool closed_ = false;
    std::uint64_t connectionRevision_ = 0;
    std::shared_ptr<Job> current_;
};

} // namespace prylservices
