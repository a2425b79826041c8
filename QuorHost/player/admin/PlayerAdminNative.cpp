/*
 * Decides when a private edit may begin, holds the one scope it runs under and steps a reserved
 * game to a point where it can be saved. openAdminNativeScope installs the scope, and
 * requireAdminNative compares it with the live standing whenever a step wants to go on. adminIdle
 * advances reserved input until the autosave session reports readiness, then returns that session
 * with the snapshot it accepted. takeGameForControl uses the same wait to take the game over;
 * returnGameAfterControl and abandonControl give it back.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <chrono>

namespace quorhost {

namespace {

// The wait in adminIdle ends at 180 captures or at the 4 second deadline, whichever comes first.
// The deadline is read between advances, so one slow advance can run past it.
constexpr int idleAttempts = 180;
constexpr std::chrono::seconds idleDeadline { 4 };

} // namespace

// Throws if a scope is already in force, which keeps two edits from overlapping, or if no
// cartridge is owned. The token and lifecycle generation are recorded so that a later change of
// game shows up.
std::shared_ptr<AdminNativeScope> PlayerAdminTools::openAdminNativeScope(std::stop_token cancellation)
{
    if (m_adminNativeScope || !m_core.ownedCartridge)
        throw prylruntime::EmulatorError::native(adminBusyText);
    auto scope = std::make_shared<AdminNativeScope>(
        m_core.ownedCartridge->token, m_core.lifecycleGeneration, std::move(cancellation));
    // Stored before the check, because requireAdminNative compares the scope's address with this
    // member and would refuse one not yet installed.
    m_adminNativeScope = scope;
    try {
        requireAdminNative(*scope);
    } catch (...) {
        // A scope refused at once holds nothing; left in force, it would refuse every later edit.
        closeAdminNativeScope(scope);
        throw;
    }
    return scope;
}

// Revokes the given scope in any case but clears the member just when it still points there, so a
// newer scope stays in force.
void PlayerAdminTools::closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope)
{
    scope->revoke();
    if (m_adminNativeScope == scope)
        m_adminNativeScope.reset();
}

// Throws the same busy text whichever condition fails. The address comparison refuses a scope that
// has been replaced, and the lifecycle comparison refuses a reload of the same cartridge: a scope
// opened at generation 7 fails at 8 although its token still matches. Callers repeat the check
// after waits, since any of these values can change then.
void PlayerAdminTools::requireAdminNative(const AdminNativeScope& scope) const
{
    const PlayerStanding model = m_surroundings.standing();
    const bool holds = m_adminNativeScope.get() == &scope && m_core.sceneActive && model.loaded
        && !model.audioInterruptionPending && !model.importerPresented && m_core.ownedCartridge
        && m_core.ownedCartridge->token == scope.token && m_core.lifecycleGeneration == scope.lifecycle
        && !model.meetingOpen && !model.controlledGuest && !m_core.companions.saveHub->hasTradePreparation()
        && !m_core.companions.saveHub->isControllingGameplay()
        && !m_core.companions.ferry->ferryDepartureHeld() && !m_core.companions.ferry->ferrySourcePreparing()
        && !m_core.companions.ferry->hasFerryTicketRequest() && !m_core.companions.ferry->hasRegionalTask()
        && !scope.cancellation.stop_requested();
    if (!holds)
        throw prylruntime::EmulatorError::native(adminBusyText);
}

// Needs an active reservation and the scope in force. A capture that is not ready costs one
// advance, so readiness on the third capture means two advances. On failure it throws and leaves
// the reservation to the caller.
QCoro::Task<AdminIdleGame> PlayerAdminTools::adminIdle(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    std::optional<prylfeatures::GameAutoSaveSession> autoSave
        = co_await prylfeatures::GameAutoSaveSession::prepare(cartridge.rom);
    if (!autoSave)
        throw prylruntime::EmulatorError::native("This ROM is not supported by private tools.");
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
    // Started after preparation and the first capture, so neither uses up the allowed time. The
    // steady clock keeps a change of system time from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + idleDeadline;
    for (int attempt = 0; attempt < idleAttempts; ++attempt) {
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        requireAdminNative(*scope);
        if (!reservation->isActive() || std::chrono::steady_clock::now() > deadline)
            throw prylruntime::EmulatorError::native("Finish the current dialogue or battle first.");
        const prylcore::NativeMemoryCapture capture { snapshot.generation, snapshot.frameSequence,
            snapshot.emulatorFrame, snapshot.memory, false };
        const auto sample = autoSave->observe(capture, true, m_surroundings.uptime(), false, std::nullopt);
        // Readiness alone is not enough: the session must also confirm the very memory and frame
        // sequence that are returned. Session and snapshot leave together so that the caller saves
        // from matching state.
        if (sample && sample->readyToSave()
            && autoSave->revalidateReserved(
                snapshot.memory, snapshot.generation, cartridge.romID, snapshot.frameSequence, std::nullopt))
            co_return AdminIdleGame { std::move(*autoSave), std::move(snapshot) };
        snapshot = co_await session->advanceReservedInput(adminIdleFrame(snapshot), reservation);
    }
    // Reached when the attempts run out before the deadline does.
    throw prylruntime::EmulatorError::native(
        "Stand still outside dialogue and battles before using private tools.");
}

// Passing false for menuNeeded waives the open menu and nothing else. An edit is also refused
// while a scope, an unfinished recovery or a pending save exists, since a new edit would mix with
// that one. The cartridge is tested for presence before its token and ROM are read, and the joined
// profile must be for the same ROM.
bool PlayerAdminTools::admitsAdminEdit(bool menuNeeded) const
{
    const PlayerStanding model = m_surroundings.standing();
    return m_core.sceneActive && model.loaded && (model.menuPresented || !menuNeeded) && !model.busy
        && !model.saving && !model.autosaving && !m_adminRecoveryPending && !m_adminNativeScope
        && !model.autosaveRunning && !model.saveRunning && !m_core.session->pendingCompletedSave()
        && !m_core.session->pendingBatterySave()
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online
        && m_core.ownedCartridge
        && m_core.companions.saveHub->canStartOrdinaryAutosave(
            m_core.ownedCartridge->token, m_core.ownedCartridge->romID)
        && m_core.joined && m_core.joined->profile.rom == m_core.ownedCartridge->romID;
}

// Works from a token alone, without a scope, and so does not notice a new lifecycle generation.
// Unlike requireAdminNative it demands the online save policy.
bool PlayerAdminTools::keepsAdminControl(const QUuid& token) const
{
    return m_core.sceneActive && m_core.ownedCartridge && m_core.ownedCartridge->token == token
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online
        && !m_surroundings.standing().meetingOpen && !m_core.companions.saveHub->hasTradePreparation()
        && !m_core.companions.saveHub->isControllingGameplay()
        && !m_core.companions.ferry->ferryDepartureHeld()
        && !m_core.companions.ferry->hasFerryTicketRequest();
}

// Asks for a game in play: playback wanted, not paused and no menu. That is the reverse of
// admitsAdminEdit(true), which needs the menu open, so the two cannot both hold.
bool PlayerAdminTools::gameSettledForAdmin() const
{
    const PlayerStanding model = m_surroundings.standing();
    return m_core.sceneActive && model.loaded && model.wantsPlayback && !model.paused && !model.menuPresented
        && !model.showingLibrary && !model.busy && !model.saving && !model.autosaving
        && !model.importerPresented && !model.audioInterruptionPending && !m_adminRecoveryPending
        && !m_core.session->pendingCompletedSave() && !m_core.session->pendingBatterySave()
        && !model.autosaveRunning && !model.saveRunning && !m_adminNativeScope && !model.controlledGuest
        && !m_core.companions.ferry->hasRegionalTask() && !model.meetingOpen
        && !m_core.companions.saveHub->hasTradePreparation()
        && !m_core.companions.saveHub->isControllingGameplay()
        && !m_core.companions.ferry->ferryDepartureHeld() && !m_core.companions.ferry->ferrySourcePreparing()
        && !m_core.companions.ferry->hasFerryTicketRequest()
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online;
}

// Both times are cleared first, so 0 means not ready, and a missing sample or a new game leaves
// them so. A sample at 12.5 with one stable frame that is not ready to save sets the resume time
// to 12.5 and leaves the other at 0.
void PlayerAdminTools::noteReadiness(const prylfeatures::GameAutoSaveSample* sample, double now)
{
    m_adminXPReadyAt = 0;
    m_adminXPResumeReadyAt = 0;
    if (!sample || sample->newGame)
        return;
    if (sample->readyToSave())
        m_adminXPReadyAt = now;
    if (sample->stableFrames >= 1)
        m_adminXPResumeReadyAt = now;
}

QCoro::Task<> PlayerAdminTools::returnGameAfterControl(
    std::shared_ptr<prylruntime::EmulatorSession> session, std::shared_ptr<AdminNativeScope> scope)
{
    const QPointer<PlayerAdminTools> self(this);
    // If the release throws, the scope and the busy flag stay as they were, and the caller still
    // has to end the control.
    co_await session->releaseInputReservation(scope->reservation);
    if (!self)
        throw prylruntime::EmulatorError::native(adminBusyText);
    scope->reservation.reset();
    if (m_adminNativeScope == scope)
        m_adminNativeScope.reset();
    m_surroundings.setBusy(false);
}

// Gives the game up even when steps fail. disarm runs first because it needs the reservation,
// which the next step releases; errors from both are dropped, and the scope is revoked afterwards
// regardless.
QCoro::Task<> PlayerAdminTools::abandonControl(std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<AdminNativeScope> scope, std::function<QCoro::Task<>(prylruntime::Reservation)> disarm)
{
    const QPointer<PlayerAdminTools> self(this);
    if (const prylruntime::Reservation reservation = scope->reservation) {
        try {
            co_await disarm(reservation);
        } catch (...) {
        }
        try {
            co_await session->releaseInputReservation(reservation);
        } catch (...) {
        }
    }
    scope->revoke();
    if (!self)
        co_return;
    if (m_adminNativeScope == scope)
        m_adminNativeScope.reset();
    m_surroundings.setBusy(false);
}

// The caller must have opened the scope already, as adminIdle checks it. Errors pass through with
// the reservation still in the scope, where abandonControl can release it.
QCoro::Task<PlayerAdminTools::AdminControlGame> PlayerAdminTools::takeGameForControl(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope)
{
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    co_await session->cancelScriptAndReleaseKeys();
    co_await session->pause();
    const auto identity = co_await session->cartridgeIdentity();
    scope->reservation = co_await session->reserveInput(identity.generation, identity.romSHA1);
    AdminIdleGame idle = co_await adminIdle(cartridge, scope, scope->reservation);
    if (!self)
        throw prylruntime::EmulatorError::native(adminBusyText);
    // The snapshot is moved here, so the lines below read it from game and no longer from idle.
    AdminControlGame game { std::move(idle.snapshot), false, std::nullopt };
    const auto sample = idle.autoSave.completionSample(game.snapshot.memory, game.snapshot.generation,
        game.snapshot.romID, game.snapshot.frameSequence, m_surroundings.uptime());
    const auto admission = m_core.companions.saveHub->tradeAdmission();
    // A missing sample or another lineage is not an error: the game is returned with
    // identityMatches false and no trainer ID, and the caller decides.
    if (!sample || !admission || sample->identity.lineage != admission->head.scope.lineage)
        co_return game;
    game.identityMatches = true;
    game.trainerID = adminTrainerID(sample->identity.lineage);
    co_return game;
}

} // namespace quorhost
