#pragma once

#include <functional>
#include <memory>

namespace platform {

// What the device's network allows now.
enum class NetworkPathStatus { satisfied, unsatisfied, requiresConnection, unknown };

// Reports the network path once at start and at every change, on the main thread.
class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;
    // Main thread only; the handler is called on the main thread, never inside start().
    virtual void start(std::function<void(NetworkPathStatus)> handler) = 0;
    virtual void cancel() = 0;
};

// Over QNetworkInformation (its default backend, else "glib"); with no backend, reports the network as
// reachable and lets requests fail on their own.
std::unique_ptr<NetworkPathMonitor> makeSystemNetworkPathMonitor();

} // namespace platform
