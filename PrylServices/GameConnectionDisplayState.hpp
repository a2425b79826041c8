#pragma once

#include "PrylServices/PresenceSession.hpp"

namespace prylservices {

// The game screen's connection badge: a pure function of what the service hub knows.
class GameConnectionDisplayState {
public:
    enum class Case { checking, offline, connecting, saveSyncRequired, syncing, online };
    static constexpr Case checking = Case::checking;
    static constexpr Case offline = Case::offline;
    static constexpr Case connecting = Case::connecting;
    static constexpr Case saveSyncRequired = Case::saveSyncRequired;
    static constexpr Case syncing = Case::syncing;
    static constexpr Case online = Case::online;

    // What the network monitor last reported; a path that needs a connection set up counts as available.
    enum class NetworkPath { unknown, available, unavailable };
    // Where the online save hub stands with bringing the device's and the service's saves into agreement.
    enum class SaveSynchronization { required, inProgress, accepted };

    constexpr GameConnectionDisplayState(Case value)
        : value_(value)
    {
    }

    static GameConnectionDisplayState resolve(bool manualOffline, NetworkPath network, bool hasCredential,
        PresenceStatus presence, SaveSynchronization saveSynchronization);

    Case value() const { return value_; }
    const char* label() const;
    bool operator==(const GameConnectionDisplayState&) const = default;

private:
    Case value_;
};

} // namespace prylservices
