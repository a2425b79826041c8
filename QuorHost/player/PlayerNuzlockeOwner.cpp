/*
 * Connects a Nuzlocke run owner to the player model by building the owner, giving it callbacks and
 * carrying out what those callbacks ask for: saves, catch authorizations and the quarantine of the
 * dead. The callbacks hold a QPointer instead of keeping the model alive, and those bound to a
 * character also compare its id with the one now joined. When the model is gone or the character
 * has changed, a request throws notConnected, returns nullopt or does nothing, depending on the
 * callback.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeQuarantine.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "QuorHost/companions/NuzlockeSessionError.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

#include <QDateTime>

namespace quorhost {

namespace {

[[noreturn]] void notConnected()
{
    throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
}

} // namespace

std::shared_ptr<QuorNuzlockeOwner> PlayerModel::makeNuzlockeOwner()
{
    // Null is a normal result: no character joined, a profile without a Nuzlocke, or an
    // environment that supplies no factory.
    if (!m_core.joined || !m_core.joined->profile.nuzlocke() || !m_environment.nuzlockeOwner)
        return nullptr;
    return m_environment.nuzlockeOwner(*m_core.joined);
}

bool PlayerModel::playsCharacter(const QPointer<PlayerModel>& self, const std::string& character)
{
    // The pointer tests come first because the id is read through both. A model that has since
    // joined another character fails just as a destroyed one does.
    return self && self->m_core.joined && self->m_core.joined->profile.id == character;
}

// Call this with a character joined, since the profile is read at once.
std::shared_ptr<QuorNuzlockeOwner> PlayerModel::makeRunOwner()
{
    QPointer<PlayerModel> self(this);
    // The id is copied so that the callbacks keep comparing against the character this owner was
    // made for, even after m_core.joined changes.
    const std::string character = m_core.joined->profile.id;
    auto owner = QuorNuzlockeRunOwner::create(
        m_core.joined->profile, m_core.services->account(), m_supportDirectory / "Tellurim" / "Nuzlocke",
        [self, character] { return playsCharacter(self, character); }, false);
    owner->authorityAccount = m_core.joined->authorityAccount;
    // These saves need the online save policy and carry no presence lease.
    owner->acquireSaveTransport = nuzlockeSaveSender(self, character, true, nullptr);
    owner->onSaveNeeded = [self](bool runEnded) {
        if (!self)
            return;
        self->m_nuzlockeSaveNeeded = true;
        if (runEnded)
            self->holdNuzlockeRecovery();
    };
    owner->onFailure = [self] {
        if (self)
            self->holdNuzlockeRecovery();
    };
    owner->onAcquisitionAccepted
        = [self, character](pryltrade::ServiceSaveReceipt receipt, Bytes image) -> QCoro::Task<> {
        // Throwing here keeps a receipt and image accepted for one character from being adopted
        // after another has joined.
        if (!playsCharacter(self, character))
            notConnected();
        co_await self->m_core.companions.saveHub->adoptNuzlockeAcquisition(
            std::move(receipt), std::move(image));
    };
    owner->captureAuthorization = [self, character](prylcore::NuzlockeNativeEvent event) {
        return authorizeNuzlockeCapture(self, character, std::move(event));
    };
    owner->onNativeAcknowledged = [self, character](prylcore::NuzlockeNativeEvent event) {
        if (playsCharacter(self, character))
            self->nuzlockeEventAcknowledged(event);
    };
    owner->quarantine = [self, character](std::set<prylfeatures::NuzlockePokemonID> dead,
                            prylruntime::Reservation reservation) {
        return quarantineNuzlockeDead(self, character, std::move(dead), std::move(reservation));
    };
    return owner;
}

// The returned callable shares ownership of the lease, which therefore lives at least as long as
// the transport. Conditions are tested when an action is sent, not when the transport is made.
QuorNuzlockeOwner::SaveTransport PlayerModel::nuzlockeSaveSender(QPointer<PlayerModel> self,
    std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease)
{
    return [self, character, online, lease](pryltrade::ServiceSaveAction action) {
        return sendNuzlockeSaveAction(self, character, online, lease, std::move(action));
    };
}

QCoro::Task<pryltrade::ServiceSaveReply> PlayerModel::sendNuzlockeSaveAction(QPointer<PlayerModel> self,
    std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease,
    pryltrade::ServiceSaveAction action)
{
    // The policy matters when online is true; with false, an action may go out under any policy,
    // but the scene must still be active.
    if (!playsCharacter(self, character) || !self->m_core.sceneActive
        || (online && self->m_core.services->savePolicy() != prylservices::QuorServices::SavePolicy::online))
        notConnected();
    if (lease)
        lease->check();
    const auto saves = self->m_core.services->saves();
    saves->setActive(true);
    co_return co_await prylsavecoordinator::sendSaveAction(saves, std::move(action));
}

// Yields an operation id by one of two routes: a granted encounter that the session reports as
// consumed, or a fresh authorization for a pending next catch. Otherwise the result is nullopt.
QCoro::Task<std::optional<std::string>> PlayerModel::authorizeNuzlockeCapture(
    QPointer<PlayerModel> self, std::string character, prylcore::NuzlockeNativeEvent event)
{
    using Kind = prylcore::NuzlockeNativeEvent::Kind;
    using Phase = prylruntime::OperatorControlPhase;
    if (event.kind != Kind::wildStart || !playsCharacter(self, character) || !self->m_core.ownedCartridge
        || self->m_core.ownedCartridge->romID != event.rom)
        co_return std::nullopt;
    // Token and session are copied before the first await, because the model may be destroyed
    // while this coroutine is suspended.
    const QUuid token = self->m_core.ownedCartridge->token;
    const auto session = self->m_core.session;
    // Expiry is in seconds, so the millisecond clock is divided by 1000: at 1500 ms the time is
    // 1.5, and a receipt expiring at 1.5 no longer counts.
    if (const auto& granted = self->nuzlockeEncounterReceipt(); granted && granted->token == token
        && granted->generation == event.generation
        && granted->expires > static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000) {
        const std::string operation = granted->operation;
        const auto status = co_await session->nextWildEncounterStatus();
        if (status.generation == event.generation && status.phase == Phase::consumed)
            co_return operation;
    }
    // Reached without a usable receipt or when it was not consumed. The model is tested again
    // because the await above may have outlasted it.
    if (!self || !self->nuzlockeCatchAuthorization())
        co_return std::nullopt;
    const CatchAuthorization authorize = self->nuzlockeCatchAuthorization();
    const auto status = co_await session->battleAdminStatus(prylruntime::BattleAdminKind::nextCatch);
    // The generation must match as well as the phase: for an event of generation 7, a pending
    // catch of generation 8 gives nullopt.
    if (status.generation != event.generation || status.phase != Phase::pending)
        co_return std::nullopt;
    co_return co_await authorize();
}

void PlayerModel::nuzlockeEventAcknowledged(const prylcore::NuzlockeNativeEvent& event)
{
    if (!m_core.ownedCartridge || m_core.ownedCartridge->romID != event.rom)
        return;
    // The count is raised before sendKeys, so the keys go out with the new value already in place.
    ++m_nuzlockeInputAcknowledgement;
    sendKeys();
    // The granted encounter has been used.
    if (event.kind == prylcore::NuzlockeNativeEvent::Kind::wildStart)
        m_admin->forgetEncounterReceipt(m_core.ownedCartridge->token, event.generation);
}

QCoro::Task<> PlayerModel::quarantineNuzlockeDead(QPointer<PlayerModel> self, std::string character,
    std::set<prylfeatures::NuzlockePokemonID> dead, prylruntime::Reservation reservation)
{
    // Storage is not touched unless the caller brings a reservation that is still active.
    if (!playsCharacter(self, character) || !reservation || !reservation->isActive())
        notConnected();
    const auto session = self->m_core.session;
    // The reservation is passed on here but kept by this coroutine until the apply step, so it is
    // held from the capture through the planning.
    auto storage = co_await session->captureNuzlockeStorage(reservation);
    const pryltrade::TradePartyImage party(storage.party, storage.partyCount);
    const auto plan = prylfeatures::NuzlockeQuarantine::plan(party, storage.boxes, dead);
    // When the plan changes nothing that needs saving, the session's storage is left as it was
    // captured.
    if (!plan.needsSave())
        co_return;
    co_await session->applyNuzlockeQuarantine(std::move(storage), plan.partyAfter.bytes(),
        plan.partyAfter.countByte(), plan.boxesAfter, std::move(reservation));
}

} // namespace quorhost
