#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"

#include "PrylRuntime/session/SessionClock.hpp"

namespace quorhost {

void PlayerPlayback::watchForUnresponsiveGame()
{
    if (m_stage.gameUnresponsive())
        return;
    const auto since = m_core.session->frameRunningSince();
    if (!since || prylruntime::systemUptime() - *since < unresponsiveAfterSeconds)
        return;
    // The emulator thread is stuck inside the game's frame and will not come back: from now on the session
    // answers every request at once, so that leaving and quitting go on without the game.
    m_core.session->abandon();
    m_stage.wantsPlayback = false;
    m_stage.setGameUnresponsive(true);
}

} // namespace quorhost
