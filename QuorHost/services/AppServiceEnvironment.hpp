#pragma once

#include "PrylServices/QuorServices.hpp"

#include <QSettings>

#include <memory>

namespace quorhost {

// The service hub's environment in the running app: the app's settings, the system's network path, TLS
// presence sessions and the clients of serviceClients(). The settings must outlive the hub.
prylservices::QuorServices::Environment appServiceEnvironment(QSettings& settings);

// The account's remote voice, and the save, ledger trade and social exchange clients, which hold no
// connection until something starts a request; the presence session is left to the caller.
prylservices::QuorServices::ClientFactories serviceClients();

} // namespace quorhost
