#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"

#include <memory>

// What the service hub drives of the clients of later subsystems: each is switched on and off with the
// save policy or the scene, and drops its connection when the credential changes. Their own modules
// implement them.
namespace prylservices {

class ServiceAccount;

// A service client over the account, its own HTTPS client and scheduler; created inactive. setActive(false)
// and resetConnection() advance its connection revision and finish a request in flight as cancelled.
class ServiceConnectionClient {
public:
    virtual ~ServiceConnectionClient() = default;
    virtual void setActive(bool active) = 0;
    virtual void resetConnection() = 0;
};

// The "/v2/save" client (ServiceSaveClient.hpp).
class ServiceSaveClient;
// The "/v3/trade" client.
class ServiceLedgerTradeClient : public ServiceConnectionClient { };
// The "/v1/social-exchange" client.
class ServiceSocialExchangeClient : public ServiceConnectionClient { };

// The remote speech transport over the account; inactive until told otherwise.
class ServiceSpeechTransport {
public:
    virtual ~ServiceSpeechTransport() = default;
    // False also resets the connection.
    virtual void setActive(bool active) = 0;
    // When active and the account is connected: asks for the relay status of "quor-relay".
    virtual void refresh() = 0;
    // Keeps the diagnostics, drops the network transport.
    virtual void resetConnection() = 0;
};

} // namespace prylservices
