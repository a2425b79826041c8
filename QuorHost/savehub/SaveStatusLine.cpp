/*
 * Replaces one status, matched word for word, while the policy is checking or online; under
 * another policy, or for another text, the published status passes through unchanged.
 */
#include "QuorHost/savehub/SaveStatusLine.hpp"

namespace quorhost {

std::string shownSaveStatus(const std::string& published, prylservices::QuorServices::SavePolicy policy)
{
    using Policy = prylservices::QuorServices::SavePolicy;
    if (published == "Reconnect to synchronize your save."
        && (policy == Policy::checking || policy == Policy::online))
        return "Server synchronization pending · reconnecting…";
    return published;
}

} // namespace quorhost
