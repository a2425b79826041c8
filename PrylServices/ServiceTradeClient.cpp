/*
 * Puts a new trade client under shared ownership at once, moving the account, HTTP client and
 * scheduler handles into it.
 */
#include "PrylServices/ServiceTradeClient.hpp"

namespace prylservices::trade {

std::shared_ptr<ServiceTradeClient> ServiceTradeClient::create(std::shared_ptr<ServiceAccount> account,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceTradeClient>(
        new ServiceTradeClient(std::move(account), std::move(http), std::move(clock)));
}

} // namespace prylservices::trade
