/*
 * Fills one host structure with the services, the session and the callbacks through which a
 * RegionalAdmission reaches the player model, then moves it into the new companion. The callbacks
 * look the model up through a QPointer when they are called, so they see its current state and may
 * outlive it. Once it is gone, queries give an empty, false or zero answer, commands do nothing
 * and a battery commit throws. The ticket part starts from what m_ferry supplies and then shares
 * several of the same callbacks.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/ferry/RegionalAdmission.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace quorhost {

// m_ferry must exist before this runs, because its ticket host is read directly. The saves, chat,
// input and meetings are reached inside callbacks, so they matter only when one of those is
// called.
std::unique_ptr<FerryCompanion> PlayerModel::makeRegionalAdmission(
    std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerModel> self(this);
    RegionalAdmissionHost host;
    host.services = m_core.services;
    host.session = m_core.session;
    host.batteryStore = m_batterySaveStore;
    // Read from the model on each call, so a profile replaced by a renewal is seen without
    // rebuilding the admission.
    host.character = [self]() -> std::optional<RegionalCharacter> {
        if (!self || !self->m_core.joined)
            return std::nullopt;
        return RegionalCharacter { self->m_core.joined->profile, self->m_core.joined->authorityAccount,
            self->m_core.joined->loginAccount };
    };
    host.cartridgeToken = [self]() -> std::optional<QUuid> {
        if (!self || !self->m_core.ownedCartridge)
            return std::nullopt;
        return self->m_core.ownedCartridge->token;
    };
    // A model that is gone has closed every admission.
    host.lifecycle = [self] { return self ? self->m_core.lifecycleGeneration : ~std::uint64_t(0); };
    host.tradeAdmission = [self]() -> std::optional<prylsavecoordinator::ReconciledSaveSession> {
        if (!self)
            return std::nullopt;
        return self->m_core.companions.saveHub->tradeAdmission();
    };
    host.uptime = [self] { return self ? self->m_saves->uptime() : 0.0; };
    // Captures its own copy of the factory, so it needs no model. With an empty factory each call
    // makes a new URLSessionHTTPClient.
    host.http = [make = m_environment.regionalHTTP]() -> std::shared_ptr<prylnetwork::SpeechHTTPClient> {
        if (make)
            return make();
        return std::make_shared<prylnetwork::URLSessionHTTPClient>();
    };
    host.noticeChanged = [self] {
        if (self)
            emit self->regionTravelNoticeChanged();
    };

    host.cartridgeROM
        = [self]() -> std::optional<std::string> { return self ? self->ownedROMID() : std::nullopt; };
    // Every condition must hold, and the hub is asked last about the admitted token and ROM hash.
    // An expanded chat alone, for example, answers false before the hub is consulted.
    host.maySampleHoldings = [self](const prylsavecoordinator::ReconciledSaveSession& admitted) {
        if (!self)
            return false;
        const SaveHubCompanion& saveHub = *self->m_core.companions.saveHub;
        return self->m_saves->autosaveSession() && self->m_core.joined && self->acceptsInput()
            && !self->m_chat->expanded() && !self->m_saves->autosaveRunning()
            && !self->m_saves->commitRunning() && !saveHub.hasTradePreparation()
            && !saveHub.isControllingGameplay()
            && saveHub.canStartOrdinaryAutosave(admitted.selection.token, admitted.selection.romSHA1);
    };
    host.autosaveSession = [self]() -> std::optional<prylfeatures::GameAutoSaveSession> {
        return self ? self->m_saves->autosaveSession() : std::nullopt;
    };
    // Stronger than the ticket hold further down: it also withdraws save admission, and it takes
    // the input with the keyboard kept instead of released.
    host.holdGame = [self] {
        if (!self)
            return;
        self->m_stage.saveAdmissionAllowed = false;
        self->m_stage.setPaused(true);
        self->m_meetings->detector().stop();
        self->m_input->takeFromGame(PlayerInput::Keyboard::kept);
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->holdSampling();
        self->m_core.companions.worldOverlay->stop();
    };
    // Holds the hub weakly, so the admission does not keep it alive; the caller gets null once the
    // hub is gone.
    host.saveTrade = [hub] { return hub.lock(); };
    host.controlledIdentity = [self]() -> std::optional<pryltrade::TradeDeliveryIdentity> {
        return self ? self->m_controlledGameplay->guest() : std::nullopt;
    };
    host.setControlledIdentity = [self](std::optional<pryltrade::TradeDeliveryIdentity> identity) {
        if (self)
            self->m_controlledGameplay->setGuest(std::move(identity));
    };
    host.commitBattery = [self](prylruntime::CompletedBatterySave battery,
                             prylruntime::CompletedGameSave proof, prylruntime::Reservation reservation)
        -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        // There is no neutral answer for a commit, so a vanished model is reported as retired
        // instead of returning an empty result.
        if (!self)
            throw prylsavecoordinator::SaveReconciliationError(
                prylsavecoordinator::SaveReconciliationError::Case::retired);
        co_return co_await self->m_controlledGameplay->commitBattery(
            std::move(battery), std::move(proof), std::move(reservation), true);
    };
    host.saveCompleted = [self] {
        if (self)
            self->m_saves->markSaveCompleted();
    };
    host.setSaveStatus = [self](std::string status) {
        if (self)
            self->m_stage.setSaveStatus(QString::fromStdString(status));
    };
    host.reconcilePlayback = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reconcilePlayback();
    };

    // This assigns the whole ticket host, so the single ticket fields must be set after it or they
    // would be overwritten.
    host.tickets = m_ferry->ticketHost();
    host.ferryAccount = host.tickets.ferryAccount;
    FerryTicketHost& tickets = host.tickets;
    // Copies of the callbacks set above, which therefore have to be assigned before this point.
    // Both parts then judge the admission and the game's life alike.
    tickets.tradeAdmission = host.tradeAdmission;
    tickets.lifecycle = host.lifecycle;
    tickets.acceptsInput = [self] { return self && self->acceptsInput(); };
    tickets.chatExpanded = [self] { return self && self->m_chat->expanded(); };
    tickets.holdGame = [self] {
        if (!self)
            return;
        // The ticket's menu takes the keyboard from here: the A that opened it, released over the menu, is
        // not the game's when it plays on.
        self->m_input->takeFromGame(PlayerInput::Keyboard::released);
        self->m_stage.setPaused(true);
        self->m_meetings->detector().stop();
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->holdSampling();
        self->m_core.companions.worldOverlay->stop();
    };
    tickets.reconcilePlayback = host.reconcilePlayback;
    host.source = makeFerrySourceHost(hub);
    // The move comes last: `tickets` refers into `host` and must not be used after it.
    return std::make_unique<RegionalAdmission>(std::move(host));
}

} // namespace quorhost
