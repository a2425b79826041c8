/*
 * Assembles the factories and platform pieces from which the service hub makes its clients.
 * serviceClients() only stores lambdas, so no client exists until one of them is called with an
 * account. appServiceEnvironment() starts from that set, adds the presence factory and bundles it
 * with the settings store and the network path monitor.
 */
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "PrylFeatures/world/GameWorldSession.hpp"
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylServices/social/ServiceSocialExchangeClient.hpp"
#include "PrylSpeech/ServiceSpeechTransport.hpp"

namespace quorhost {

prylservices::QuorServices::ClientFactories serviceClients()
{
    prylservices::QuorServices::ClientFactories clients;
    // Takes its share of the account by value and moves it into the transport; the other factories
    // pass on their HTTP client and clock in the same way.
    clients.transport = [](std::shared_ptr<prylservices::ServiceAccount> account) {
        return std::make_shared<prylspeech::ServiceSpeechTransport>(std::move(account));
    };
    // The save, ledger and social exchange clients send nothing until the online save hub or a trade
    // coordinator starts an action.
    clients.saves = [](std::shared_ptr<prylservices::ServiceAccount> account,
                        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
                        std::shared_ptr<prylnetwork::SpeechScheduler> clock) {
        return std::make_shared<prylservices::ServiceSaveClient>(
            std::move(account), std::move(http), std::move(clock));
    };
    // The return type is spelled out so that whatever create() returns is converted to this shared
    // pointer inside the lambda.
    clients.trades = [](std::shared_ptr<prylservices::ServiceAccount> account,
                         std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
                         std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        -> std::shared_ptr<prylservices::ServiceLedgerTradeClient> {
        return prylservices::trade::ServiceLedgerTradeClient::create(
            std::move(account), std::move(http), std::move(clock));
    };
    clients.socialExchanges = [](std::shared_ptr<prylservices::ServiceAccount> account,
                                  std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
                                  std::shared_ptr<prylnetwork::SpeechScheduler> clock)
        -> std::shared_ptr<prylservices::ServiceSocialExchangeClient> {
        return prylservices::social::ServiceSocialExchangeClient::create(
            std::move(account), std::move(http), std::move(clock));
    };
    return clients;
}

prylservices::QuorServices::Environment appServiceEnvironment(QSettings& settings)
{
    using prylservices::QuorServices;
    QuorServices::ClientFactories clients = serviceClients();
    // The games whose world sessions may publish presence.
    std::set<std::string> supportedROMs = prylfeatures::GameWorldSession::supportedSessionROMs();
    // The set is passed here as a plain lvalue because it is still needed below, where it is moved
    // into the environment. Swapping the two steps would hand presence a moved-from set and leave
    // its list of games unreliable.
    clients.presenceSession = prylpresence::tlsPresenceSessionFactory("Player", supportedROMs);
    // The values go in by position, so their order has to match the one Environment takes them in.
    return QuorServices::Environment { std::make_shared<platform::SettingsStore>(settings), nullptr,
        platform::makeSystemNetworkPathMonitor(), std::move(supportedROMs), std::move(clients) };
}

} // namespace quorhost
