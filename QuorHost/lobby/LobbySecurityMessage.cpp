/*
 * Empties the security message on behalf of the view.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

namespace quorhost {

void QuorProfileLobbyModel::clearSecurityMessage()
{
    setSecurityMessage("");
}

} // namespace quorhost
