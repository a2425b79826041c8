/*
 * Drives the running game through an in-game save and stores the result, without the player's
 * input. It reserves the emulator's input, lets a planner choose guarded presses from memory
 * snapshots, and waits for a battery save that can be proved to come from this run. Model state is
 * checked again after suspensions, since the player may leave or change cartridge meanwhile. On
 * failure the code ends the hold, tries to store a save that was completed anyway, and rethrows
 * the first error.
 */
#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "PrylFeatures/savedrivers/GameSaveRecoveryPlanner.hpp"
#include "PrylRuntime/session/StillFrame.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include <QCoro/QCoroTimer>

#include <QPointer>

#include <chrono>

namespace quorhost {

namespace {

using prylfeatures::FireRedAutoSaveError;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::requireGameplay;
using prylsavecoordinator::SaveReconciliationError;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time does not move it. It is tested at
// the top of each turn and does not interrupt an await already under way.
constexpr std::chrono::seconds relocationBudget { 90 };
// The save driver's own budget, and the frames the game may stand idle before the planner drives it.
constexpr std::uint64_t relocationFrameBudget = prylfeatures::FireRedAutoSaveDriver::maximumFrames + 180;

// Turns a failed condition into a FireRedAutoSaveError, while requireGameplay serves the cases of
// GameplayCase.
void requireRelocation(bool condition, FireRedAutoSaveError::Case failure)
{
    if (!condition)
        throw FireRedAutoSaveError(failure);
}

} // namespace

// Returns only after the save has been proved and persisted; every other end is an exception. The
// arguments are taken by value so that they live in the coroutine across its awaits.
QCoro::Task<> PlayerModel::saveLiquidCrystalRelocation(prylsavecoordinator::ReconciledSaveSession session,
    std::shared_ptr<prylruntime::GameSaveObservation> observation)
{
    // Stands outside the try block on purpose: a refused second call must not reach the cleanup,
    // which would clear the flag of the call still running.
    requireGameplay(!m_geographySaveInProgress, GameplayCase::busy);
    m_geographySaveInProgress = true;
    QPointer<PlayerModel> self(this);
    // An owning copy, because the session is still used after awaits during which the model may
    // disappear.
    const std::shared_ptr<prylruntime::EmulatorSession> emulator = m_core.session;
    prylruntime::Reservation reservation;
    std::exception_ptr failure;
    try {
        requireRelocation(m_saves->autosaveSession().has_value(), FireRedAutoSaveError::Case::unsafeWorld);
        const prylfeatures::GameAutoSaveSession observer = *m_saves->autosaveSession();
        const std::uint64_t lifecycle = m_core.lifecycleGeneration;
        // The model pointer is tested first, since the later conditions read its members. A new
        // lifecycle, an inactive scene, a policy other than online, another cartridge token or an
        // inactive observation ends the run as retired.
        const auto check = [&] {
            if (!self || m_core.lifecycleGeneration != lifecycle || !m_core.sceneActive
                || m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online
                || !m_core.ownedCartridge || m_core.ownedCartridge->token != session.selection.token
                || !observation || !observation->isActive())
                throw SaveReconciliationError(SaveReconciliationError::Case::retired);
        };
        check();
        setSaveStatus(QStringLiteral("Returning to Johto and saving your progress…"));

        reservation
            = co_await emulator->reserveInput(session.selection.generation, session.selection.romSHA1);
        check();
        prylruntime::ReservedEmulatorSnapshot snapshot
            = co_await emulator->captureReservedMemory(reservation);
        check();
        // The common origin for the planner, the frame budget and the proof of the save.
        const std::uint64_t startFrame = snapshot.frameSequence;
        prylfeatures::GameSaveRecoveryPlanner planner(observer, snapshot.generation, snapshot.romID,
            session.head.scope.lineage, session.head.counter, startFrame, std::nullopt);
        const auto deadline = Clock::now() + relocationBudget;
        std::vector<prylcore::RAMExpectation> guarded;
        bool idling = false;

        for (;;) {
            check();
            // Exactly the frame budget still passes and one frame more fails. The subtraction is
            // unsigned, so a snapshot from before the start would wrap to a huge number and fail
            // too.
            requireRelocation(reservation->isActive() && Clock::now() < deadline
                    && snapshot.frameSequence - startFrame <= relocationFrameBudget,
                FireRedAutoSaveError::Case::deadline);

            if (const std::optional<prylruntime::CompletedBatterySave> battery
                = emulator->pendingBatterySave()) {
                // The proof is asked for the counter after the admitted head: with the head at 7,
                // it is given 8.
                requireGameplay(provesDrivenSave(observation->latestCompletion(), *battery,
                                    session.selection.generation, startFrame, session.head.counter + 1u),
                    GameplayCase::invalidSaveProof);
                co_await emulator->releaseInputReservation(reservation);
                check();
                const bool persisted = co_await m_saves->persistPendingSave(false);
                if (!self)
                    throw SaveReconciliationError(SaveReconciliationError::Case::retired);
                // Both are needed: persisting must report success, and no battery save may still
                // be pending.
                if (!persisted || emulator->pendingBatterySave())
                    throw SaveReconciliationError(SaveReconciliationError::Case::localRecoveryRequired);
                // Cleared here because this return skips the cleanup below the try block.
                m_geographySaveInProgress = false;
                co_return;
            }

            // Once the planner has nothing left to press, the game finishes its save on frames of its own.
            std::optional<prylruntime::GuardedInputBatch> batch;
            if (!idling) {
                const prylfeatures::FireRedAutoSaveAction action = planner.next(
                    snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence);
                if (const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&action)) {
                    batch = batchOf(*input);
                    // Kept beyond this batch, since the still frames after the last press are
                    // checked against the same expectations. A planner that never pressed leaves
                    // the list empty, and idling is then refused.
                    guarded = input->expectations;
                } else {
                    idling = true;
                }
            }
            if (!batch) {
                // A frame nobody checks could run over a world that changed.
                requireGameplay(!guarded.empty(), GameplayCase::invalidSaveProof);
                batch = prylruntime::stillFrame(snapshot, guarded);
            }

            // A battery save that became pending on the way stops the batch; the next turn proves it.
            snapshot = co_await advanceOrSeePendingSave(*emulator, std::move(*batch), reservation);
            // Gives the event loop a turn between batches, so the rest of the application keeps
            // running during a long save.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    } catch (...) {
        // Only stored here, because a coroutine may not await inside a catch handler and the
        // cleanup has to.
        failure = std::current_exception();
    }
    // Once the game was held it is left paused with nothing held, and a save it completed meanwhile still
    // goes to the device.
    if (reservation && !self)
        reservation->cancel();
    if (reservation && self) {
        co_await endControlledStart(emulator, reservation);
        if (self) {
            try {
                co_await m_saves->persistPendingSave(false);
            } catch (const std::exception&) {
                // The relocation's own failure is the one reported; the save stays pending for a retry.
            }
        }
    }
    if (self)
        m_geographySaveInProgress = false;
    // Reached only through the catch block, as success returns from inside the loop, so `failure`
    // is set.
    std::rethrow_exception(failure);
}

} // namespace quorhost
