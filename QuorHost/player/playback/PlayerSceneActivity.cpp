/*
 * Carries a change of the window's activity through saving, the display, the clocks, the services
 * and playback. Leaving closes save admission and stops the frames first, then waits for a save or
 * suspends the hub, and only then tells the companions; returning waits for that save before
 * anything restarts. Both ways end in reconcilePlayback, which decides whether the game runs.
 */
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"

#include "QuorHost/display/GameFrameSource.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerPlayback::setSceneActive(bool active)
{
    if (active == m_core.sceneActive)
        co_return;
    m_surroundings.noteSceneActive(active);
    QPointer<PlayerPlayback> self(this);
    if (active) {
        // The save started on leaving ends before the display and playback restart.
        co_await m_surroundings.waitForBackgroundSave();
        // The window may have been left again during the wait; the newer call then applies its own
        // state, and this one drops out.
        if (self && m_core.sceneActive)
            co_await applySceneToCompanions(true);
        co_return;
    }

    m_surroundings.collapseChat();
    // Asked before closeSaveAdmission pauses the stage, shuts admission and advances the
    // lifecycle, so the answer reflects the game as it was.
    const bool saveWanted = m_surroundings.wantsBackgroundSave();
    closeSaveAdmission(true);
    m_displayFrames.setActive(false);
    pauseDisplayLink(true);
    if (m_surroundings.backgroundSaveRunning())
        co_await m_surroundings.waitForBackgroundSave();
    else if (saveWanted && m_surroundings.supportsBackgroundSave(m_core.ownedCartridge->romID))
        co_await m_surroundings.runBackgroundSave();
    else
        co_await m_core.companions.saveHub->suspendForBackground();
    if (self && !m_core.sceneActive)
        co_await applySceneToCompanions(false);
}

QCoro::Task<> PlayerPlayback::applySceneToCompanions(bool active)
{
    if (!active) {
        m_core.companions.worldOverlay->stop();
        m_core.companions.readAloud->stop();
        m_core.companions.worldPresence->stop();
    }
    // This path reconciles below, so the policy reaction leaves the reconciliation to it.
    setServicesSceneActive(active);
    m_displayFrames.setActive(active);
    pauseDisplayLink(!active || m_displayFrames.ownsDisplayClock());
    // A leftover interruption would keep reconcilePlayback from playing.
    if (active)
        m_stage.audioInterruptionPending = false;
    co_await reconcilePlayback();
}

void PlayerPlayback::setServicesSceneActive(bool active)
{
    m_updatingScenePolicy = true;
    m_core.services->setSceneActive(active);
    m_updatingScenePolicy = false;
}

} // namespace quorhost
