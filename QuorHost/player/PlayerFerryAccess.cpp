/*
 * Swaps in the ferry account access, first invalidating a different one still held.
 */
#include "QuorHost/player/PlayerModel.hpp"

namespace quorhost {

void PlayerModel::configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access)
{
    if (m_ferryAccount && m_ferryAccount != access)
        m_ferryAccount->invalidate();
    m_ferryAccount = std::move(access);
}

} // namespace quorhost
