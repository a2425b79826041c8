#include "QuorHost/player/PlayerModel.hpp"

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

} // namespace

QCoro::Task<> PlayerModel::pauseForProfileRenewal()
{
    QPointer<PlayerModel> self(this);
    co_await waitForBackgroundSave();
    if (!self)
        co_return;
    if (!m_joined || m_busy)
        throw prylruntime::EmulatorError::native("Please let the current save finish.");
    setBusy(true);
    closeSaveAdmission(true);
    try {
        co_await m_session->pause();
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    setPaused(true);
    m_companions.audio->stop();
    m_companions.readAloud->stop();
    m_companions.worldPresence->holdSampling();
    m_companions.worldOverlay->stop();
    try {
        co_await m_companions.saveHub->prepareProfileCredentialRenewal();
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    const bool persisted = co_await persistPendingSave(false);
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
    if (!m_joined || !renewsJoinedCharacter(join, *m_joined))
        throw prylnetwork::ServiceProfileError(prylnetwork::ServiceProfileError::Case::invalidResponse);
    setBusy(true);
    try {
        co_await m_services->account()->apply(join.provisioning(server));
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    m_services->updatePreferences(
        [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });
    m_joined->profile = join.profile;
    m_joined->expiresAt = join.expiresAt;
    co_await applyMigrationObedience();
    if (!self)
        co_return;
    m_companions.saveHub->finishProfileCredentialRenewal();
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
