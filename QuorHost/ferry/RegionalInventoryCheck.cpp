/*
 * Compares samples of the running game's memory and, when the regional fingerprint changes, holds
 * the game and has the regional policy validated again before play resumes. A synchronous gate
 * decides whether to start; an outer coroutine handles failure and clean-up, and an inner one does
 * the work under an input reservation. Both coroutines watch m_lifetime through a weak pointer,
 * because the object can go away while they are suspended. m_checking admits one check at a time,
 * and m_progress holds the fingerprint that new samples are compared with.
 */
#include "QuorHost/ferry/RegionalAdmission.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"

#include <QLoggingCategory>

namespace quorhost {

namespace {

Q_LOGGING_CATEGORY(regionalInventoryLog, "tellurim.regional")

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::RegionalPolicyController;
using prylsavecoordinator::SaveReconciliationError;

constexpr double sampleInterval = 1;

// Turns a lost precondition into an exception, so the inner coroutine can stop at any step and
// leave the clean-up to checkInventory.
void requireHeld(bool condition)
{
    if (!condition)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
}

} // namespace

bool RegionalAdmission::scheduleRegionalInventoryCheck(
    const prylfeatures::GameAutoSaveSample& sample, const prylcore::MemorySnapshot& memory)
{
    if (!requiresRegionalPolicy() || m_checking || !sample.readyToSave())
        return false;
    const double now = m_host.uptime();
    if (now < m_sampleAfter || !policyCurrent())
        return false;
    const auto admitted = m_host.tradeAdmission();
    const auto character = m_host.character();
    if (!admitted || m_admission != admitted || !character || !m_host.maySampleHoldings(*admitted))
        return false;

    // Set before the fingerprint is taken, so a sample that yields none also uses up its turn.
    // After a sample at uptime 10, calls below 11 are turned away and one at exactly 11 passes.
    m_sampleAfter = now + sampleInterval;
    const auto fingerprint = regionalInventoryFingerprint(memory, sample.identity.romSHA1);
    if (!fingerprint)
        return false;
    // The first fingerprint is only a baseline: with nothing to compare it to, no check starts.
    if (!m_progress) {
        m_progress = fingerprint;
        return false;
    }
    if (*fingerprint == *m_progress)
        return false;
    // Without an observer m_progress keeps its old value, so the same change is noticed again at a
    // later sample.
    const auto observer = m_host.autosaveSession();
    if (!observer)
        return false;

    const std::uint64_t lifecycle = m_host.lifecycle();
    m_host.holdGame();
    // Set before the call, because a QCoro task starts running at once and not when it is awaited.
    m_checking = true;
    checkInventory(*admitted, *observer, m_policy, character->profile, *fingerprint, lifecycle);
    return true;
}

// Nobody awaits this task, so it takes its arguments by value: they must outlive the caller's
// locals.
QCoro::Task<> RegionalAdmission::checkInventory(ReconciledSaveSession admitted,
    prylfeatures::GameAutoSaveSession observer, std::shared_ptr<RegionalPolicyController> policy,
    prylservices::ServiceGameProfile profile, std::string fingerprint, std::uint64_t lifecycle)
{
    const std::weak_ptr<void> alive = m_lifetime;
    auto session = m_host.session;
    // Passed down by reference, so that a reservation made before a failure can still be cancelled
    // here.
    prylruntime::Reservation reservation;
    // C++ allows no co_await inside a catch handler, so the error is stored and handled after the
    // try block.
    std::exception_ptr failure;
    QString cause;
    try {
        co_await runInventoryCheck(std::move(admitted), std::move(observer), policy, std::move(profile),
            std::move(fingerprint), lifecycle, reservation);
    } catch (const std::exception& error) {
        failure = std::current_exception();
        cause = QString::fromUtf8(error.what());
    } catch (...) {
        failure = std::current_exception();
        cause = QStringLiteral("an error without a description");
    }
    // Once the lifetime has expired no member may be touched, so even the clean-up below is
    // skipped.
    if (alive.expired())
        co_return;
    if (failure) {
        if (reservation)
            reservation->cancel();
        try {
            co_await session->pause();
        } catch (const std::exception&) {
            // The check failed already; the game stays paused by the gate.
        }
        if (alive.expired())
            co_return;
        // The hub is retired only when the policy is no longer current; after other failures it
        // stays.
        if (!policy->isCurrent())
            if (const auto hub = m_host.saveTrade())
                hub->retire();
        m_retryAfter = m_host.uptime() + retryDelay;
        // The status names no cause: the cause is told here.
        qCWarning(regionalInventoryLog).noquote() << "The regional inventory check failed:" << cause;
        m_host.setSaveStatus("Server synchronization pending · reconnecting…");
    }
    // Success and failure both end here. m_checking is cleared before the last wait, so the gate
    // is open again while playback is being reconciled.
    m_host.setControlledIdentity(std::nullopt);
    m_refresh.reset();
    m_checking = false;
    co_await m_host.reconcilePlayback();
}

QCoro::Task<> RegionalAdmission::runInventoryCheck(ReconciledSaveSession admitted,
    prylfeatures::GameAutoSaveSession observer, std::shared_ptr<RegionalPolicyController> policy,
    prylservices::ServiceGameProfile profile, std::string fingerprint, std::uint64_t lifecycle,
    prylruntime::Reservation& reservation)
{
    const std::weak_ptr<void> alive = m_lifetime;
    auto session = m_host.session;
    co_await session->cancelScriptAndReleaseKeys();
    co_await session->pause();
    // The lifetime test comes first, so that m_host is not read through a destroyed object.
    const auto stillAdmitted = [&] {
        return !alive.expired() && m_host.lifecycle() == lifecycle && m_host.tradeAdmission() == admitted;
    };
    requireHeld(stillAdmitted());
    reservation = co_await session->reserveInput(admitted.selection.generation, admitted.selection.romSHA1);
    const auto snapshot = co_await session->captureReservedMemory(reservation);
    requireHeld(!alive.expired());
    // The observer judged an earlier moment of the game, so it must accept the memory captured
    // under the reservation before anything relies on it.
    if (!observer.revalidateReserved(
            snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence, std::nullopt))
        throw prylfeatures::FireRedAutoSaveError(prylfeatures::FireRedAutoSaveError::Case::unsafeWorld);

    // One policy error is a request for work and not a failure. It becomes a flag, since the
    // refresh has to co_await outside the handler; other errors pass on to checkInventory.
    bool refreshRequired = false;
    try {
        co_await policy->validateCurrent(reservation);
    } catch (const prylregionalpolicy::RegionalManifestError& error) {
        if (error.errorCase() != prylregionalpolicy::RegionalManifestError::Case::refreshRequired)
            throw;
        refreshRequired = true;
    }
    requireHeld(!alive.expired());
    if (refreshRequired) {
        // Must precede the refresh: nativeOwnerCurrent refuses when there is no controlled
        // identity of the selection's generation. checkInventory clears it afterwards.
        m_host.setControlledIdentity(prylsavecoordinator::SaveTradeCoordinator::hostedIdentity(
            admitted.selection, admitted.head.scope.lineage));
        const auto hub = m_host.saveTrade();
        requireHeld(hub != nullptr);
        auto completion = co_await hub->observeOrdinaryAutosave(admitted.selection);
        requireHeld(!alive.expired());
        const std::weak_ptr<void> owner = m_lifetime;
        // Both callbacks may run after a suspension, so each tests the lifetime before using
        // `this`. A lost owner makes commit throw, while ownerCurrent just answers false.
        auto commit = [this, owner, reservation](
                          prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave proof) {
            requireHeld(!owner.expired());
            return m_host.commitBattery(std::move(battery), std::move(proof), reservation);
        };
        auto ownerCurrent = [this, owner, profile](const ReconciledSaveSession& running) {
            return !owner.expired() && nativeOwnerCurrent(running, profile);
        };
        m_refresh = hub->regionalRefresh(policy, std::move(commit), std::move(ownerCurrent));
        // The coroutine waits on its own handle, so the wait does not depend on m_refresh staying
        // set.
        auto refresh = m_refresh;
        const auto character = m_host.character();
        const ReconciledSaveSession refreshed = co_await refresh->run(admitted, profile.regionRevision,
            std::move(observer), std::move(completion), reservation, m_client,
            character && character->profile.region == prylservices::ServiceGameRegion::johto,
            requiresLiquidCrystalGeography());
        requireHeld(!alive.expired());
        // The gate compares m_admission with the host's trade admission, so it has to follow the
        // refreshed session.
        m_admission = refreshed;
        m_binding = prylsavecoordinator::RegionalRestrictionBinding(refreshed, profile.regionRevision);
        m_host.saveCompleted();
    }
    // stillAdmitted does not serve here, as it compares with the admission from before the
    // refresh.
    requireHeld(m_host.lifecycle() == lifecycle && reservation->isActive());
    // Accepted only now: after a failed check the old value remains, and the same change can start
    // another check.
    m_progress = fingerprint;
    co_await session->releaseInputReservation(reservation);
}

// True only if cartridge, character, signed-in account and controlled identity all still belong to
// the running session. Each optional is tested before it is read, so a missing one gives false. An
// absent path prefix counts as empty.
bool RegionalAdmission::nativeOwnerCurrent(
    const ReconciledSaveSession& running, const prylservices::ServiceGameProfile& carried) const
{
    const auto character = m_host.character();
    const auto account = m_host.services->account()->profile();
    const auto identity = m_host.controlledIdentity();
    const auto& scope = running.head.scope;
    return m_host.cartridgeToken() == running.selection.token
        && m_host.cartridgeROM() == running.selection.romSHA1 && character
        && character->profile.id == scope.playerID && character->authorityAccount == scope.accountID
        && character->profile.regionRevision == carried.regionRevision && account
        && account->playerID == carried.id && account->origin == running.account.origin
        && account->pathPrefix.value_or("") == running.account.pathPrefix && identity
        && identity->nativeGeneration() == running.selection.generation;
}

} // namespace quorhost
