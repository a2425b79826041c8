/*
 * Swaps three of the service client factories for ones that build the real client classes on a
 * given HTTP client and scheduler, so that tests run the clients' own code against a fake service.
 * The other factories in the set pass through unchanged.
 */
#pragma once

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"

#include <memory>

namespace quorhost::testing {

// `clients` with save, ledger trade and social exchange clients that talk to the service fake over `http`.
inline prylservices::QuorServices::ClientFactories withFakeServiceClients(
    prylservices::QuorServices::ClientFactories clients,
    std::shared_ptr<prylnetwork::URLSessionHTTPClient> http,
    std::shared_ptr<prylnetwork::SystemSpeechScheduler> clock)
{
    // The factories run after this function has returned, so they hold `http` and `clock` by
    // shared pointer. Only the account is used; the other two arguments are ignored.
    clients.saves = [http, clock](auto account, auto, auto) {
        return std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
    };
    clients.trades
        = [http, clock](auto account, auto, auto) -> std::shared_ptr<prylservices::ServiceLedgerTradeClient> {
        return prylservices::trade::ServiceLedgerTradeClient::create(account, http, clock);
    };
    clients.socialExchanges = [http, clock](auto account, auto,
                                  auto) -> std::shared_ptr<prylservices::ServiceSocialExchangeClient> {
        return prylservices::social::ServiceSocialExchangeClient::create(account, http, clock);
    };
    return clients;
}

} // namespace quorhost::testing
