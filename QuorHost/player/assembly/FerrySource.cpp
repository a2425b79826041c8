/*
 * Fills in the host through which a ferry departure asks about the running game and steers it,
 * starting from the host the model supplies and replacing the ports answered here. The ports that
 * reach the model hold the assembly through a QPointer and check it at each call, so once it is
 * destroyed they answer false or null, or do nothing. The receipt port depends on the save hub
 * instead, held weakly.
 */
#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/player/PlayerStage.hpp"

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include <QPointer>

namespace quorhost {

FerrySourceHost PlayerAssembly::makeFerrySourceHost(
    std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerAssembly> self(this);
    FerrySourceHost host = m_surroundings.ferrySourceHost();
    host.idle = [self] {
        if (!self)
            return false;
        const SaveHubCompanion& saveHub = *self->m_core.companions.saveHub;
        const Surroundings& model = self->m_surroundings;
        // One condition is enough to refuse: a trade in preparation gives false even with the
        // stage free and no menu open. Running save tasks are asked about separately, through
        // saveRunning.
        return !self->m_stage.busy() && !self->m_stage.saving() && !model.libraryBusy()
            && !self->m_stage.menuPresented() && !model.chatExpanded() && !model.meetingOpen()
            && !saveHub.hasTradePreparation() && !saveHub.isControllingGameplay() && !model.controlledGuest();
    };
    host.saveRunning = [self] {
        return self && (self->m_surroundings.autosaveRunning() || self->m_surroundings.saveRunning());
    };
    host.onScreen = [self] {
        return self && self->m_stage.loaded() && !self->m_stage.audioInterruptionPending
            && !self->m_stage.importerPresented;
    };
    host.setBusy = [self](bool busy) {
        if (self)
            self->m_stage.setBusy(busy);
    };
    host.dropInput = [self] {
        if (!self)
            return;
        // Both calls are needed: taking the held keys does not withdraw a submission already in
        // flight.
        self->m_surroundings.takeKeys();
        self->m_surroundings.abandonKeySubmission();
    };
    host.stopMeetings = [self] {
        if (self)
            self->m_surroundings.stopMeetingDetector();
    };
    host.saveBeforeLeaving = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // The assembly is read only before the wait, so this body does not touch it again if it
        // goes while the save runs.
        co_return co_await self->m_surroundings.saveBeforeLeavingGame();
    };
    // The port does not keep the hub alive between calls; the lock holds it just until the receipt
    // is made.
    host.sourceReceipt = [hub](const prylsavecoordinator::SaveReconciliationSelection& selection) {
        // Without the online hub no save of this game is the service's.
        const auto held = hub.lock();
        if (!held)
            throw prylservices::ferry::ServiceFerrySourceError(
                prylservices::ferry::ServiceFerrySourceError::Case::saveNotSynchronized);
        return held->ferrySourceReceipt(selection);
    };
    // The support path is copied when the host is made, so this port still works after the
    // assembly is gone.
    host.journal = [support = m_environment.applicationSupport](const QuorFerryAccountAccess& access) {
        return QuorProfileLobbyModel::ferryJournal(
            support, access.origin(), access.pathPrefix(), access.account(), access.profileID());
    };
    host.nuzlockeOwner = [self] { return self ? self->m_surroundings.nuzlockeOwner() : nullptr; };
    host.dropNuzlockeOwner = [self] {
        if (self)
            self->m_surroundings.releaseNuzlockeOwner();
    };
    host.leaveSourceGame = [self] {
        if (!self)
            return;
        // Admission closes before the hub retires and the companions stop, so none of those steps
        // runs with it still open. Clearing the presentation and the wish to play is left to
        // forgetSourceGame.
        self->m_surroundings.closeSaveAdmission(true);
        self->m_core.companions.saveHub->retire();
        self->m_surroundings.stopMeetingDetector();
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->stop();
        self->m_core.companions.worldOverlay->stop();
    };
    host.forgetSourceGame = [self] {
        if (!self)
            return;
        self->m_surroundings.clearCartridgePresentation();
        self->m_stage.wantsPlayback = false;
        self->m_core.services->setSaveSessionActive(false);
        self->m_core.services->setSceneActive(false);
        self->m_surroundings.stopDisplayLink();
    };
    host.closeGameMenu = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->m_surroundings.closeGameMenu();
    };
    host.reconcilePlayback = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->m_surroundings.reconcilePlayback();
    };
    return host;
}

} // namespace quorhost
