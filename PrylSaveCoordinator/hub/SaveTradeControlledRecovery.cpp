/*
 * Recovers a save left behind when controlled trade gameplay was retired. finishControlledRecovery
 * lets concurrent callers share one attempt, performControlledRecovery decides whether there is
 * anything to recover, and recoverRetiredGameplay carries it out. The save is proved, committed,
 * recorded for the trade or the ordinary upload, and acknowledged, in that order, before the
 * hosting fields are cleared. A false result means this attempt cleared nothing, so a later call
 * can try again.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace prylsavecoordinator {

namespace {

using RecoveryGameplayError = ControlledGameplayError;

// Turns a failed condition into an exception, which performControlledRecovery converts to a status
// message and a false result.
void requireRecovered(bool condition, RecoveryGameplayError::Case failure)
{
    if (!condition)
        throw RecoveryGameplayError(failure);
}

} // namespace

QCoro::Task<bool> SaveTradeCoordinator::finishControlledRecovery()
{
    const auto self = shared_from_this();
    if (m_controlledRecoveryTask) {
        // The copy keeps the shared task alive while this caller waits, even after the caller that
        // started it resets the field.
        const std::shared_ptr<QCoro::Task<bool>> running = m_controlledRecoveryTask;
        co_return co_await *running;
    }
    const auto recovery = std::make_shared<QCoro::Task<bool>>(performControlledRecovery());
    m_controlledRecoveryTask = recovery;
    const bool result = co_await *recovery;
    if (m_controlledRecoveryTask == recovery)
        m_controlledRecoveryTask.reset();
    co_return result;
}

QCoro::Task<bool> SaveTradeCoordinator::performControlledRecovery()
{
    const auto self = shared_from_this();
    // A release already under way finishes first; its failure leaves the fields for this recovery.
    if (const std::shared_ptr<QCoro::Task<>> release = m_controlledReleaseTask) {
        try {
            co_await *release;
        } catch (...) {
        }
    }
    // Read only after the wait above: a release that succeeded has already cleared this field, and
    // recovery then takes the short path below.
    const std::shared_ptr<ControlledTradeGameplay> installed = m_controlledGameplay;
    // With no gameplay installed there is no save to prove, but the host may still be held. The
    // fields are cleared only once the host has been released.
    if (!installed) {
        try {
            co_await m_ports.releaseControlledHost();
        } catch (...) {
            co_return false;
        }
        clearControlledHosting();
        co_return true;
    }
    // Live gameplay belongs to whoever runs it.
    if (!m_controlledRetired)
        co_return false;
    try {
        co_return co_await recoverRetiredGameplay(installed);
    } catch (...) {
    }
    publish("The interrupted trade save is retained. Reconnect to finish recovery.");
    co_return false;
}

// The gameplay is passed as a shared pointer so that it outlives the awaits, and so that it can be
// compared with the installed one before the fields are cleared.
QCoro::Task<bool> SaveTradeCoordinator::recoverRetiredGameplay(
    std::shared_ptr<ControlledTradeGameplay> retired)
{
    // The trade's selection wins over the base's. With neither, it is unknown which game the save
    // belongs to, and recovery stops.
    const std::optional<SaveReconciliationSelection> held = m_controlledTrade
        ? std::optional(m_controlledTrade->selection())
        : m_controlledBase ? std::optional(m_controlledBase->selection)
                           : std::nullopt;
    requireRecovered(held.has_value(), RecoveryGameplayError::Case::retired);
    const SaveReconciliationSelection selection = *held;
    prylruntime::CartridgeSaveBoundary boundary
        = co_await m_session->cartridgeSaveBoundary(selection.generation, selection.romSHA1);
    // The first boundary may be outdated once the session has been paused, so it is read again.
    if (!boundary.isPaused || boundary.hasInputReservation) {
        co_await m_session->pause();
        boundary = co_await m_session->cartridgeSaveBoundary(selection.generation, selection.romSHA1);
    }
    const std::optional<prylruntime::CompletedBatterySave> pending = m_session->pendingBatterySave();
    const std::shared_ptr<ControlledSaveHandoff> handoff = retired->handoff();

    // Choice of battery: the session's pending save comes first, then one the handoff has already
    // committed. With neither, the game must be quiescent, or a save could still be under way when
    // the observation ends.
    std::optional<prylruntime::CompletedBatterySave> battery = pending;
    if (!pending) {
        if (handoff && handoff->committedBattery()) {
            battery = handoff->committedBattery()->completed;
        } else {
            requireRecovered(boundary.isQuiescent(), RecoveryGameplayError::Case::pendingBattery);
            if (handoff)
                handoff->finishObservation();
        }
    } else {
        requireRecovered(handoff != nullptr, RecoveryGameplayError::Case::unprovenBattery);
    }

    // A battery is present here only with a non-null handoff: the pending path required one and
    // the committed path read from one.
    if (battery) {
        // The battery save must be the very save the game completed under control.
        const std::optional<prylruntime::CompletedGameSave> proof = handoff->latestProof();
        // The battery may be written after the game completed its save but not before. With the
        // proof at frame 900, a battery from frame 905 passes and one from frame 899 fails.
        requireRecovered(proof && proof->sessionGeneration == selection.generation
                && proof->image.romSHA1 == selection.romSHA1 && proof->image.bytes == battery->image.bytes()
                && battery->frameSequence >= proof->frameSequence,
            RecoveryGameplayError::Case::unprovenBattery);
        // Matching bytes show only that this is the game's save; the party read from it must also
        // be the one the handoff expected.
        const prylruntime::FireRedSavedParty party(proof->image, proof->image.lineage);
        requireRecovered(party.bytes() == handoff->expectedParty.bytes()
                && party.countByte() == handoff->expectedParty.countByte(),
            RecoveryGameplayError::Case::invalidSaveProof);
        // A commit made before an interruption is reused, so a retry does not commit the same
        // battery again.
        const ControlledBatteryCommit committed = handoff->committedBattery()
            ? *handoff->committedBattery()
            : co_await m_ports.commitRetiredBattery(*battery, *proof);
        if (m_controlledTrade)
            co_await tradeDelivery().sealRetiredSave(*m_controlledTrade, handoff, *proof, committed);
        else if (m_controlledBase)
            co_await retainControlledOrdinary(*proof, committed, *m_controlledBase);
        else
            throw RecoveryGameplayError(RecoveryGameplayError::Case::unprovenBattery);
        // Comes after the save has been sealed or journaled. If that step throws, the session
        // still reports the save as pending and the next attempt finds it.
        if (pending)
            co_await m_session->acknowledgeBatterySave(pending->image.digest(), pending->sessionGeneration);
        handoff->finishObservation();
    }

    co_await m_ports.releaseControlledHost();
    // Another gameplay may have been installed during the awaits, and its fields must not be
    // cleared.
    requireRecovered(m_controlledGameplay == retired, RecoveryGameplayError::Case::retired);
    clearControlledHosting();
    co_return true;
}

} // namespace prylsavecoordinator
