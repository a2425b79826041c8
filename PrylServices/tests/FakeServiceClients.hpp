/*
 * Replaces three of the factories in a set of client factories, so that the clients they make
 * share one HTTP client and one clock chosen by the caller.
 */
#pragma once

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"

#include <memory>

namespace prylservices::doubles {

// `clients` with save, ledger trade and social exchange clients that talk to the service fake over `http`.
inline QuorServices::ClientFactories withFakeServiceClients(QuorServices::ClientFactories clients,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    // The shared pointers are captured by value, so the factory keeps both alive after this
    // function returns; the last two factory arguments are ignored.
    clients.saves = [http, clock](auto account, auto, auto) {
        return std::make_shared<ServiceSaveClient>(account, http, clock);
    };
    clients.trades = [http, clock](auto account, auto, auto) -> std::shared_ptr<ServiceLedgerTradeClient> {
        return trade::ServiceLedgerTradeClient::create(account, http, clock);
    };
    clients.socialExchanges
        = [http, clock](auto account, auto, auto) -> std::shared_ptr<ServiceSocialExchangeClient> {
        return social::ServiceSocialExchangeClient::create(account, http, clock);
    };
    // Factories not assigned above pass through as they came in.
    return clients;
}

} // namespace prylservices::doubles
