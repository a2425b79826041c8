/*
 * Brackets a save with the steps the run needs before and after it. Before a save, polling stops
 * and held events are drained, and the paths that involve the service also flush the coordinator.
 * After it, `acceptedSave` moves the run to the new revision.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"

namespace quorhost {

QCoro::Task<> QuorNuzlockeRunOwner::beforeLocalSaveCommit()
{
    co_await stopPolling();
    checkCurrency();
    co_await drainNative(nullptr);
}

QCoro::Task<> QuorNuzlockeRunOwner::beforeSaveCommit()
{
    co_await beforeLocalSaveCommit();
    co_await m_coordinator->flush();
    checkCurrency();
}

QCoro::Task<> QuorNuzlockeRunOwner::prepareSave(prylruntime::Reservation reservation)
{
    co_await stopPolling();
    checkCurrency();
    co_await drainNative(nullptr);
    // Read after the drain, so that the dead reflect the events just processed.
    const auto state = m_coordinator->currentState();
    checkCurrency();
    // The replacement ROMs keep their dead themselves.
    if (!state.dead.empty() && !prylfeatures::NuzlockeBinding::replacementRoms().contains(m_profile.rom)) {
        if (!quarantine)
            throw Failure(Failure::Case::cleanupRequired);
        co_await quarantine(state.dead, std::move(reservation));
        checkCurrency();
    }
    co_await m_coordinator->flush();
    checkCurrency();
}

QCoro::Task<> QuorNuzlockeRunOwner::acceptedSave(pryltrade::ServiceSaveReceipt receipt)
{
    checkCurrency();
    if (receipt.scope.playerID != m_profile.id || receipt.scope.romSHA1 != m_profile.rom)
        throw Failure(Failure::Case::retired);
    const auto snapshot = co_await m_coordinator->reconcileAcceptedSave(receipt.revision);
    checkCurrency();
    // A recovery record that is still pending is settled by this save as well, under the sequence
    // just reconciled.
    if (const auto record = m_recovery->current())
        m_recovery->accept(record->checkpointSHA256, receipt.revision, snapshot.sequence, receipt.digest,
            receipt.transactionID);
    if (m_native) {
        co_await m_native->session->setPendingNuzlockeCatches({}, m_native->generation);
        checkCurrency();
    }
    // Reached only when the steps above succeeded. A throw before this leaves a save request
    // standing, and `closeForFerry` refuses while it stands.
    m_lastSaveRevision = receipt.revision;
    m_saveRequested = false;
    m_coldReconciliationSavePending = false;
}

} // namespace quorhost
