/*
 * Tracks one awaited in-game save through a watch that ends by timer or by an explicit finish.
 * Completions are polled from the observation, filtered against the held game, and the last
 * accepted one is kept after the watch ends. The battery image moves from pending to committed
 * through the retain overloads.
 */
#include "PrylSaveCoordinator/controlled/ControlledSaveHandoff.hpp"

namespace prylsavecoordinator {

std::shared_ptr<ControlledSaveHandoff> ControlledSaveHandoff::create(
    pryltrade::TradeDeliveryIdentity identity, pryltrade::TradePartyImage party,
    std::optional<pryltrade::TradeDeliveryPlan> plan, std::uint64_t firstFrame)
{
    return std::shared_ptr<ControlledSaveHandoff>(
        new ControlledSaveHandoff(std::move(identity), std::move(party), std::move(plan), firstFrame));
}

ControlledSaveHandoff::ControlledSaveHandoff(pryltrade::TradeDeliveryIdentity identity,
    pryltrade::TradePartyImage party, std::optional<pryltrade::TradeDeliveryPlan> plan,
    std::uint64_t firstFrame)
    : identity(std::move(identity))
    , expectedParty(std::move(party))
    , plan(std::move(plan))
    , firstFrame(firstFrame)
{
}

// The expiry keeps running on its own: a watch whose handoff is gone still ends on time.
ControlledSaveHandoff::~ControlledSaveHandoff() = default;

void ControlledSaveHandoff::observe(std::shared_ptr<prylruntime::GameSaveObservation> observation,
    std::shared_ptr<prylruntime::RAMMutationPermit> permit, std::chrono::milliseconds limit)
{
    m_observation = observation;
    m_observationPermit = permit;
    auto* expiry = new QTimer;
    expiry->setSingleShot(true);
    expiry->setTimerType(Qt::PreciseTimer);
    // Held weakly, so the running timer does not keep the handoff alive. The observation and
    // permit are captured strongly, so they can still be ended once the handoff is gone.
    std::weak_ptr<ControlledSaveHandoff> weak = weak_from_this();
    QObject::connect(expiry, &QTimer::timeout, expiry, [expiry, weak, observation, permit] {
        if (auto handoff = weak.lock())
            handoff->finishObservation();
        observation->cancel();
        permit->revoke();
        expiry->deleteLater();
    });
    expiry->start(limit);
    m_expiry = expiry;
}

std::optional<prylruntime::CompletedGameSave> ControlledSaveHandoff::latestProof()
{
    if (m_observation) {
        auto latest = m_observation->latestCompletion();
        // Frames must be strictly later: with firstFrame 500, a completion at frame 500 is refused
        // and one at 501 accepted. A refused completion leaves the earlier proof in place.
        if (latest && latest->sessionGeneration == identity.nativeGeneration()
            && latest->image.romSHA1 == identity.romSHA1() && firstFrame < latest->frameSequence)
            m_retainedProof = std::move(latest);
    }
    return m_retainedProof;
}

void ControlledSaveHandoff::finishObservation()
{
    // Must run before m_observation is cleared below, since a completion not yet polled would
    // otherwise be lost.
    latestProof();
    if (m_expiry) {
        m_expiry->stop();
        m_expiry->deleteLater();
        m_expiry = nullptr;
    }
    if (auto observation = std::exchange(m_observation, nullptr))
        observation->cancel();
    if (auto permit = std::exchange(m_observationPermit, nullptr))
        permit->revoke();
}

void ControlledSaveHandoff::retain(ControlledBatteryCommit commit)
{
    m_committedBattery = std::move(commit);
    m_pendingBattery.reset();
}

} // namespace prylsavecoordinator
