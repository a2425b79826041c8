#pragma once

#include "PrylServices/QuorServices.hpp"

#include <QSettings>

#include <memory>

namespace quorhost {

// The service hub's environment in the running app: the app's settings, the system's network path, TLS
// presence sessions, the account's remote voice, the save and ledger trade clients, and idle exchange
// clients until their own subsystems land. The settings must outlive the hub.
prylservices::QuorServices::Environment appServiceEnvironment(QSettings& settings);

// Clients that hold no connection until something starts a request: idle speech and exchange clients and
// the save and ledger trade clients; the presence session is left to the caller.
prylservices::QuorServices::ClientFactories idleServiceClients();

} // namespace quorhost
