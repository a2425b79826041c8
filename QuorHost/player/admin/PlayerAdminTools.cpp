/*
 * Holds the shared state of the private tools and the short calls that change it from outside an
 * edit. revokeEdit and closeAdmission stop a running edit, while noteCompletedSave leaves a digest
 * on its scope for later recovery. The Radical Red switch is remembered here and pushed to the
 * session when the owned ROM matches.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"

namespace quorhost {

namespace {

// The switch is pushed on its own; a refusal changes nothing the player sees.
QCoro::Task<> pushRadicalRedAdmin(prylruntime::EmulatorSession& session, bool on)
{
    try {
        co_await session.setRadicalRedAdmin(on);
    } catch (...) {
    }
}

} // namespace

PlayerAdminTools::PlayerAdminTools(const PlayerCore& core, Surroundings surroundings)
    : m_core(core)
    , m_surroundings(std::move(surroundings))
{
}

PlayerAdminTools::~PlayerAdminTools() = default;

void PlayerAdminTools::setRecoveryPending(bool pending)
{
    // Notifies on a real change, so repeating the same value stays silent.
    if (std::exchange(m_adminRecoveryPending, pending) != pending)
        m_surroundings.recoveryChanged();
}

void PlayerAdminTools::revokeEdit()
{
    if (m_adminNativeScope)
        m_adminNativeScope->revoke();
}

void PlayerAdminTools::noteCompletedSave(const QUuid& token, const prylruntime::ValidatedSaveImage& image)
{
    // A save made before the edit was applied does not contain it, so its digest must not be
    // recorded.
    if (m_adminNativeScope && m_adminNativeScope->applied && m_adminNativeScope->token == token)
        m_adminNativeScope->completedSaveDigest = image.digest;
}

void PlayerAdminTools::closeAdmission()
{
    revokeEdit();
    cancelAllAdminLeases();
    m_adminXPReadyAt = 0;
    m_adminXPResumeReadyAt = 0;
    m_adminXPResumeAfter = 0;
}

void PlayerAdminTools::forgetEncounterReceipt(const QUuid& token, std::uint64_t generation)
{
    // Both values must match, so a late call for an earlier generation leaves a newer receipt
    // alone.
    if (m_nuzlockeEncounterReceipt && m_nuzlockeEncounterReceipt->token == token
        && m_nuzlockeEncounterReceipt->generation == generation)
        m_nuzlockeEncounterReceipt.reset();
}

void PlayerAdminTools::setRadicalRedAdmin(bool on)
{
    if (on == m_radicalRedAdminEntitled)
        return;
    m_radicalRedAdminEntitled = on;
    applyRadicalRedAdmin();
}

void PlayerAdminTools::applyRadicalRedAdmin()
{
    if (!m_core.ownedCartridge
        || m_core.ownedCartridge->romID != prylruntime::GameSaveProfile::radicalRed().romSHA1())
        return;
    // Not awaited: the caller goes on before the push has necessarily finished.
    pushRadicalRedAdmin(*m_core.session, m_radicalRedAdminEntitled);
}

} // namespace quorhost
