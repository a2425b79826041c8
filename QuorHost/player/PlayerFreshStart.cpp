/*
 * Plays a profile that is still initializing through its game's opening by scripted input.
 * initializeFreshProfile serves games outside managedIntroGames and ends when its driver yields
 * something other than input; the listed games go to initializeManagedProfile, which plays on
 * until the game's own battery save is pending and has been persisted. Both wait for a first
 * frame, reserve the session's input and feed each new memory snapshot to a driver that picks the
 * next batch. m_initializedProfileOwner remembers the selection, so a repeated call returns at
 * once; failures pass through endControlledStart before being thrown on.
 */
#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/player/ManagedFirstSave.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/PlayerStartChecks.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "PrylFeatures/savedrivers/GameFreshIntroDriver.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include <QCoro/QCoroTimer>

#include <QPointer>

#include <chrono>

namespace quorhost {

namespace {

using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::requireGameplay;
using prylsavecoordinator::SaveReconciliationError;
using prylsavecoordinator::SaveReconciliationSelection;
using Clock = std::chrono::steady_clock;
using Policy = prylservices::QuorServices::SavePolicy;

// One deadline covers the wait for the first frame as well as the scripted input after it.
constexpr std::chrono::seconds freshIntroBudget { 45 };
constexpr std::chrono::seconds managedStartBudget { 120 };

} // namespace

// Decides the route: a hash in this set takes initializeManagedProfile, any other the intro
// driver. The set is built on first use and lives as long as the program.
const std::set<std::string, std::less<>>& PlayerModel::managedIntroGames()
{
    using prylruntime::GameSaveProfile;
    static const std::set<std::string, std::less<>> games { GameSaveProfile::fireRed10().romSHA1(),
        GameSaveProfile::emerald().romSHA1(), GameSaveProfile::liquidCrystal().romSHA1(),
        GameSaveProfile::inclementEmerald().romSHA1(), GameSaveProfile::redux().romSHA1(),
        GameSaveProfile::radicalRed().romSHA1() };
    return games;
}

QCoro::Task<> PlayerModel::initializeFreshProfile(SaveReconciliationSelection selection)
{
    if (m_initializedProfileOwner == selection)
        co_return;
    if (managedIntroGames().contains(selection.romSHA1)) {
        co_await initializeManagedProfile(std::move(selection));
        co_return;
    }
    QPointer<PlayerModel> self(this);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    // Called again after suspensions, since the profile, cartridge, lifecycle, scene or save
    // policy may have changed during them. self stands first because the rest of the condition
    // reads the model.
    const auto check = [&] {
        requireStartStill(self && m_core.joined
            && m_core.joined->profile.state == prylservices::ServiceGameProfile::State::initializing
            && m_core.ownedCartridge && m_core.ownedCartridge->token == selection.token
            && m_core.lifecycleGeneration == lifecycle && m_core.sceneActive
            && m_core.services->savePolicy() == Policy::online);
    };
    check();
    const auto deadline = Clock::now() + freshIntroBudget;
    // A local owner keeps the session alive across the suspensions, whatever the model does
    // meanwhile.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    prylruntime::Reservation reservation;
    std::exception_ptr failure;
    try {
        co_await session->cancelScriptAndReleaseKeys();
        co_await m_nuzlocke->bindBeforeStart(session);
        check();
        co_await session->resume();
        prylruntime::EmulatorCartridgeIdentity running;
        // No input is reserved until the loaded cartridge has run a frame. The identity is
        // compared on every poll, so a swapped game is noticed while waiting.
        for (;;) {
            check();
            running = co_await session->cartridgeIdentity();
            if (running.generation != selection.generation || running.romSHA1 != selection.romSHA1)
                throw SaveReconciliationError(SaveReconciliationError::Case::nativeIdentityChanged);
            if (running.lastFrameSequence)
                break;
            requireGameplay(Clock::now() < deadline, GameplayCase::deadline);
            co_await QCoro::sleepFor(firstFramePoll);
        }
        reservation = co_await session->reserveInput(selection.generation, selection.romSHA1);
        prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
        prylfeatures::GameFreshIntroDriver driver(
            selection.romSHA1, running.generation, snapshot.frameSequence);
        for (;;) {
            check();
            requireGameplay(reservation->isActive() && Clock::now() < deadline, GameplayCase::deadline);
            const prylfeatures::GameFreshIntroAction action
                = driver.next(snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence);
            const auto* input = std::get_if<prylfeatures::FireRedContinueInput>(&action);
            // Any action other than input means the intro is over.
            if (!input) {
                m_initializedProfileOwner = selection;
                co_await session->releaseInputReservation(reservation);
                co_await session->pause();
                check();
                co_return;
            }
            // The batch must advance the game by exactly its own length: from frame 1200 a
            // 16-frame script has to end at 1216, and 1217 would mean a frame ran outside the
            // script.
            const std::uint64_t expected = snapshot.frameSequence + input->script.totalFrames();
            snapshot = co_await session->advanceReservedInput(batchOf(*input), reservation);
            requireGameplay(snapshot.frameSequence == expected, GameplayCase::changedIdentity);
        }
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and thrown
        // again after the clean-up.
        failure = std::current_exception();
    }
    co_await endControlledStart(session, reservation);
    std::rethrow_exception(failure);
}

QCoro::Task<> PlayerModel::initializeManagedProfile(SaveReconciliationSelection selection)
{
    requireStartStill(m_core.joined
        && m_core.joined->profile.state == prylservices::ServiceGameProfile::State::initializing
        && managedIntroGames().contains(selection.romSHA1));
    QPointer<PlayerModel> self(this);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    // The copy fixes which profile this start is for; check compares its id with whatever
    // m_core.joined holds after a wait.
    const prylservices::ServiceGameProfile profile = m_core.joined->profile;
    const auto check = [&] {
        requireStartStill(self && m_core.sceneActive && m_core.lifecycleGeneration == lifecycle
            && m_core.services->savePolicy() == Policy::online && m_core.joined
            && m_core.joined->profile.id == profile.id && m_core.ownedCartridge
            && m_core.ownedCartridge->token == selection.token);
    };
    check();
    setEnteringAdventure(true);
    const auto deadline = Clock::now() + managedStartBudget;
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;

    prylruntime::Reservation reservation;
    std::exception_ptr failure;
    try {
        co_await session->cancelScriptAndReleaseKeys();
        co_await session->pause();
        check();
        co_await m_nuzlocke->bindBeforeStart(session);
        check();
        prylruntime::EmulatorCartridgeIdentity running = co_await session->cartridgeIdentity();
        if (running.generation != selection.generation || running.romSHA1 != selection.romSHA1)
            throw SaveReconciliationError(SaveReconciliationError::Case::nativeIdentityChanged);
        // A cartridge that has not run a frame since it was loaded runs until it has.
        if (!running.lastFrameSequence) {
            co_await session->resume();
            while (!running.lastFrameSequence) {
                check();
                requireGameplay(Clock::now() < deadline, GameplayCase::deadline);
                co_await QCoro::sleepFor(firstFramePoll);
                running = co_await session->cartridgeIdentity();
            }
            co_await session->pause();
            check();
        }
        reservation = co_await session->reserveInput(running.generation, selection.romSHA1);
        // The model shares the reservation for the length of the start; it is reset on success
        // below and by endControlledStart on failure.
        m_controlledBootstrapReservation = reservation;
        prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
        check();

        // A retry for the same selection and profile carries on with the earlier record, keeping
        // its driver's progress and its save observation. A change in either one starts a new
        // record.
        if (!m_managedFirstSave || m_managedFirstSave->selection != selection
            || m_managedFirstSave->profileID != profile.id)
            m_managedFirstSave = std::make_shared<ManagedFirstSave>(selection, profile.id,
                prylfeatures::GameManagedStartupDriver(
                    selection.romSHA1, running.generation, snapshot.frameSequence, profile.username, 0));
        // Owned locally as well, so replacing or resetting the member during a suspension leaves
        // the driver in use alive.
        const std::shared_ptr<ManagedFirstSave> record = m_managedFirstSave;
        if (!record->observation) {
            record->observation = co_await session->beginGameSaveObservation(
                running.generation, selection.romSHA1, record->permit);
            check();
        }

        for (;;) {
            check();
            requireGameplay(reservation->isActive() && Clock::now() < deadline, GameplayCase::deadline);
            // Asked before the driver, so no further input is sent once the game's save is
            // waiting.
            if (const auto battery = session->pendingBatterySave()) {
                record->capture(*battery);
                // Pausing also ends the session's hold of the reservation.
                co_await session->pause();
                m_controlledBootstrapReservation.reset();
                const bool persisted = co_await m_saves->persistPendingSave(false);
                // A reported success is not enough: a battery save still pending afterwards fails
                // the start too.
                requireGameplay(persisted && !session->pendingBatterySave(), GameplayCase::pendingBattery);
                check();
                // The profile counts as initialized only when the hub's admission is for this very
                // selection; without a hub, an admission or a match the start fails.
                const auto hub = m_saveTrade.lock();
                requireStartStill(
                    hub && hub->tradeAdmission() && hub->tradeAdmission()->selection == selection);
                m_initializedProfileOwner = selection;
                m_managedFirstSave.reset();
                co_return;
            }
            const prylfeatures::FireRedContinueInput input = record->driver.next(
                snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence);
            // A battery save that became pending on the way stops the batch; the next round takes it.
            snapshot = co_await advanceOrSeePendingSave(*session, batchOf(input), reservation);
            // Gives the event loop a turn between batches, so other work can run while the script
            // plays.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await endControlledStart(session, reservation);
    std::rethrow_exception(failure);
}

// Clean-up after a failed start. The release and the pause have separate try blocks, so a failed
// release still lets the pause be tried, and neither replaces the failure the caller is about to
// throw again.
QCoro::Task<> PlayerModel::endControlledStart(
    std::shared_ptr<prylruntime::EmulatorSession> session, prylruntime::Reservation reservation)
{
    QPointer<PlayerModel> self(this);
    // Compared first, so a different reservation stored in the meantime is left alone.
    if (self && reservation && m_controlledBootstrapReservation == reservation)
        m_controlledBootstrapReservation.reset();
    // The session keeps a cancelled reservation until it is released, which would block the game.
    try {
        if (reservation) {
            reservation->cancel();
            co_await session->releaseInputReservation(reservation);
        }
    } catch (const std::exception&) {
        // The start's own failure is the one reported.
    }
    try {
        co_await session->pause();
    } catch (const std::exception&) {
        // As above.
    }
}

} // namespace quorhost
