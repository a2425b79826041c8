/*
 * Wires a RegionalAdmission to the running player by filling a RegionalAdmissionHost with
 * callbacks and moving it into the new companion. Callbacks that need the assembly hold it by a
 * QPointer, which turns null when the assembly is destroyed; they then give an empty answer, do
 * nothing or throw. They read the model's state when called, not when built, so a changed
 * cartridge or character shows up at the next call. The host also carries a second set of
 * callbacks for tickets that reuses several of the first, so the order of assignment matters.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/player/PlayerStage.hpp"

#include "QuorHost/ferry/RegionalAdmission.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include <QPointer>

namespace quorhost {

std::unique_ptr<FerryCompanion> PlayerAssembly::makeRegionalAdmission(
    std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerAssembly> self(this);
    RegionalAdmissionHost host;
    host.services = m_core.services;
    host.session = m_core.session;
    host.batteryStore = m_surroundings.batterySaves();
    // Not having joined and the assembly being gone look the same to the caller: both give
    // nullopt.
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
    // The save hub is used without a null check, so it has to be among the companions before this
    // can be called; buildServices sets it before it makes the ferry companion.
    host.tradeAdmission = [self]() -> std::optional<prylsavecoordinator::ReconciledSaveSession> {
        if (!self)
            return std::nullopt;
        return self->m_core.companions.saveHub->tradeAdmission();
    };
    host.uptime = [self] { return self ? self->m_surroundings.uptime() : 0.0; };
    // The factory is copied out of the environment here, so this callback works without the
    // assembly and does not see a later change to the environment. With no factory set, each call
    // makes a new URLSessionHTTPClient.
    host.http = [make = m_environment.regionalHTTP]() -> std::shared_ptr<prylnetwork::SpeechHTTPClient> {
        if (make)
            return make();
        return std::make_shared<prylnetwork::URLSessionHTTPClient>();
    };
    host.noticeChanged = [self] {
        if (self)
            self->m_surroundings.regionTravelNoticeChanged();
    };

    host.cartridgeROM
        = [self]() -> std::optional<std::string> { return self ? self->m_core.ownedROMID() : std::nullopt; };
    // Every condition must hold at the moment of the call, and nothing is remembered between
    // calls. The last one ties the answer to the admitted save: its token and ROM hash go to the
    // save hub, so an idle game with no chat open still gives false if the hub refuses an autosave
    // for that pair.
    host.maySampleHoldings = [self](const prylsavecoordinator::ReconciledSaveSession& admitted) {
        if (!self)
            return false;
        const SaveHubCompanion& saveHub = *self->m_core.companions.saveHub;
        const Surroundings& model = self->m_surroundings;
        return model.autosaveSession() && self->m_core.joined && model.acceptsInput() && !model.chatExpanded()
            && !model.autosaveRunning() && !model.saveRunning() && !saveHub.hasTradePreparation()
            && !saveHub.isControllingGameplay()
            && saveHub.canStartOrdinaryAutosave(admitted.selection.token, admitted.selection.romSHA1);
    };
    host.autosaveSession = [self]() -> std::optional<prylfeatures::GameAutoSaveSession> {
        return self ? self->m_surroundings.autosaveSession() : std::nullopt;
    };
    // Save admission is closed before the stage is paused. The ticket's own holdGame below stops
    // the same companions but leaves saveAdmissionAllowed as it is and takes the keys differently,
    // so the two cannot share one callback.
    host.holdGame = [self] {
        if (!self)
            return;
        self->m_stage.saveAdmissionAllowed = false;
        self->m_stage.setPaused(true);
        self->m_surroundings.stopMeetingDetector();
        self->m_surroundings.takeKeys();
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->holdSampling();
        self->m_core.companions.worldOverlay->stop();
    };
    // Only a weak reference is kept, so the ferry companion does not keep the coordinator alive.
    // The result is null once the coordinator is gone, or if the save hub was supplied ready-made
    // and the weak pointer was empty from the start.
    host.saveTrade = [hub] { return hub.lock(); };
    host.controlledIdentity = [self]() -> std::optional<pryltrade::TradeDeliveryIdentity> {
        return self ? self->m_surroundings.controlledGuest() : std::nullopt;
    };
    host.setControlledIdentity = [self](std::optional<pryltrade::TradeDeliveryIdentity> identity) {
        if (self)
            self->m_surroundings.setControlledGuest(std::move(identity));
    };
    // This has to return a commit, so a missing assembly is reported by throwing. The callbacks
    // below that return nothing just finish instead. The reservation is handed on with the battery
    // and its proof.
    host.commitBattery = [self](prylruntime::CompletedBatterySave battery,
                             prylruntime::CompletedGameSave proof, prylruntime::Reservation reservation)
        -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        if (!self)
            throw prylsavecoordinator::SaveReconciliationError(
                prylsavecoordinator::SaveReconciliationError::Case::retired);
        co_return co_await self->m_surroundings.commitControlledBattery(
            std::move(battery), std::move(proof), std::move(reservation), true);
    };
    host.saveCompleted = [self] {
        if (self)
            self->m_surroundings.markSaveCompleted();
    };
    host.setSaveStatus = [self](std::string status) {
        if (self)
            self->m_stage.setSaveStatus(QString::fromStdString(status));
    };
    host.reconcilePlayback = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->m_surroundings.reconcilePlayback();
    };

    host.tickets = m_surroundings.ferryTicketHost();
    host.ferryAccount = host.tickets.ferryAccount;
    // A reference, not a copy: what is assigned through it lands in host.tickets, and must do so
    // before host is moved at the end. The callbacks copied from host have to be set above this
    // point, or the tickets would receive empty ones.
    FerryTicketHost& tickets = host.tickets;
    tickets.tradeAdmission = host.tradeAdmission;
    tickets.lifecycle = host.lifecycle;
    tickets.acceptsInput = [self] { return self && self->m_surroundings.acceptsInput(); };
    tickets.chatExpanded = [self] { return self && self->m_surroundings.chatExpanded(); };
    tickets.holdGame = [self] {
        if (!self)
            return;
        // The ticket's menu takes the keyboard from here: the A that opened it, released over the menu, is
        // not the game's when it plays on.
        self->m_surroundings.takeKeysReleasingKeyboard();
        self->m_stage.setPaused(true);
        self->m_surroundings.stopMeetingDetector();
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->holdSampling();
        self->m_core.companions.worldOverlay->stop();
    };
    tickets.reconcilePlayback = host.reconcilePlayback;
    host.source = makeFerrySourceHost(hub);
    return std::make_unique<RegionalAdmission>(std::move(host));
}

} // namespace quorhost
