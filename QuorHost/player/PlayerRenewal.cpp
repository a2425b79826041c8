#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"

#include <QPointer>

namespace quorhost {

namespace {

// The renewal describes the character already joined.
bool renewsJoinedCharacter(const prylservices::ServiceProfileJoin& join, const JoinedCharacter& joined)
{
    const auto& renewed = join.profile;
    const auto& current = joined.profile;
    return renewed.id == current.id && join.authorityAccount == joined.authorityAccount
        && renewed.rom == current.rom && renewed.nuzlocke() == current.nuzlocke()
        && renewed.seedVersion == current.seedVersion && renewed.rulesVersion == current.rulesVersion
        && renewed.region == current.region && renewed.regionRevision == current.regionRevision;
}

// Awaits `step`; when it fails, `release` runs before the failure is rethrown.
template <typename Release> QCoro::Task<> releasingOnFailure(QCoro::Task<> step, Release release)
{
    try {
        co_await std::move(step);
    } catch (...) {
        release();
        throw;
    }
}

} // namespace

QCoro::Task<> PlayerModel::pauseForProfileRenewal()
{
    QPointer<PlayerModel> self(this);
    co_await m_saves->waitForBackgroundSave();
    if (!self)
        co_return;
    // An automatic save owns the game until it ends: closing the admission beneath it would lose its save.
    if (!m_core.joined || m_busy || m_saves->autosaveRunning())
        throw prylruntime::EmulatorError::native("Please let the current save finish.");
    const auto idle = [self] {
        if (self)
            self->setBusy(false);
    };
    setBusy(true);
    closeSaveAdmission(true);
    co_await releasingOnFailure(m_core.session->pause(), idle);
    if (!self)
        co_return;
    setPaused(true);
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldPresence->holdSampling();
    m_core.companions.worldOverlay->stop();
    // The run stops polling and answers what the game holds before the credential changes beneath it.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_nuzlocke->owner()) {
        co_await releasingOnFailure(owner->pauseForCredentialRenewal(), idle);
        if (!self)
            co_return;
    }
    co_await releasingOnFailure(m_core.companions.saveHub->prepareProfileCredentialRenewal(), idle);
    if (!self)
        co_return;
    const bool persisted = co_await m_saves->persistPendingSave(false);
    if (!self)
        co_return;
    setBusy(false);
    if (!persisted)
        throw prylruntime::EmulatorError::native(
            "The completed save is retained. Retry synchronization before reconnecting.");
}

QCoro::Task<> PlayerModel::applyProfileRenewal(
    prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server)
{
    QPointer<PlayerModel> self(this);
    if (!m_core.joined || !renewsJoinedCharacter(join, *m_core.joined))
        throw prylnetwork::ServiceProfileError(prylnetwork::ServiceProfileError::Case::invalidResponse);
    const auto idle = [self] {
        if (self)
            self->setBusy(false);
    };
    setBusy(true);
    co_await releasingOnFailure(m_core.services->account()->apply(join.provisioning(server)), idle);
    if (!self)
        co_return;
    m_core.services->updatePreferences(
        [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });
    m_core.joined->profile = join.profile;
    m_core.joined->expiresAt = join.expiresAt;
    co_await applyMigrationObedience();
    if (!self)
        co_return;
    // The run sends what waited under the renewed credential; once the service's run is found where the
    // device stands, a failure that held the game is over. A refusal leaves the game held.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_nuzlocke->owner()) {
        co_await releasingOnFailure(owner->reauthorize(), idle);
        if (!self)
            co_return;
        m_nuzlockeFailure = false;
    }
    m_core.companions.saveHub->finishProfileCredentialRenewal();
    setShowingLibrary(false);
    if (m_menuPresented) {
        m_menuPresented = false;
        emit menuPresentedChanged();
    }
    m_wantsPlayback = true;
    setBusy(false);
    co_await reconcilePlayback();
}

} // namespace quorhost
