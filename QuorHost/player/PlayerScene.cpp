#include "QuorHost/player/PlayerModel.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>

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
        co_await waitForBackgroundSave();
        if (self && m_core.sceneActive)
            co_await applySceneToCompanions(true);
        co_return;
    }

    setChatExpanded(false);
    const bool saveWanted = wantsBackgroundSave();
    closeSaveAdmission(true);
    m_displayFrames.setActive(false);
    pauseDisplayLink(true);
    if (m_backgroundSave) {
        co_await waitForBackgroundSave();
        if (self && !m_core.sceneActive)
            co_await applySceneToCompanions(false);
        co_return;
    }
    if (saveWanted && supportsBackgroundSave(m_core.ownedCartridge->romID)) {
        co_await runBackgroundSave();
        co_return;
    }
    co_await m_core.companions.saveHub->suspendForBackground();
    if (self && !m_core.sceneActive)
        co_await applySceneToCompanions(false);
}

bool PlayerModel::supportsBackgroundSave(const std::string& romSHA1) const
{
    if (m_environment.supportsBackgroundSave)
        return m_environment.supportsBackgroundSave(romSHA1);
    return prylfeatures::GameAutoSaveSession::supports(romSHA1);
}

bool PlayerModel::wantsBackgroundSave() const
{
    // The meeting menu and controlled trade gameplay belong to companions that never hold the game here.
    return m_core.ownedCartridge
        && m_core.companions.saveHub->canStartOrdinaryAutosave(
            m_core.ownedCartridge->token, m_core.ownedCartridge->romID)
        && m_loaded && m_wantsPlayback && !m_busy && !m_showingLibrary && !m_importerPresented
        && !m_core.companions.saveHub->hasTradePreparation()
        && !m_core.companions.saveHub->isControllingGameplay();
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
    pauseDisplayLink(!active || m_displayFrames.ownsDisplayClock());
    if (active)
        m_audioInterruptionPending = false;
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerModel::waitForBackgroundSave()
{
    while (m_backgroundSave) {
        QFuture<void> finished = m_backgroundSave->future();
        co_await finished;
    }
}

QCoro::Task<> PlayerModel::runBackgroundSave()
{
    QPointer<PlayerModel> self(this);
    const QUuid id = QUuid::createUuid();
    m_backgroundExecution = true;
    m_backgroundSaveScope = BackgroundSaveScope { id, m_core.ownedCartridge->token,
        m_core.lifecycleGeneration, m_core.services->account()->credentialRevision(),
        autosaveUptime() + std::chrono::duration<double>(m_environment.backgroundSaveLimit).count() };
    auto running = std::make_shared<QPromise<void>>();
    running->start();
    m_backgroundSave = running;

    m_backgroundSaveWatchdog = std::make_unique<QTimer>();
    m_backgroundSaveWatchdog->setSingleShot(true);
    QObject::connect(
        m_backgroundSaveWatchdog.get(), &QTimer::timeout, this, [this, id] { expireBackgroundSave(id); });
    m_backgroundSaveWatchdog->start(m_environment.backgroundSaveLimit);

    if (m_backgroundSaveScope && m_backgroundSaveScope->id == id && permitsBackgroundSave())
        co_await saveBeforeLeavingGame(false);
    if (self) {
        try {
            co_await m_core.session->pause();
        } catch (const std::exception&) {
            // The save below commits whatever the game completed; a failed pause changes nothing there.
        }
    }
    if (self)
        co_await persistPendingSave(false);
    if (self)
        co_await m_core.companions.saveHub->suspendForBackground();
    if (self) {
        m_core.companions.worldPresence->stop();
        m_updatingScenePolicy = true;
        m_core.services->setSceneActive(false);
        m_updatingScenePolicy = false;
        if (m_backgroundSaveScope && m_backgroundSaveScope->id == id) {
            m_backgroundSaveScope.reset();
            m_backgroundSaveWatchdog.reset();
        }
        endBackgroundExecution();
        if (m_backgroundSave == running)
            m_backgroundSave.reset();
    }
    running->finish();
    if (self && !m_core.sceneActive)
        co_await applySceneToCompanions(false);
}

void PlayerModel::expireBackgroundSave(const QUuid& id)
{
    if (!m_backgroundSaveScope || m_backgroundSaveScope->id != id)
        return;
    m_backgroundSaveScope.reset();
    closeSaveAdmission(true);
    endBackgroundExecution();
    // The save itself still runs its remaining steps; the game is paused unless a newer lifecycle owns it.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const std::optional<QUuid> cartridge
        = m_core.ownedCartridge ? std::optional(m_core.ownedCartridge->token) : std::nullopt;
    [](QPointer<PlayerModel> self, std::uint64_t lifecycle, std::optional<QUuid> cartridge) -> QCoro::Task<> {
        if (!self || !self->m_backgroundSave || self->m_core.lifecycleGeneration != lifecycle)
            co_return;
        const std::optional<QUuid> owned
            = self->m_core.ownedCartridge ? std::optional(self->m_core.ownedCartridge->token) : std::nullopt;
        if (owned != cartridge)
            co_return;
        try {
            co_await self->m_core.session->pause();
        } catch (const std::exception&) {
            // A game that cannot pause has stopped already.
        }
    }(this, lifecycle, cartridge);
}

void PlayerModel::endBackgroundExecution()
{
    m_backgroundExecution = false;
}

} // namespace quorhost
