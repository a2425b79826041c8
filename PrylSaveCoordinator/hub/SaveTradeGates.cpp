/*
 * Answers what the coordinator may do at this moment by reading its own fields and the service
 * hub's save policy. The gates share the same state, such as the admitted session, the running
 * preparation and the controlled gameplay, so one step that sets a field can close several gates
 * at once. Apart from retiring the controlled gameplay, nothing here changes a field. An answer
 * holds only for the moment of the call, so ask again after any wait.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace prylsavecoordinator {

namespace {

using Policy = prylservices::QuorServices::SavePolicy;

} // namespace

void SaveTradeCoordinator::retireControlledGameplay()
{
    if (!m_controlledGameplay)
        return;
    // The flag is set before the call, so isControllingGameplay already answers false if retire()
    // leads back into this object. The pointer stays set, which keeps canStartOrdinaryAutosave
    // closed.
    m_controlledRetired = true;
    m_controlledGameplay->retire();
}

bool SaveTradeCoordinator::isControllingGameplay() const
{
    return m_controlledGameplay && !m_controlledRetired;
}

// A coordinator never built has nothing pending and holds no review.
bool SaveTradeCoordinator::hasTradePreparation() const
{
    return m_preparationClaim || (m_tradePreparation && m_tradePreparation->hasPending());
}

bool SaveTradeCoordinator::hasSocialExchange() const
{
    // A claim counts here only when its purpose is "social"; hasTradePreparation counts a claim of
    // any purpose.
    return (m_social && m_social->held()) || m_socialApplying
        || (m_preparationClaim && m_preparationClaim->purpose == "social");
}

bool SaveTradeCoordinator::canStartOrdinaryAutosave(const QUuid& token, const std::string& romSHA1) const
{
    // These blocks come before the policy, so unsettled trade, exchange or recovery work refuses
    // an autosave even offline. Retired gameplay still blocks, because the pointer is tested
    // without its retired flag.
    if (m_nuzlockeAcquisitionInProgress || hasSocialExchange() || m_preparation || m_preparationClaim
        || (m_tradePreparation && m_tradePreparation->hasPending()) || m_ports.tradePresentationID()
        || m_controlledGameplay || m_controlledBase || m_controlledTrade || m_controlledReleaseTask
        || m_controlledRecoveryTask || m_cancelledTradeSettlement || m_recoveredTrade || m_liveRecoveryBase
        || m_drainingSave || m_retiredCompletion || m_retainedOrdinarySave
        || (m_tradeRequests && (m_tradeRequests->reviewHoldsSave() || m_tradeRequests->quoteReview())))
        return false;
    switch (m_services->savePolicy()) {
    case Policy::suspended:
    case Policy::checking:
        return false;
    // Offline play needs no account, admission or presence, so the checks below are skipped.
    case Policy::offline:
        return true;
    case Policy::online:
        break;
    }
    std::optional<SaveReconciliationAccount> account;
    try {
        account = currentAccount();
    } catch (const std::exception&) {
        return false;
    }
    // A new campaign has no service save to be admitted to; matching account, token and ROM are
    // enough.
    if (m_newCampaign) {
        const auto& [selection, campaignAccount] = *m_newCampaign;
        return campaignAccount == *account && selection.token == token && selection.romSHA1 == romSHA1;
    }
    if (!m_admission || m_admission->account != *account || m_admission->selection.token != token
        || m_admission->selection.romSHA1 != romSHA1)
        return false;
    // The live presence context must equal the one stored at admission. After a reconnect that
    // brings a different context, the old admission no longer permits autosaves.
    const prylservices::ServicePresenceSnapshot presence = m_services->presence()->snapshot();
    const std::optional<prylservices::ServicePresenceContext> context = m_services->presence()->context();
    return presence.status == prylservices::PresenceStatus::connected && context == m_admission->presence
        && m_saveObservation && m_saveObservation->isActive()
        && m_saveObservation->generation() == m_admission->selection.generation
        && m_saveObservation->romID() == romSHA1;
}

bool SaveTradeCoordinator::canMonitorTrades() const
{
    return m_admission && !m_preparation && !isControllingGameplay() && !m_controlledReleaseTask
        && !m_controlledRecoveryTask && !m_cancelledTradeSettlement
        && m_services->savePolicy() == Policy::online;
}

bool SaveTradeCoordinator::automaticRetryDue() const
{
    // With m_syncRetryAt at 1000, an uptime of 999 is too early and 1000 is due, provided nothing
    // else blocks.
    return !m_nuzlockeAcquisitionInProgress && !m_undeliverableTrade
        && m_services->savePolicy() == Policy::online && !m_admission && !m_preparation
        && !isControllingGameplay() && !m_preparationClaim
        && !(m_tradePreparation && m_tradePreparation->hasPending()) && m_ports.uptime() >= m_syncRetryAt;
}

} // namespace prylsavecoordinator
