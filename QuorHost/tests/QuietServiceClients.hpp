#pragma once

#include "PrylServices/QuorServices.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include <memory>

namespace quorhost::tests {

// The app's service clients with a voice that sends nothing, not even the relay status checks the hub
// asks for, so that tests of other features see no speech traffic.
inline prylservices::QuorServices::ClientFactories quietServiceClients()
{
    class SilentSpeechTransport final : public prylservices::ServiceSpeechTransport {
    public:
        void setActive(bool) override { }
        void refresh() override { }
        void resetConnection() override { }
    };
    auto clients = serviceClients();
    clients.transport = [](std::shared_ptr<prylservices::ServiceAccount>) {
        return std::make_shared<SilentSpeechTransport>();
    };
    return clients;
}

} // namespace quorhost::tests
