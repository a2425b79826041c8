#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/player/PlayerStage.hpp"

#include <QPointer>

namespace quorhost {

using prylservices::QuorServices;

namespace {

// The account behind the hub's credential still is the one a regional admission was granted to.
bool admissionMatchesAccount(
    const RegionalAdmissionAccount& admission, const std::optional<prylservices::ServiceProfile>& profile)
{
    return profile && profile->playerID == admission.playerID && profile->origin == admission.origin
        && profile->pathPrefix.value_or("") == admission.pathPrefix;
}

} // namespace

void PlayerAssembly::reconcileLater()
{
    QPointer<PlayerAssembly> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->m_surroundings.reconcilePlayback();
        },
        Qt::QueuedConnection);
}

void PlayerAssembly::presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot)
{
    m_surroundings.observePresence(snapshot);
    m_core.services->presenceChanged(snapshot);
    m_core.companions.worldOverlay->refreshRoster();
    m_core.companions.meeting->rosterChanged();
    m_surroundings.validateMeeting();
    // The hub dropped the admitted online session: the game may not go on under it.
    if (m_core.companions.saveHub->presenceChanged(snapshot)) {
        m_surroundings.closeSaveAdmission(true);
        reconcileLater();
    }
}

void PlayerAssembly::savePolicyChanged(QuorServices::SavePolicy policy)
{
    if (const auto admission = m_core.companions.ferry->regionalAdmission())
        if (!admissionMatchesAccount(*admission, m_core.services->account()->profile()))
            m_core.companions.ferry->invalidateRegionalAuthority(false);
    if (policy == QuorServices::SavePolicy::offline)
        m_core.companions.ferry->setRegionalClientActive(false);
    // The scene-activity path changes the policy itself and reconciles on its own.
    if (m_surroundings.updatingScenePolicy())
        return;
    m_surroundings.closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    reconcileLater();
}

void PlayerAssembly::serviceSessionWillChange()
{
    m_core.companions.ferry->resetRegionalConnection();
    m_surroundings.closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    m_core.companions.worldOverlay->serviceWillChange();
    m_core.companions.readAloud->serviceWillChange();
    m_core.companions.worldPresence->serviceWillChange();
}

void PlayerAssembly::audioOutputBecameUnavailable()
{
    m_surroundings.withdrawPlaybackSoon();
}

} // namespace quorhost
