#pragma once

#include "PrylServices/QuorServices.hpp"

#include <QSettings>

#include <memory>

namespace quorhost {

// The service hub's environment in the running app: the app's settings, the system's network path, TLS
// presence sessions, and idle speech and save-service clients until their own subsystems land. The
// settings must outlive the hub.
prylservices::QuorServices::Environment appServiceEnvironment(QSettings& settings);

// Speech and save-service clients that hold no connection; the presence session is left to the caller.
prylservices::QuorServices::ClientFactories idleServiceClients();

} // namespace quorhost
