/*
 * Completes the save that follows a private edit, and recovers it when that save did not finish.
 * finishAdminSave waits for an idle game, gives input back, saves and throws unless the result is
 * confirmed. After a failure, the recovery token and digest tell retryAdminSave whether to
 * synchronize a completed save, store a pending one or save the edited game again. None of these
 * paths applies the edit a second time.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

namespace quorhost {

QCoro::Task<> PlayerAdminTools::finishAdminSave(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    // Nothing more reaches the game through this edit.
    if (scope->cheatPermit)
        scope->cheatPermit->revoke();
    if (scope->mutationPermit)
        scope->mutationPermit->revoke();
    // The wait advances the game through the reservation, so it has to come before the release
    // below.
    AdminIdleGame idle = co_await adminIdle(cartridge, scope, reservation);
    const QPointer<PlayerAdminTools> self(this);
    co_await m_core.session->releaseInputReservation(reservation);
    if (!self)
        co_return;
    // Cleared once released, so that a failure in the save does not make the cleanup release it
    // again.
    scope->reservation.reset();
    m_surroundings.setAutosaving(true);
    // The session that saw the game ready is the one handed on for saving.
    const bool saved = co_await m_surroundings.saveGame(std::move(idle.autoSave), cartridge.token);
    if (!self)
        co_return;
    // A true result is not enough. If the save succeeded but the policy left online during the
    // wait, this is false and the edit goes to recovery.
    const bool confirmed = saved
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online
        && m_core.companions.saveHub->canStartOrdinaryAutosave(cartridge.token, cartridge.romID);
    // Lowered before the throw, so a failed save does not leave the flag set.
    m_surroundings.setAutosaving(false);
    if (!confirmed)
        throw prylruntime::EmulatorError::native(
            "The edit is retained, but the completed save still needs synchronization.");
}

namespace {

const char* const retryRefusalText = "Keep this character open and reconnect before retrying its save.";

} // namespace

// The flag is changed last because it can notify the surroundings, which then find the token and
// digest already empty.
void PlayerAdminTools::clearAdminRecovery()
{
    m_adminRecoveryToken.reset();
    m_adminRecoveryDigest.reset();
    setRecoveryPending(false);
}

// Picks the step that repeats the least work: a known digest needs synchronizing, a pending
// battery save needs storing, and otherwise the game is saved anew. A refusal changes nothing, so
// the player can try again.
QCoro::Task<QString> PlayerAdminTools::retryAdminSave()
{
    if (!m_adminRecoveryPending || m_surroundings.standing().busy || !m_core.sceneActive
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != m_adminRecoveryToken
        || m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    if (m_adminRecoveryDigest)
        co_return co_await synchronizeAdminSave();
    if (m_core.session->pendingBatterySave())
        co_return co_await storePendingAdminSave();
    co_return co_await saveAdminEditAgain();
}

QCoro::Task<QString> PlayerAdminTools::synchronizeAdminSave()
{
    const QPointer<PlayerAdminTools> self(this);
    m_surroundings.setBusy(true);
    std::exception_ptr failure;
    try {
        co_await m_core.session->pause();
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the stored failure is handled, since lowering the busy flag uses a member.
    if (!self)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    if (failure) {
        m_surroundings.setBusy(false);
        std::rethrow_exception(failure);
    }
    const bool ready = co_await m_core.companions.saveHub->prepareForPlayback();
    if (!self)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    const auto admission = m_core.companions.saveHub->tradeAdmission();
    // Lowered before the checks that may throw, because retryAdminSave refuses while the standing
    // is busy.
    m_surroundings.setBusy(false);
    // The hub being ready does not prove that this edit arrived: the digest at its head must equal
    // the one remembered. With an earlier save still at the head, recovery stays pending.
    if (!ready || !m_core.sceneActive || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != m_adminRecoveryToken || !admission
        || admission->head.digest != m_adminRecoveryDigest)
        throw prylruntime::EmulatorError::native(
            "The completed private save is retained; synchronization still needs recovery.");
    clearAdminRecovery();
    // The game stays paused until the player returns to it.
    m_surroundings.setWantsPlayback(true);
    m_surroundings.setMessage(QString());
    co_return QStringLiteral("Private edit saved and synchronized. Return to Game to continue.");
}

QCoro::Task<QString> PlayerAdminTools::storePendingAdminSave()
{
    const QPointer<PlayerAdminTools> self(this);
    // Copied before storing, which may remove the pending save. retryAdminSave has already tested
    // that there is one.
    std::vector<std::uint8_t> kept = m_core.session->pendingBatterySave()->image.bytes();
    co_await m_surroundings.storePendingSave();
    if (!self || !m_core.ownedCartridge)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    // Still pending means that storing did not succeed, so the edited game is saved again.
    if (m_core.session->pendingBatterySave())
        co_return co_await saveAdminEditAgain();
    const auto stored
        = co_await ProvenSavedWorldIdentity::validate(m_core.ownedCartridge->romID, std::move(kept));
    if (!self)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    if (!stored)
        co_return co_await saveAdminEditAgain();
    // With the digest known, the second pass through retryAdminSave repeats its checks and takes
    // the synchronizing branch, so the two do not call each other endlessly.
    m_adminRecoveryDigest = stored->imageDigest;
    co_return co_await retryAdminSave();
}

QCoro::Task<QString> PlayerAdminTools::saveAdminEditAgain()
{
    if (!m_core.ownedCartridge)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    if (!m_core.companions.saveHub->canStartOrdinaryAutosave(cartridge.token, cartridge.romID))
        throw prylruntime::EmulatorError::native("The edit remains paused until its save can safely resume.");
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    m_surroundings.setBusy(true);
    // Made directly rather than through openAdminNativeScope, so the standing is first checked
    // inside adminIdle. The applied flag set below also lets noteCompletedSave record a digest on
    // this scope.
    auto scope = std::make_shared<AdminNativeScope>(cartridge.token, m_core.lifecycleGeneration);
    // The edit is already in the game.
    scope->applied = true;
    m_adminNativeScope = scope;
    std::exception_ptr failure;
    try {
        co_await session->pause();
        const auto identity = co_await session->cartridgeIdentity();
        scope->reservation = co_await session->reserveInput(identity.generation, identity.romSHA1);
        co_await finishAdminSave(cartridge, scope, scope->reservation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw prylruntime::EmulatorError::native(retryRefusalText);
    if (failure) {
        // A save completed on the way is the one the next retry synchronises.
        if (scope->completedSaveDigest)
            m_adminRecoveryDigest = scope->completedSaveDigest;
        // Still set when the failure came before finishAdminSave gave input back; after that it is
        // empty and there is nothing to release.
        if (scope->reservation) {
            try {
                co_await session->releaseInputReservation(scope->reservation);
            } catch (...) {
                // Revoking the scope below cancels it in any case.
            }
        }
        if (!self)
            throw prylruntime::EmulatorError::native(retryRefusalText);
        closeAdminNativeScope(scope);
        m_surroundings.setBusy(false);
        try {
            co_await session->pause();
        } catch (...) {
            // The game was paused for the edit; the failure that ended the retry is the one to report.
        }
        std::rethrow_exception(failure);
    }
    closeAdminNativeScope(scope);
    m_surroundings.setBusy(false);
    clearAdminRecovery();
    // Playback is wanted again and reconciled at once, whereas synchronizeAdminSave leaves the
    // game paused.
    m_surroundings.setWantsPlayback(true);
    m_surroundings.setMessage(QString());
    co_await m_surroundings.reconcilePlayback();
    co_return QStringLiteral("Private edit saved and synchronized.");
}

} // namespace quorhost
