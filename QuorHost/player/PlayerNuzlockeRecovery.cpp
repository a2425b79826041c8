/*
 * Settles a Nuzlocke run that an interrupted session left with a checkpoint, either before a
 * cartridge is loaded or while a running game is held. Both paths ask the run owner for a pending
 * checkpoint, use a presence lease where the character is not already held, and hand the
 * checkpoint to the owner's recovery with a save sender. The load path ends in an exception even
 * on success, so that its caller cannot go on with the old save. The hold path runs detached and
 * returns the player to the library. Each path keeps its own reference to the owner, because the
 * model can drop its own or disappear during a wait.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeAvailability.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

namespace quorhost {

namespace {

const char* const cannotStartText = "This build cannot safely start Nuzlocke mode yet.";
const char* const recoveredRejoinText
    = "Nuzlocke progress recovered. Rejoin this character to load the synchronized save.";

} // namespace

// The lease gets a condition to test rather than a share in the model. It holds while the model
// still plays this character and its scene is active, and the weak pointer keeps the lease from
// extending the model's life.
std::shared_ptr<RecoveryPresenceLease> PlayerModel::makeRecoveryLease(
    const std::string& rom, const std::string& character)
{
    QPointer<PlayerModel> self(this);
    return RecoveryPresenceLease::create(m_core.services->account(), rom, character,
        [self, character] { return playsCharacter(self, character) && self->m_core.sceneActive; });
}

QCoro::Task<std::optional<Bytes>> PlayerModel::prepareNuzlockeBeforeLoad(
    prylcore::CartridgeImage rom, std::string romID)
{
    if (!m_core.joined || !m_core.joined->profile.nuzlocke())
        co_return std::nullopt;
    // Copied because the joined character can change or be reset during the waits below; `profile`
    // refers into this copy.
    const JoinedCharacter character = *m_core.joined;
    const auto& profile = character.profile;
    if (!QuorNuzlockeAvailability::appRuntimeReady(m_environment.bundleIdentifier)
        || !profile.supportsNuzlockeRules() || profile.runEnded() || profile.rom != romID)
        throw prylruntime::EmulatorError::native(cannotStartText);
    if (!m_nuzlockeOwner)
        m_nuzlockeOwner = makeRunOwner();
    // This local reference keeps the owner alive across the waits and lets later steps tell
    // whether the model has since replaced it.
    const std::shared_ptr<QuorNuzlockeOwner> owner = m_nuzlockeOwner;
    QPointer<PlayerModel> self(this);
    const auto checkpoint = co_await owner->pendingRecoveryCheckpoint();
    if (!checkpoint) {
        if (!self || m_nuzlockeOwner != owner)
            co_return std::nullopt;
        // The ordinary path: with nothing to settle, the returned seed goes to the caller's own
        // load.
        co_return co_await owner->seedBeforeLoad(romID);
    }
    // An interrupted session left a checkpoint: the game is loaded only to settle it with the service.
    const auto session = m_core.session;
    // Loaded without battery save or clock, from the checkpoint's seed alone. The image is moved
    // away here, so it cannot be used further down.
    co_await session->load(std::move(rom), std::nullopt, std::nullopt, checkpoint->seed);
    if (!self)
        throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
    const auto lease = makeRecoveryLease(romID, profile.id);
    try {
        co_await lease->connect();
        if (!self)
            throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
        m_core.services->saves()->setActive(true);
        co_await owner->recoverPending(session, character.authorityAccount,
            nuzlockeSaveSender(self, profile.id, false, lease), std::nullopt);
    } catch (...) {
        // A failed recovery gives up the lease but leaves the owner in the model, so a later
        // attempt finds it again.
        lease->invalidate();
        throw;
    }
    // An owner installed during the wait belongs to a newer run and is left alone.
    if (self && m_nuzlockeOwner == owner)
        m_nuzlockeOwner.reset();
    lease->invalidate();
    if (self)
        m_runRecoveredAtOpen = true;
    // Thrown on success: returning a seed would let the caller load the save it chose before
    // recovery changed the run.
    throw prylruntime::EmulatorError::native(recoveredRejoinText);
}

// The game is held on each call, but at most one recovery runs at a time. Without an owner or a
// joined character the game just stays held.
void PlayerModel::holdNuzlockeRecovery()
{
    m_nuzlockeFailure = true;
    m_saveAdmissionAllowed = false;
    setPaused(true);
    m_input->takeFromGame(PlayerInput::Keyboard::kept);
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldOverlay->stop();
    m_core.companions.worldPresence->holdSampling();
    setMessage(QStringLiteral(
        "Nuzlocke progress is retained. Synchronization and run recovery are required before continuing."));
    if (m_nuzlockeRecoveryRunning || !m_nuzlockeOwner || !m_core.joined)
        return;
    m_nuzlockeRecoveryRunning = true;
    // The task is not awaited. It receives the model weakly and the owner and character by value,
    // so what it works on outlives this call.
    recoverHeldNuzlocke(QPointer<PlayerModel>(this), m_nuzlockeOwner, *m_core.joined);
}

QCoro::Task<> PlayerModel::recoverHeldNuzlocke(
    QPointer<PlayerModel> self, std::shared_ptr<QuorNuzlockeOwner> owner, JoinedCharacter character)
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
            self->m_nuzlockeRecoveryRunning = false;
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
        co_await owner->recoverPending(self->m_core.session, character.authorityAccount,
            nuzlockeSaveSender(self, character.profile.id, false, leased ? lease : nullptr), std::nullopt);
    } catch (const std::exception&) {
        // Still null when pausing or reading the checkpoint failed, since the lease is made after
        // both.
        if (lease)
            lease->invalidate();
        if (!self)
            co_return;
        self->setMessage(
            QStringLiteral("Nuzlocke progress is retained. Reconnect to finish recovery before continuing."));
        // Clearing the flag lets the next hold start another attempt; the failure state stays set,
        // so the game remains held.
        self->m_nuzlockeRecoveryRunning = false;
        co_return;
    }
    if (!self) {
        lease->invalidate();
        co_return;
    }
    self->m_core.companions.saveHub->retire();
    // Only the model's reference goes; the parameter still keeps the owner alive for the `ended()`
    // question below.
    self->m_nuzlockeOwner.reset();
    self->m_nuzlockeFailure = false;
    self->clearCartridgePresentation();
    self->setShowingLibrary(true);
    self->m_wantsPlayback = false;
    self->m_core.services->setSaveSessionActive(false);
    const QString text = owner->ended()
        ? QStringLiteral("This Nuzlocke run has ended. Its final progress is synchronized.")
        : QStringLiteral(
            "Nuzlocke progress recovered. Select your character to continue from the synchronized save.");
    self->setMessage(text);
    self->setLibraryMessage(text);
    lease->invalidate();
    self->m_nuzlockeRecoveryRunning = false;
}

} // namespace quorhost
