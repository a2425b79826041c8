#include "QuorHost/player/PlayerModel.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "QuorHost/companions/NuzlockeSessionError.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

namespace quorhost {

std::shared_ptr<QuorNuzlockeOwner> PlayerModel::makeNuzlockeOwner()
{
    if (!m_joined || !m_joined->profile.nuzlocke())
        return nullptr;
    if (m_environment.nuzlockeOwner)
        return m_environment.nuzlockeOwner(*m_joined);
    try {
        return makeRunOwner();
    } catch (const std::exception&) {
        // A profile the rules cannot run, or a folder another owner holds: without an owner the character's
        // saves are refused rather than sent unchecked.
        return nullptr;
    }
}

std::shared_ptr<QuorNuzlockeOwner> PlayerModel::makeRunOwner()
{
    QPointer<PlayerModel> self(this);
    const std::string character = m_joined->profile.id;
    auto owner = QuorNuzlockeRunOwner::create(
        m_joined->profile, m_services->account(), m_supportDirectory / "Tellurim" / "Nuzlocke",
        [self, character] { return self && self->m_joined && self->m_joined->profile.id == character; },
        false);
    owner->authorityAccount = m_joined->authorityAccount;
    owner->acquireSaveTransport = [self, character](pryltrade::ServiceSaveAction action) {
        return sendNuzlockeSaveAction(self, character, std::move(action));
    };
    return owner;
}

QCoro::Task<pryltrade::ServiceSaveReply> PlayerModel::sendNuzlockeSaveAction(
    QPointer<PlayerModel> self, std::string character, pryltrade::ServiceSaveAction action)
{
    if (!self || !self->m_joined || self->m_joined->profile.id != character || !self->m_sceneActive
        || self->m_services->savePolicy() != prylservices::QuorServices::SavePolicy::online)
        throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
    const auto saves = self->m_services->saves();
    saves->setActive(true);
    co_return co_await prylsavecoordinator::sendSaveAction(saves, std::move(action));
}

} // namespace quorhost
