/*
 * Plugs the save codec into a request road: start() gives road_ one function to encode the action,
 * one to decode the reply and one to unpack the result for the caller, while the other methods
 * pass straight through.
 */
#include "PrylServices/ServiceSaveClient.hpp"

#include "PrylTrade/ledger/ServiceSaveCodec.hpp"

namespace prylservices {

using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;
namespace ServiceSaveCodec = pryltrade::ServiceSaveCodec;

ServiceSaveClient::ServiceSaveClient(std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : road_(ServiceClientRoad::create({ "/v2/save", ServiceSaveCodec::maximumBytes }, std::move(account),
        std::move(http), std::move(clock)))
{
}

prylnetwork::SpeechCancellation ServiceSaveClient::start(ServiceSaveAction action, Completion completion)
{
    // Both the encode and decode functions need the action, so it is moved once into shared const
    // storage and the reply is read against exactly what was sent.
    auto sent = std::make_shared<const ServiceSaveAction>(std::move(action));
    return road_->start(
        [sent](const ServiceProfile& profile) { return ServiceSaveCodec::encode(*sent, profile.playerID); },
        [sent](std::span<const std::uint8_t> body, const ServiceProfile& profile, std::uint64_t revision) {
            return std::any(ServiceSaveCodec::decode(body, *sent, profile.playerID, revision));
        },
        [completion = std::move(completion)](ServiceClientRoad::Result result) {
            if (auto* error = std::get_if<ServiceSaveError>(&result))
                return completion(*error);
            // The cast must name the very type the decode function stored, or it throws
            // std::bad_any_cast.
            completion(std::any_cast<ServiceSaveReply>(std::get<std::any>(std::move(result))));
        });
}

void ServiceSaveClient::setActive(bool active)
{
    road_->setActive(active);
}

void ServiceSaveClient::resetConnection()
{
    road_->resetConnection();
}

void ServiceSaveClient::shutdown()
{
    road_->shutdown();
}

} // namespace prylservices
