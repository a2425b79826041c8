/*
 * Creates the exchange client in shared ownership, running the constructor inherited from
 * ServiceRequestClient and moving the account, HTTP client and clock pointers into it.
 */
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"

namespace prylservices::social {

std::shared_ptr<ServiceSocialExchangeClient> ServiceSocialExchangeClient::create(
    std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceSocialExchangeClient>(
        new ServiceSocialExchangeClient(std::move(account), std::move(http), std::move(clock)));
}

} // namespace prylservices::social
