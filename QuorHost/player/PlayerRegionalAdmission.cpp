#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/ferry/RegionalAdmission.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"

namespace quorhost {

std::unique_ptr<FerryCompanion> PlayerModel::makeRegionalAdmission()
{
    QPointer<PlayerModel> self(this);
    RegionalAdmissionHost host;
    host.services = m_services;
    host.session = m_session;
    host.batteryStore = m_batterySaveStore;
    host.character = [self]() -> std::optional<RegionalCharacter> {
        if (!self || !self->m_joined)
            return std::nullopt;
        return RegionalCharacter { self->m_joined->profile, self->m_joined->authorityAccount,
            self->m_joined->loginAccount };
    };
    host.cartridgeToken = [self]() -> std::optional<QUuid> {
        if (!self || !self->m_ownedCartridge)
            return std::nullopt;
        return self->m_ownedCartridge->token;
    };
    // A model that is gone has closed every admission.
    host.lifecycle = [self] { return self ? self->m_lifecycleGeneration : ~std::uint64_t(0); };
    host.ferryAccount = [self] { return self ? self->m_ferryAccount : nullptr; };
    host.tradeAdmission = [self]() -> std::optional<prylsavecoordinator::ReconciledSaveSession> {
        if (!self)
            return std::nullopt;
        return self->m_companions.saveHub->tradeAdmission();
    };
    host.uptime = [self] { return self ? self->autosaveUptime() : 0.0; };
    host.http = [make = m_environment.regionalHTTP]() -> std::shared_ptr<prylnetwork::SpeechHTTPClient> {
        if (make)
            return make();
        return std::make_shared<prylnetwork::URLSessionHTTPClient>();
    };
    host.noticeChanged = [self] {
        if (self)
            emit self->regionTravelNoticeChanged();
    };
    return std::make_unique<RegionalAdmission>(std::move(host));
}

} // namespace quorhost
