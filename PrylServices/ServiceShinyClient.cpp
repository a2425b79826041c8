/*
 * Carries shiny reports and leaderboard requests over a request road, which calls back into the
 * codec to build the body and read the reply, then into a last function that hands the caller a
 * reply or an error.
 */
#include "PrylServices/ServiceShinyClient.hpp"

namespace prylservices {

ServiceShinyClient::ServiceShinyClient(std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : road_(ServiceClientRoad::create({ "/v3/shiny", ServiceShinyCodec::maximumBytes }, std::move(account),
        std::move(http), std::move(clock)))
{
}

prylnetwork::SpeechCancellation ServiceShinyClient::start(ServiceShinyAction action, Completion completion)
{
    auto sent = std::make_shared<const ServiceShinyAction>(std::move(action));
    // Each function holds its own share of the action, so the action lives as long as either of
    // them does, even after start() has returned.
    return road_->start(
        [sent](const ServiceProfile& profile) { return ServiceShinyCodec::encode(*sent, profile.playerID); },
        [sent](std::span<const std::uint8_t> body, const ServiceProfile& profile, std::uint64_t revision) {
            return std::any(ServiceShinyCodec::decode(body, *sent, profile.playerID, revision));
        },
        [completion = std::move(completion)](ServiceClientRoad::Result result) {
            if (auto* error = std::get_if<ServiceSaveError>(&result))
                return completion(*error);
            // Reached only without an error, when the variant holds the std::any filled by the
            // decode function above.
            completion(std::any_cast<ServiceShinyReply>(std::get<std::any>(std::move(result))));
        });
}

void ServiceShinyClient::setActive(bool active)
{
    road_->setActive(active);
}

void ServiceShinyClient::resetConnection()
{
    road_->resetConnection();
}

void ServiceShinyClient::shutdown()
{
    road_->shutdown();
}

} // namespace prylservices
