/*
 * Forwards the player model's save hub calls to the shared coordinator and translates its battery
 * admission into the player model's SaveAdmission. Plain calls use m_hub directly, while
 * coroutines such as admitBattery() copy the shared pointer first, so that the coordinator lasts
 * through the wait. Nothing is caught here: an exception from the coordinator reaches whoever made
 * or awaits the call.
 */
#include "QuorHost/savehub/OnlineSaveHub.hpp"

namespace quorhost {

namespace {

using HubAdmission = prylsavecoordinator::SaveTradeCoordinator::BatteryAdmission;

// held is the fallback: it leaves the switch the same way as a value without a case, so an
// admission not known here is never reported as accepted.
SaveAdmission modelAdmission(HubAdmission admission)
{
    switch (admission) {
    case HubAdmission::offline:
        return SaveAdmission::offline;
    case HubAdmission::newCampaign:
        return SaveAdmission::newCampaign;
    case HubAdmission::accepted:
        return SaveAdmission::accepted;
    case HubAdmission::held:
        break;
    }
    return SaveAdmission::held;
}

} // namespace

OnlineSaveHub::OnlineSaveHub(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
    : m_hub(std::move(hub))
{
}

bool OnlineSaveHub::isControllingGameplay() const
{
    return m_hub->isControllingGameplay();
}

void OnlineSaveHub::retire()
{
    m_hub->retire();
}

// The coroutines below hold the hub for their whole run, so that the player model may drop this companion
// while one waits.
QCoro::Task<bool> OnlineSaveHub::prepareForPlayback()
{
    // The copy lives in the coroutine frame, and nothing after the wait reads a member, so the
    // rest can run with this companion already destroyed.
    const auto hub = m_hub;
    co_return co_await hub->prepareForPlayback();
}

void OnlineSaveHub::invalidatePreparedTrade()
{
    m_hub->invalidatePreparedTrade();
}

QCoro::Task<> OnlineSaveHub::prepareToReplaceCartridge()
{
    const auto hub = m_hub;
    co_await hub->prepareToReplaceCartridge();
}

bool OnlineSaveHub::presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot)
{
    return m_hub->presenceChanged(snapshot);
}

bool OnlineSaveHub::hasTradePreparation() const
{
    return m_hub->hasTradePreparation();
}

bool OnlineSaveHub::canStartOrdinaryAutosave(const QUuid& token, const std::string& romSHA1) const
{
    return m_hub->canStartOrdinaryAutosave(token, romSHA1);
}

bool OnlineSaveHub::observeNewCampaign(const prylfeatures::GameAutoSaveSample& sample, const QUuid& token)
{
    return m_hub->observeNewCampaign(sample, token);
}

bool OnlineSaveHub::needsFirstReplacementSave(const QUuid& token, const std::string& romSHA1) const
{
    return m_hub->needsFirstReplacementSave(token, romSHA1);
}

QCoro::Task<> OnlineSaveHub::suspendForBackground()
{
    const auto hub = m_hub;
    co_await hub->suspendForBackground();
}

QCoro::Task<> OnlineSaveHub::prepareProfileCredentialRenewal()
{
    const auto hub = m_hub;
    co_await hub->prepareProfileCredentialRenewal();
}

void OnlineSaveHub::finishProfileCredentialRenewal()
{
    m_hub->finishProfileCredentialRenewal();
}

bool OnlineSaveHub::automaticRetryDue() const
{
    return m_hub->automaticRetryDue();
}

bool OnlineSaveHub::holdsUndeliverableTrade() const
{
    return m_hub->holdsUndeliverableTrade();
}

void OnlineSaveHub::prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
    const std::optional<prylruntime::BatterySaveImage>& previous)
{
    m_hub->prepareBatteryCommit(save, previous);
}

// The save, the previous image and the callback come by value, so they belong to the coroutine
// frame and are then moved on to the coordinator.
QCoro::Task<SaveAdmission> OnlineSaveHub::admitBattery(prylruntime::CompletedBatterySave save,
    QUuid localCommitID, std::optional<prylruntime::BatterySaveImage> previous,
    std::function<QCoro::Task<>()> whilePlaying)
{
    const auto hub = m_hub;
    const HubAdmission admission = co_await hub->admitBattery(
        std::move(save), localCommitID, std::move(previous), std::move(whilePlaying));
    // Translated by a free function: a member read after the wait could touch a companion that is
    // already gone.
    co_return modelAdmission(admission);
}

QCoro::Task<bool> OnlineSaveHub::finishControlledRecovery()
{
    const auto hub = m_hub;
    co_return co_await hub->finishControlledRecovery();
}

QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> OnlineSaveHub::observeOrdinaryAutosave(
    QUuid token, std::string romSHA1, std::uint64_t generation)
{
    const auto hub = m_hub;
    // The braces gather the three values into the single argument the coordinator takes, so their
    // order has to match that type's.
    co_return co_await hub->observeOrdinaryAutosave({ token, std::move(romSHA1), generation });
}

// One handler at a time: a new one replaces the last, and an empty function removes it.
void OnlineSaveHub::setStatusHandler(std::function<void(const std::string&)> handler)
{
    m_hub->onStatus = std::move(handler);
}

QCoro::Task<> OnlineSaveHub::adoptNuzlockeAcquisition(
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image)
{
    co_await m_hub->adoptNuzlockeAcquisition(std::move(receipt), std::move(image));
}

} // namespace quorhost
