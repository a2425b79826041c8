#include "PrylServices/ServiceNuzlockeClient.hpp"

#include <nlohmann/json.hpp>

namespace prylservices {

ServiceNuzlockeClient::ServiceNuzlockeClient(std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : road_(ServiceClientRoad::create(
        { "/v3/nuzlocke", maximumResponseBytes }, std::move(account), std::move(http), std::move(clock)))
{
}

prylnetwork::SpeechCancellation ServiceNuzlockeClient::start(
    std::vector<std::uint8_t> body, const std::string& expectedPlayerID, Completion completion)
{
    auto encode = [body = std::move(body)](const ServiceProfile&) {
        if (body.empty() || body.size() > maximumRequestBytes)
            throw ServiceSaveError(ServiceSaveError::Case::invalidRequest);
        // Only checked: the body travels as the owner wrote it.
        const auto object = nlohmann::json::parse(body.begin(), body.end());
        const auto action = object.find("action");
        if (!object.is_object() || action == object.end() || !action->is_string())
            throw ServiceSaveError(ServiceSaveError::Case::invalidRequest);
        return body;
    };
    auto decode = [](std::span<const std::uint8_t> reply, const ServiceProfile&, std::uint64_t) {
        if (reply.empty())
            throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
        return std::any(std::vector<std::uint8_t>(reply.begin(), reply.end()));
    };
    return road_->start(
        std::move(encode), std::move(decode),
        [completion = std::move(completion)](ServiceClientRoad::Result result) {
            if (auto* error = std::get_if<ServiceSaveError>(&result))
                return completion(*error);
            completion(std::any_cast<std::vector<std::uint8_t>>(std::get<std::any>(std::move(result))));
        },
        expectedPlayerID);
}

void ServiceNuzlockeClient::setActive(bool active)
{
    road_->setActive(active);
}

void ServiceNuzlockeClient::resetConnection()
{
    road_->resetConnection();
}

void ServiceNuzlockeClient::shutdown()
{
    road_->shutdown();
}

} // namespace prylservices
