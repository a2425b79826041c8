#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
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
        m_coldReconciliationSavePending = false;
        m_saveRequested = true;
        if (onSaveNeeded)
            onSaveNeeded(false);
    }
    const std::uint64_t epoch = ++m_pollEpoch;
    auto task = std::make_shared<PollTask>();
    task->finished.start();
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
                owner->m_polling = nullptr;
                if (owner->onFailure)
                    owner->onFailure();
            }
            break;
        }
        owner.reset();
        co_await QCoro::sleepFor(pollInterval);
    }
    task->finished.finish();
}

QCoro::Task<bool> QuorNuzlockeRunOwner::heldSaveCounted(prylcore::NuzlockeNativeCheckpoint checkpoint)
{
    const auto state = m_coordinator->currentState();
    const auto held = co_await m_native->session->projectNuzlockeHeldSave(
        std::move(checkpoint), nuzlockeDeadIdentityBytes(state.dead));
    const auto lines = prylfeatures::NuzlockeInventory::caughtLines(held, *m_species, true);
    co_return std::ranges::includes(state.caughtLines, lines);
}

QCoro::Task<std::optional<std::string>> QuorNuzlockeRunOwner::authorizeWildStart(
    const prylcore::NuzlockeNativeEvent& event, const PollTask* task)
{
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
    if (!m_native || !m_driver)
        throw Failure(Failure::Case::unsupported);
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
            // A held save with a line the run does not count must first become the run's save, which only
            // the checkpoint recovery can do: the event stays held and the run is recovered.
            if (m_species && m_nativeOwnerToken && !co_await heldSaveCounted(*checkpoint))
                throw Failure(Failure::Case::cleanupRequired);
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
        if (decision.runEnded) {
            m_ended = true;
            throw Failure(Failure::Case::terminalRecoveryRequired);
        }
        co_await native.session->acknowledgeNuzlockeEvent(event, decision.captureAllowed);
        if (m_captureAuthorizationCache && m_captureAuthorizationCache->event == event)
            m_captureAuthorizationCache.reset();
        if (onNativeAcknowledged)
            onNativeAcknowledged(event);
        if (count == eventsPerDrain - 1)
            throw prylfeatures::NuzlockeError(prylfeatures::NuzlockeError::Case::journalFull);
    }
}

} // namespace quorhost
