/*
 * Takes held events from the emulator one at a time, has a driver decide each, and answers the
 * emulator. `startPolling` launches `poll`, which repeats `drainNative` at a short interval, while
 * closing and saving code calls the same drain directly with a null task. Replacement cartridges
 * branch off into `drainReplacement`, and both drains finish an event through `answer`. Decisions
 * leave their mark in `m_saveRequested` and `m_ended`, which the closing and recovery paths read.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace quorhost {

namespace {

// The game stands still while an event is held, so the next drain follows soon after the last.
constexpr auto pollInterval = std::chrono::milliseconds(12);
// Bounds one drain, so that a game raising events without end cannot hold the loop.
constexpr int eventsPerDrain = 64;

using Kind = prylcore::NuzlockeNativeEvent::Kind;

} // namespace

void QuorNuzlockeRunOwner::startPolling()
{
    if (m_polling || !m_native || !m_opened || m_ferryClosing || m_ended || !m_current())
        return;
    if (m_coldReconciliationSavePending) {
        // Cleared before the callback, so that a later `startPolling` does not ask for the same
        // save again.
        m_coldReconciliationSavePending = false;
        m_saveRequested = true;
        if (onSaveNeeded)
            onSaveNeeded(false);
    }
    // A new epoch makes an older loop that is still asleep leave at its next check.
    const std::uint64_t epoch = ++m_pollEpoch;
    auto task = std::make_shared<PollTask>();
    task->finished.start();
    // Set before `poll` is called, because a QCoro task runs at once up to its first suspension. A
    // failure in that stretch clears `m_polling`, and assigning it afterwards would leave a
    // finished task in place and block later starts.
    m_polling = task;
    poll(weak_from_this(), epoch, std::move(task));
}

QCoro::Task<> QuorNuzlockeRunOwner::poll(
    std::weak_ptr<QuorNuzlockeRunOwner> weakOwner, std::uint64_t epoch, std::shared_ptr<PollTask> task)
{
    bool failed = false;
    for (;;) {
        auto owner = weakOwner.lock();
        if (!owner || epoch != owner->m_pollEpoch || !owner->m_current() || task->cancelled)
            break;
        try {
            co_await owner->drainNative(task);
        } catch (...) {
            failed = true;
        }
        if (failed) {
            // A loop that was stopped or replaced reports nothing.
            if (epoch == owner->m_pollEpoch) {
                // Cleared before `onFailure`, so that the callback can start polling again;
                // `startPolling` returns early while `m_polling` is set.
                owner->m_polling = nullptr;
                if (owner->onFailure)
                    owner->onFailure();
            }
            break;
        }
        // The strong reference is dropped for the sleep, so the loop does not keep the owner alive
        // between drains. If the owner goes away meanwhile, the lock at the top fails and the loop
        // ends.
        owner.reset();
        co_await QCoro::sleepFor(pollInterval);
    }
    task->finished.finish();
}

QCoro::Task<bool> QuorNuzlockeRunOwner::acquireHeldSave(std::shared_ptr<prylruntime::EmulatorSession> session,
    prylcore::NuzlockeNativeEvent event, prylcore::NuzlockeNativeCheckpoint checkpoint)
{
    const auto state = m_coordinator->currentState();
    const auto held
        = co_await session->projectNuzlockeHeldSave(checkpoint, nuzlockeDeadIdentityBytes(state.dead));
    const auto lines = prylfeatures::NuzlockeInventory::caughtLines(held, *m_species, true);
    if (std::ranges::includes(state.caughtLines, lines))
        co_return false;
    // A line the run does not count must reach the service in a save of its own before the encounter is
    // decided: the checkpoint becomes the pending record, with no rule event, and is recovered in place.
    if (!acquireSaveTransport || !authorityAccount)
        throw Failure(Failure::Case::cleanupRequired);
    const auto record = m_recovery->prepare(m_coordinator->binding(), *m_nativeOwnerToken, event, checkpoint,
        m_lastSaveRevision, state.sequence, std::nullopt);
    m_recovery->markRulesRecorded(record.checkpointSHA256, state.sequence);
    // Passing the event selects the held path of `recoverPendingImpl`: polling is left alone, the
    // session stays open, and `m_lastSaveRevision` moves on before the drain hands the event to
    // the driver.
    co_await recoverPendingImpl(std::move(session), *authorityAccount, acquireSaveTransport, event);
    co_return true;
}

QCoro::Task<std::optional<std::string>> QuorNuzlockeRunOwner::authorizeWildStart(
    const prylcore::NuzlockeNativeEvent& event, const PollTask* task)
{
    // The value is kept while the same event is held, so a drain that failed after asking does not
    // ask again. An empty answer is kept too, and `answer` drops the entry once the event is
    // acknowledged.
    if (m_captureAuthorizationCache && m_captureAuthorizationCache->event == event)
        co_return m_captureAuthorizationCache->value;
    std::optional<std::string> value;
    if (captureAuthorization)
        value = co_await captureAuthorization(event);
    checkCurrency(task);
    m_captureAuthorizationCache = CachedAuthorization { event, value };
    co_return value;
}

QCoro::Task<> QuorNuzlockeRunOwner::drainNative(std::shared_ptr<PollTask> task)
{
    if (replacementRegion()) {
        co_await drainReplacement(std::move(task));
        co_return;
    }
    if (!m_native || !m_driver)
        throw Failure(Failure::Case::unsupported);
    // The copy keeps one session and generation for the whole drain, even if `m_native` changes
    // while the coroutine is suspended.
    const Native native = *m_native;
    for (int count = 0;; ++count) {
        checkCurrency(task.get());
        const auto held = co_await native.session->pendingNuzlockeEvent(native.generation);
        if (!held)
            co_return;
        const prylcore::NuzlockeNativeEvent event = *held;
        checkCurrency(task.get());
        std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint;
        if (event.kind != Kind::encounterEnd)
            checkpoint = co_await native.session->captureNuzlockeCheckpoint(event);
        std::optional<std::string> authorization;
        if (event.kind == Kind::wildStart) {
            // When this returns true, the game has been given a new save baseline, so the
            // checkpoint taken before it is out of date and is captured again.
            if (m_species && m_nativeOwnerToken
                && co_await acquireHeldSave(native.session, event, *checkpoint))
                checkpoint = co_await native.session->captureNuzlockeCheckpoint(event);
            authorization = co_await authorizeWildStart(event, task.get());
        }
        const auto decision
            = co_await m_driver->process(event, m_lastSaveRevision, checkpoint, authorization);
        checkCurrency(task.get());
        if (decision.requestSave) {
            m_saveRequested = true;
            if (onSaveNeeded)
                onSaveNeeded(decision.runEnded);
        }
        // Throwing before `answer` leaves the event unacknowledged, so the game stays held at its
        // checkpoint for the recovery. The save request above comes first, because nothing after
        // the throw would make it.
        if (decision.runEnded) {
            m_ended = true;
            throw Failure(Failure::Case::terminalRecoveryRequired);
        }
        co_await answer(native.session, event, decision.captureAllowed, count);
    }
}

// Runs the same cycle as `drainNative` without checkpoints. An ended run does not leave the loop:
// later events still go to the driver and are answered until none is held.
QCoro::Task<> QuorNuzlockeRunOwner::drainReplacement(std::shared_ptr<PollTask> task)
{
    if (!m_native || !m_replacementDriver)
        throw Failure(Failure::Case::unsupported);
    const Native native = *m_native;
    for (int count = 0;; ++count) {
        checkCurrency(task.get());
        const auto held = co_await native.session->pendingNuzlockeEvent(native.generation);
        if (!held)
            co_return;
        const prylcore::NuzlockeNativeEvent event = *held;
        checkCurrency(task.get());
        std::optional<std::string> authorization;
        if (event.kind == Kind::wildStart)
            authorization = co_await authorizeWildStart(event, task.get());
        const auto decision = co_await m_replacementDriver->process(event, m_lastSaveRevision, authorization);
        checkCurrency(task.get());
        // The event is answered even when the run ends: these cartridges keep no checkpoint to hold it for.
        if (decision.runEnded)
            m_ended = true;
        if (decision.requestSave) {
            m_saveRequested = true;
            if (onSaveNeeded)
                onSaveNeeded(false);
        }
        co_await answer(native.session, event, decision.captureAllowed, count);
    }
}

QCoro::Task<> QuorNuzlockeRunOwner::answer(std::shared_ptr<prylruntime::EmulatorSession> session,
    prylcore::NuzlockeNativeEvent event, std::optional<bool> captureAllowed, int count)
{
    // Acknowledged first: if this throws, the cached authorization survives for the next attempt
    // and `onNativeAcknowledged` is not called.
    co_await session->acknowledgeNuzlockeEvent(event, captureAllowed);
    if (m_captureAuthorizationCache && m_captureAuthorizationCache->event == event)
        m_captureAuthorizationCache.reset();
    if (onNativeAcknowledged)
        onNativeAcknowledged(event);
    // `count` starts at 0, so the limit of 64 is reached at 63, after the sixty-fourth event has
    // been answered. It throws even if no further event is waiting.
    if (count == eventsPerDrain - 1)
        throw prylfeatures::NuzlockeError(prylfeatures::NuzlockeError::Case::journalFull);
}

} // namespace quorhost
