#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"

namespace quorhost {

void PlayerPlayback::watchForUnresponsiveGame()
{
    if (m_stage.gameUnresponsive())
        return;
    // Once abandoned, the session answers every request at once, so that leaving and quitting go on without
    // the game.
    if (!m_core.session->abandonIfUnresponsive())
        return;
    m_stage.wantsPlayback = false;
    m_stage.setGameUnresponsive(true);
}

} // namespace quorhost
