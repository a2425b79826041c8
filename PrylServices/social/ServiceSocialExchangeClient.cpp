#include "PrylServices/social/ServiceSocialExchangeClient.hpp"

namespace prylservices::social {

std::optional<SocialExchangeWire::Error> SocialExchangeWire::refusal(const prylnetwork::HTTPHead& head)
{
    const std::optional<std::string> value = head["X-Quor-Social-Refusal"];
    if (!value)
        return std::nullopt;
    if (auto text = requests::printableRefusal(*value))
        return Error::refused(std::move(*text));
    return std::nullopt;
}

std::shared_ptr<ServiceSocialExchangeClient> ServiceSocialExchangeClient::create(
    std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceSocialExchangeClient>(
        new ServiceSocialExchangeClient(std::move(account), std::move(http), std::move(clock)));
}

} // namespace prylservices::social
