/*
 * Settles Nuzlocke progress that an interrupted session left unsynchronised, and closes runs that
 * are over. A checkpoint can be found while a game is being opened, where the load is stopped even
 * when recovery succeeds, or while a game is held, where the game is put away afterwards. The held
 * path connects a presence lease when no presence is running, the opening path in every case. The
 * tasks keep their own pointer to the run owner and test a QPointer after waits, since the run or
 * this object may go meanwhile.
 */
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeAvailability.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

namespace quorhost {

namespace {

const char* const cannotStartText = "This build cannot safely start Nuzlocke mode yet.";
const char* const recoveredRejoinText
    = "Nuzlocke progress recovered. Rejoin this character to load the synchronized save.";

QString endedText()
{
    return QStringLiteral("This Nuzlocke run has ended. Its final progress is synchronized.");
}

QString recoveredText()
{
    return QStringLiteral(
        "Nuzlocke progress recovered. Select your character to continue from the synchronized save.");
}

} // namespace

std::shared_ptr<RecoveryPresenceLease> PlayerNuzlockeRun::makeRecoveryLease(
    const std::string& rom, const std::string& character)
{
    // The lease is shared and may outlive this object, so its callback holds a QPointer instead of
    // this.
    return RecoveryPresenceLease::create(
        m_core.services->account(), rom, character, [self = QPointer<PlayerNuzlockeRun>(this), character] {
            return playsCharacter(self, character) && self->m_core.sceneActive;
        });
}

QCoro::Task<std::optional<Bytes>> PlayerNuzlockeRun::prepareBeforeLoad(
    prylcore::CartridgeImage rom, std::string romID)
{
    // A character outside Nuzlocke mode gets no seed, and no run owner is made for it.
    if (!m_core.joined || !m_core.joined->profile.nuzlocke())
        co_return std::nullopt;
    const JoinedCharacter character = *m_core.joined;
    const auto& profile = character.profile;
    if (!QuorNuzlockeAvailability::appRuntimeReady(m_bundleIdentifier) || !profile.supportsNuzlockeRules()
        || profile.runEnded() || profile.rom != romID)
        throw prylruntime::EmulatorError::native(cannotStartText);
    if (!m_owner)
        m_owner = makeRunOwner();
    // Held locally, because m_owner may be cleared or replaced during the waits below.
    const std::shared_ptr<QuorNuzlockeOwner> owner = m_owner;
    const QPointer<PlayerNuzlockeRun> self(this);
    const auto checkpoint = co_await owner->pendingRecoveryCheckpoint();
    if (!checkpoint) {
        // A run replaced during the wait must not seed this load.
        if (!self || m_owner != owner)
            co_return std::nullopt;
        co_return co_await owner->seedBeforeLoad(romID);
    }
    // An interrupted session left a checkpoint: the game is loaded only to settle it with the service.
    const auto session = m_core.session;
    co_await session->load(std::move(rom), std::nullopt, std::nullopt, checkpoint->seed);
    if (!self)
        throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
    const auto lease = makeRecoveryLease(romID, profile.id);
    try {
        co_await lease->connect();
        if (!self)
            throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
        m_core.services->saves()->setActive(true);
        co_await owner->recoverPending(
            session, character.authorityAccount, saveSender(self, profile.id, false, lease), std::nullopt);
    } catch (...) {
        // The lease ends on failure too, and the first error goes on to the caller.
        lease->invalidate();
        throw;
    }
    // The settled owner is dropped so that the next open makes a new one, unless another run has
    // taken its place.
    if (self && m_owner == owner)
        m_owner.reset();
    lease->invalidate();
    if (self)
        m_recoveredAtOpen = true;
    // Success also throws: the game was loaded from the checkpoint's seed just to settle it, and
    // the player must rejoin to load the synchronised save.
    throw prylruntime::EmulatorError::native(recoveredRejoinText);
}

void PlayerNuzlockeRun::holdRecovery()
{
    m_surroundings.holdGame();
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldOverlay->stop();
    m_core.companions.worldPresence->holdSampling();
    m_surroundings.showMessage(QStringLiteral(
        "Nuzlocke progress is retained. Synchronization and run recovery are required before continuing."));
    // Being held again while a recovery runs repeats the message but starts no second task.
    if (m_recoveryRunning || !m_owner || !m_core.joined)
        return;
    m_recoveryRunning = true;
    // Nothing awaits this task, so it gets its own copies of the owner pointer and the character.
    recoverHeld(QPointer<PlayerNuzlockeRun>(this), m_owner, *m_core.joined);
}

QCoro::Task<> PlayerNuzlockeRun::recoverHeld(
    QPointer<PlayerNuzlockeRun> self, std::shared_ptr<QuorNuzlockeOwner> owner, JoinedCharacter character)
{
    if (!self)
        co_return;
    std::shared_ptr<RecoveryPresenceLease> lease;
    try {
        co_await self->m_core.session->pause();
        const auto checkpoint = co_await owner->pendingRecoveryCheckpoint();
        if (!self)
            co_return;
        if (!checkpoint) {
            // The game stays held with the message that asks for recovery.
            self->m_recoveryRunning = false;
            co_return;
        }
        self->m_core.services->setSaveSessionActive(true);
        lease = self->makeRecoveryLease(character.profile.rom, character.profile.id);
        // A running game's own presence already holds the character; otherwise the lease proves it.
        const bool leased = !self->m_core.services->presence()->context();
        if (leased) {
            co_await lease->connect();
            if (!self)
                co_return;
        }
        self->m_core.services->saves()->setActive(true);
        // The lease goes along only when it was connected; with a presence already running the
        // sender gets null.
        co_await owner->recoverPending(self->m_core.session, character.authorityAccount,
            saveSender(self, character.profile.id, false, leased ? lease : nullptr), std::nullopt);
    } catch (const std::exception&) {
        if (lease)
            lease->invalidate();
        if (!self)
            co_return;
        self->m_surroundings.showMessage(
            QStringLiteral("Nuzlocke progress is retained. Reconnect to finish recovery before continuing."));
        // Cleared so that the next hold can try again.
        self->m_recoveryRunning = false;
        co_return;
    }
    if (!self) {
        lease->invalidate();
        co_return;
    }
    self->endRun();
    self->m_surroundings.releaseGame();
    self->m_surroundings.putGameAway();
    // endRun has dropped m_owner by now; the task's own pointer still tells whether the run ended.
    self->m_surroundings.announce(owner->ended() ? endedText() : recoveredText());
    lease->invalidate();
    self->m_recoveryRunning = false;
}

void PlayerNuzlockeRun::endRun()
{
    m_core.companions.saveHub->retire();
    m_owner.reset();
}

QCoro::Task<> PlayerNuzlockeRun::finishReplacementRun(std::shared_ptr<QuorNuzlockeOwner> owner)
{
    // A run replaced meanwhile is not this task's to close.
    if (!owner || m_owner != owner)
        co_return;
    const QPointer<PlayerNuzlockeRun> self(this);
    try {
        co_await owner->close();
    } catch (const std::exception&) {
        // Its final save is in: the run is over whether or not its session closed cleanly.
    }
    if (!self)
        co_return;
    endRun();
    m_surroundings.putGameAway();
    // The game is put away, not left running behind the library.
    co_await m_surroundings.reconcilePlayback();
    // Reconciling may outlast this object, and the announcement needs it.
    if (!self)
        co_return;
    m_surroundings.announce(endedText());
}

} // namespace quorhost
