/*
 * Closes, suspends and resumes the run's session with the service. The paths that drain held
 * events first stop the polling loop and check that the owner is still current, so the loop and
 * the direct drain do not work on the same event. `m_opened` and `m_ferryClosing` together record
 * how far a ferry close got, which lets a repeated call or a resume carry on from that point.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"

namespace quorhost {

QCoro::Task<> QuorNuzlockeRunOwner::close()
{
    co_await stopPolling();
    checkCurrency();
    co_await drainNative(nullptr);
    if (m_opened) {
        co_await m_coordinator->closeSession();
        checkCurrency();
    }
    m_opened = false;
    m_native.reset();
    m_driver.reset();
    m_replacementDriver.reset();
    m_client->setActive(false);
}

QCoro::Task<> QuorNuzlockeRunOwner::closeForFerry()
{
    co_await stopPolling();
    checkCurrency();
    // A call after a completed ferry close returns here. After a close that failed half way
    // `m_opened` is still true, so the close is tried again.
    if (!m_opened && m_ferryClosing)
        co_return;
    co_await drainNative(nullptr);
    // Tested after the drain, because the drain itself can set either flag.
    if (m_saveRequested || m_ended)
        throw Failure(Failure::Case::cleanupRequired);
    // Marked before the close, so that a close that fails half way is finished when the ferry is not sent.
    m_ferryClosing = true;
    co_await m_coordinator->closeSession();
    checkCurrency();
    m_opened = false;
}

QCoro::Task<> QuorNuzlockeRunOwner::resumeAfterUnsentFerry()
{
    checkCurrency();
    if (!m_ferryClosing)
        co_return;
    if (m_opened) {
        co_await m_coordinator->closeSession();
        checkCurrency();
        m_opened = false;
    }
    const auto snapshot = co_await m_coordinator->openSession();
    checkCurrency();
    // The game goes on from the save the device holds, so the service's run must stand exactly there.
    if (snapshot.ended || snapshot.pendingCleanup || snapshot.sequence != snapshot.reconciledSequence
        || snapshot.saveRevision != m_lastSaveRevision)
        throw Failure(Failure::Case::cleanupRequired);
    // Both flags change only once the snapshot has passed. A mismatch leaves `m_ferryClosing` set,
    // which keeps `startPolling` from starting a loop.
    m_opened = true;
    m_ferryClosing = false;
}

QCoro::Task<> QuorNuzlockeRunOwner::finishRetainedClose()
{
    checkCurrency();
    if (m_recovery->current())
        throw Failure(Failure::Case::cleanupRequired);
    const auto snapshot = co_await m_coordinator->openRecoverySession();
    checkCurrency();
    if (!snapshot.ended || !snapshot.terminal || snapshot.pendingCleanup)
        throw Failure(Failure::Case::cleanupRequired);
    // An ended run may come back without a session, and then there is nothing to close.
    if (snapshot.session) {
        const auto closed = co_await m_coordinator->closeSession();
        checkCurrency();
        if (closed.session)
            throw Failure(Failure::Case::cleanupRequired);
    }
    m_opened = false;
    m_ended = true;
}

void QuorNuzlockeRunOwner::retireTransport()
{
    m_client->resetConnection();
}

QCoro::Task<> QuorNuzlockeRunOwner::pauseForCredentialRenewal()
{
    co_await stopPolling();
    checkCurrency();
    co_await drainNative(nullptr);
    m_client->resetConnection();
}

QCoro::Task<> QuorNuzlockeRunOwner::reauthorize()
{
    co_await stopPolling();
    checkCurrency();
    if (!m_opened || m_ended)
        throw Failure(Failure::Case::terminalRecoveryRequired);
    // Every pending event goes out under the renewed credential; the service's run must have gone on.
    const auto snapshot = co_await m_coordinator->flush();
    checkCurrency();
    // The service may be ahead but not behind: with a last revision of 7, a snapshot at 7 or 8
    // passes and one at 6 is retired.
    if (snapshot.ended || snapshot.saveRevision < m_lastSaveRevision)
        throw Failure(Failure::Case::retired);
}

} // namespace quorhost
