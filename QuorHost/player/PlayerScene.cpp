/*
 * Takes the game into and out of the active scene. Leaving settles its save before the companions
 * are told; returning first waits for that save. Both ways meet in one step that switches
 * companions, services and display, then reconciles playback.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerModel::setSceneActive(bool active)
{
    if (active == m_core.sceneActive)
        co_return;
    m_core.sceneActive = active;
    emit sceneActiveChanged(active);
    QPointer<PlayerModel> self(this);
    if (active) {
        // The save started on leaving ends before the display and playback restart.
        co_await m_saves->waitForBackgroundSave();
        if (self && m_core.sceneActive)
            co_await applySceneToCompanions(true);
        co_return;
    }

    setChatExpanded(false);
    // Asked before admission closes and the display pauses, so the answer describes the game as it
    // was left.
    const bool saveWanted = m_saves->wantsBackgroundSave();
    closeSaveAdmission(true);
    m_displayFrames.setActive(false);
    pauseDisplayLink(true);
    if (m_saves->backgroundSaveRunning())
        co_await m_saves->waitForBackgroundSave();
    else if (saveWanted && m_saves->supportsBackgroundSave(m_core.ownedCartridge->romID))
        co_await m_saves->runBackgroundSave();
    else
        co_await m_core.companions.saveHub->suspendForBackground();
    // If the scene came back while the save ran, the later call owns the companions; going on here
    // would stop what it started.
    if (self && !m_core.sceneActive)
        co_await applySceneToCompanions(false);
}

QCoro::Task<> PlayerModel::applySceneToCompanions(bool active)
{
    if (!active) {
        m_core.companions.worldOverlay->stop();
        m_core.companions.readAloud->stop();
        m_core.companions.worldPresence->stop();
    }
    // This path reconciles below, so the policy reaction leaves the reconciliation to it.
    m_updatingScenePolicy = true;
    m_core.services->setSceneActive(active);
    m_updatingScenePolicy = false;
    m_displayFrames.setActive(active);
    // Even in an active scene the link stays paused when the display frames own the clock.
    pauseDisplayLink(!active || m_displayFrames.ownsDisplayClock());
    if (active)
        m_stage.audioInterruptionPending = false;
    co_await reconcilePlayback();
}

} // namespace quorhost
