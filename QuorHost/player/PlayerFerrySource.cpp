/*
 * Builds the set of callbacks through which a ferry questions and steers the game running in this
 * player. It starts from the host m_ferry supplies and fills in entries that need other parts of
 * the model: state checks, saving, input, meetings, the nuzlocke owner and the steps that put the
 * game away. Callbacks that use the model hold it through a QPointer and answer false, null or
 * nothing once it is gone, so the host may outlive the model.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/library/PlayerLibrary.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace quorhost {

FerrySourceHost PlayerModel::makeFerrySourceHost(std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerModel> self(this);
    FerrySourceHost host = m_ferry->sourceHost();
    // All of these must hold at once: a single open menu, expanded chat, trade preparation or
    // guest session is enough for false. A vanished model also answers false.
    host.idle = [self] {
        if (!self)
            return false;
        const SaveHubCompanion& saveHub = *self->m_core.companions.saveHub;
        return !self->m_stage.busy() && !self->m_stage.saving() && !self->m_library->busy()
            && !self->m_stage.menuPresented() && !self->m_chat->expanded() && !self->m_meetings->menuOpen()
            && !saveHub.hasTradePreparation() && !saveHub.isControllingGameplay()
            && !self->m_controlledGameplay->guest();
    };
    // Covers autosaves and commits; either one alone counts as running.
    host.saveRunning
        = [self] { return self && (self->m_saves->autosaveRunning() || self->m_saves->commitRunning()); };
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
        self->m_input->takeFromGame(PlayerInput::Keyboard::kept);
        self->m_input->abandonSubmission();
    };
    host.stopMeetings = [self] {
        if (self)
            self->m_meetings->detector().stop();
    };
    // self is read before the only suspension. A line added after the co_await would read the
    // closure's capture, so the closure would then have to outlive the task.
    host.saveBeforeLeaving = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->m_saves->saveBeforeLeavingGame(true);
    };
    // The hub is held weakly, so keeping this host does not keep the hub alive; lock() owns it for
    // the length of the call.
    host.sourceReceipt = [hub](const prylsavecoordinator::SaveReconciliationSelection& selection) {
        // Without the online hub no save of this game is the service's.
        const auto held = hub.lock();
        if (!held)
            throw prylservices::ferry::ServiceFerrySourceError(
                prylservices::ferry::ServiceFerrySourceError::Case::saveNotSynchronized);
        return held->ferrySourceReceipt(selection);
    };
    // Needs no model: the support location is captured when the host is built, and the rest comes
    // from the account access passed in.
    host.journal = [support = m_environment.applicationSupport](const QuorFerryAccountAccess& access) {
        return QuorProfileLobbyModel::ferryJournal(
            support, access.origin(), access.pathPrefix(), access.account(), access.profileID());
    };
    host.nuzlockeOwner = [self] { return self ? self->m_nuzlocke->owner() : nullptr; };
    host.dropNuzlockeOwner = [self] {
        if (self)
            self->m_nuzlocke->releaseOwner();
    };
    host.leaveSourceGame = [self] {
        if (!self)
            return;
        // Save admission is closed first, before the hub is retired and the companions stop. The
        // cartridge's presentation and the session flags are left to forgetSourceGame.
        self->closeSaveAdmission(true);
        self->m_core.companions.saveHub->retire();
        self->m_meetings->detector().stop();
        self->m_core.companions.audio->stop();
        self->m_core.companions.readAloud->stop();
        self->m_core.companions.worldPresence->stop();
        self->m_core.companions.worldOverlay->stop();
    };
    host.forgetSourceGame = [self] {
        if (!self)
            return;
        self->clearCartridgePresentation();
        self->m_stage.wantsPlayback = false;
        self->m_core.services->setSaveSessionActive(false);
        self->m_core.services->setSceneActive(false);
        self->m_playback->retireFrameClock();
    };
    host.closeGameMenu = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->setMenuPresented(false);
    };
    host.reconcilePlayback = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reconcilePlayback();
    };
    return host;
}

} // namespace quorhost
