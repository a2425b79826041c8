/*
 * Reduces the connection facts to one badge case through ordered early returns, where the first
 * match wins, and maps that case to its text.
 */
#include "PrylServices/GameConnectionDisplayState.hpp"

namespace prylservices {

GameConnectionDisplayState GameConnectionDisplayState::resolve(bool manualOffline, NetworkPath network,
    bool hasCredential, PresenceStatus presence, SaveSynchronization saveSynchronization)
{
    if (manualOffline || network == NetworkPath::unavailable)
        return offline;
    if (network == NetworkPath::unknown)
        return checking;
    // Reconnecting shows as offline, not connecting, and a missing credential outranks even a
    // connected presence.
    if (!hasCredential || presence == PresenceStatus::credentialRejected
        || presence == PresenceStatus::reconnecting)
        return offline;
    // Tested before presence, so a running sync shows as syncing even when presence is not yet
    // connected.
    if (saveSynchronization == SaveSynchronization::inProgress)
        return syncing;
    if (presence != PresenceStatus::connected)
        return connecting;
    if (saveSynchronization == SaveSynchronization::accepted)
        return online;
    // Left for a connected presence whose synchronization is still required.
    return saveSyncRequired;
}

const char* GameConnectionDisplayState::label() const
{
    switch (value_) {
    case Case::checking:
        return "CHECKING CONNECTION";
    case Case::offline:
        return "OFFLINE";
    case Case::connecting:
        return "CONNECTING";
    case Case::saveSyncRequired:
        return "SAVE SYNC REQUIRED";
    case Case::syncing:
        return "SYNCING";
    case Case::online:
        return "ONLINE";
    }
    return "OFFLINE";
}

} // namespace prylservices
