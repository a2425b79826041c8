#include "QuorHost/player/PlayerModel.hpp"

#include <QPointer>

namespace quorhost {

using prylservices::QuorServices;

void PlayerModel::buildServices(std::shared_ptr<prylservices::ServiceCredentialStorage> storage)
{
    QuorServices::Environment hubEnvironment = m_environment.serviceEnvironment();
    hubEnvironment.storage = std::move(storage);
    m_services = QuorServices::create(std::move(hubEnvironment));
    // A joined character always starts with online features allowed.
    if (m_joined)
        m_services->updatePreferences(
            [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });

    QPointer<PlayerModel> self(this);
    m_services->presence()->onChatChange = [self](const prylservices::PresenceChatSnapshot& chat) {
        if (self)
            self->receiveChat(chat);
    };
    m_services->presence()->onChange = [self](const prylservices::ServicePresenceSnapshot& snapshot) {
        if (self)
            self->presenceChanged(snapshot);
    };
    m_services->onSessionWillChange = [self] {
        if (self)
            self->serviceSessionWillChange();
    };
    m_services->onSavePolicyChanged = [self](QuorServices::SavePolicy policy) {
        if (self)
            self->savePolicyChanged(policy);
    };
    m_services->start();
}

void PlayerModel::reconcileLater()
{
    QPointer<PlayerModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->reconcilePlayback();
        },
        Qt::QueuedConnection);
}

void PlayerModel::presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot)
{
    if (snapshot.status != m_ferryPresenceStatus || snapshot.context != m_ferryPresenceContext) {
        ++m_ferryPresenceRevision;
        m_ferryPresenceStatus = snapshot.status;
        m_ferryPresenceContext = snapshot.context;
    }
    m_services->presenceChanged(snapshot);
}

void PlayerModel::savePolicyChanged(QuorServices::SavePolicy)
{
    if (m_updatingScenePolicy)
        return;
    closeSaveAdmission(true);
    m_companions.saveHub->retire();
    reconcileLater();
}

void PlayerModel::serviceSessionWillChange()
{
    closeSaveAdmission(true);
    m_companions.saveHub->retire();
}

} // namespace quorhost
