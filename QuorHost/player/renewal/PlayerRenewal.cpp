#include "QuorHost/player/renewal/PlayerRenewal.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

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

PlayerRenewal::PlayerRenewal(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

PlayerRenewal::~PlayerRenewal() = default;

QCoro::Task<> PlayerRenewal::pauseForProfileRenewal()
{
    QPointer<PlayerRenewal> self(this);
    co_await m_surroundings.waitForBackgroundSave();
    if (!self)
        co_return;
    // An automatic save owns the game until it ends: closing the admission beneath it would lose its save.
    const Screen screen = m_surroundings.screen();
    if (!m_core.joined || screen.busy || screen.autosaveRunning)
        throw prylruntime::EmulatorError::native("Please let the current save finish.");
    const auto idle = [self] {
        if (self)
            self->m_surroundings.setBusy(false);
    };
    m_surroundings.setBusy(true);
    m_surroundings.closeSaveAdmission(true);
    co_await releasingOnFailure(m_core.session->pause(), idle);
    if (!self)
        co_return;
    m_surroundings.setPaused(true);
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldPresence->holdSampling();
    m_core.companions.worldOverlay->stop();
    // The run stops polling and answers what the game holds before the credential changes beneath it.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_surroundings.nuzlockeOwner()) {
        co_await releasingOnFailure(owner->pauseForCredentialRenewal(), idle);
        if (!self)
            co_return;
    }
    co_await releasingOnFailure(m_core.companions.saveHub->prepareProfileCredentialRenewal(), idle);
    if (!self)
        co_return;
    const bool persisted = co_await m_surroundings.storePendingSave();
    if (!self)
        co_return;
    m_surroundings.setBusy(false);
    if (!persisted)
        throw prylruntime::EmulatorError::native(
            "The completed save is retained. Retry synchronization before reconnecting.");
}

QCoro::Task<> PlayerRenewal::applyProfileRenewal(
    prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server)
{
    QPointer<PlayerRenewal> self(this);
    if (!m_core.joined || !renewsJoinedCharacter(join, *m_core.joined))
        throw prylnetwork::ServiceProfileError(prylnetwork::ServiceProfileError::Case::invalidResponse);
    const auto idle = [self] {
        if (self)
            self->m_surroundings.setBusy(false);
    };
    m_surroundings.setBusy(true);
    co_await releasingOnFailure(m_core.services->account()->apply(join.provisioning(server)), idle);
    if (!self)
        co_return;
    m_core.services->updatePreferences(
        [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });
    m_surroundings.renewCharacter(join);
    co_await m_surroundings.applyMigrationObedience();
    if (!self)
        co_return;
    // The run sends what waited under the renewed credential; once the service's run is found where the
    // device stands, a failure that held the game is over. A refusal leaves the game held.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_surroundings.nuzlockeOwner()) {
        co_await releasingOnFailure(owner->reauthorize(), idle);
        if (!self)
            co_return;
        m_surroundings.setNuzlockeFailure(false);
    }
    m_core.companions.saveHub->finishProfileCredentialRenewal();
    m_surroundings.setShowingLibrary(false);
    m_surroundings.closeGameMenu();
    m_surroundings.setWantsPlayback(true);
    m_surroundings.setBusy(false);
    co_await m_surroundings.reconcilePlayback();
}

} // namespace quorhost
