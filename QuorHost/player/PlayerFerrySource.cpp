#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include "PrylFerry/FerryError.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

namespace quorhost {

FerrySourceHost PlayerModel::makeFerrySourceHost(std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub)
{
    QPointer<PlayerModel> self(this);
    FerrySourceHost host;
    host.game = FerrySourceGame::of(m_core.session);
    host.credentialRevision
        = [services = m_core.services] { return services->account()->credentialRevision(); };
    host.serviceProfile = [services = m_core.services] { return services->account()->profile(); };
    host.character = [self]() -> std::optional<FerryTicketCharacter> {
        if (!self || !self->m_core.joined)
            return std::nullopt;
        return FerryTicketCharacter { self->m_core.joined->profile, self->m_core.joined->loginAccount,
            self->m_core.joined->authorityAccount };
    };
    host.cartridge = [self]() -> std::optional<FerryTicketCartridge> {
        if (!self || !self->m_core.ownedCartridge)
            return std::nullopt;
        const OwnedCartridge& owned = *self->m_core.ownedCartridge;
        return FerryTicketCartridge { owned.token, owned.rom, owned.romID };
    };
    // A model that is gone has moved past every lifecycle.
    host.lifecycle = [self] { return self ? self->m_admissionLifecycle : ~std::uint64_t(0); };
    host.presenceRevision = [self] { return self ? self->m_ferryPresenceRevision : 0; };
    host.ferryAccount = [self] { return self ? self->m_ferryAccount : nullptr; };
    host.idle = [self] {
        if (!self)
            return false;
        const SaveHubCompanion& saveHub = *self->m_core.companions.saveHub;
        return !self->m_busy && !self->m_saving && !self->m_libraryBusy && !self->m_menuPresented
            && !self->m_chat->expanded() && !self->m_meetings->menuOpen() && !saveHub.hasTradePreparation()
            && !saveHub.isControllingGameplay() && !self->m_controlledNativeIdentity;
    };
    host.saveRunning = [self] { return self && (self->m_autoSaveTask || self->m_saveTask); };
    host.sceneActive = [self] { return self && self->m_core.sceneActive; };
    host.onScreen = [self] {
        return self && self->m_loaded && !self->m_audioInterruptionPending && !self->m_importerPresented;
    };
    host.setBusy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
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
    host.saveBeforeLeaving = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->saveBeforeLeavingGame(true);
    };
    host.sourceReceipt = [hub](const prylsavecoordinator::SaveReconciliationSelection& selection) {
        // Without the online hub no save of this game is the service's.
        const auto held = hub.lock();
        if (!held)
            throw prylservices::ferry::ServiceFerrySourceError(
                prylservices::ferry::ServiceFerrySourceError::Case::saveNotSynchronized);
        return held->ferrySourceReceipt(selection);
    };
    host.journal = [support = m_environment.applicationSupport](const QuorFerryAccountAccess& access) {
        return QuorProfileLobbyModel::ferryJournal(
            support, access.origin(), access.pathPrefix(), access.account(), access.profileID());
    };
    host.nuzlockeOwner = [self] { return self ? self->m_nuzlockeOwner : nullptr; };
    host.dropNuzlockeOwner = [self] {
        if (self)
            self->m_nuzlockeOwner.reset();
    };
    host.leaveSourceGame = [self] {
        if (!self)
            return;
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
        self->m_wantsPlayback = false;
        self->m_core.services->setSaveSessionActive(false);
        self->m_core.services->setSceneActive(false);
        self->m_displayLink.reset();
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

QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> PlayerModel::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    // Without a ferry source the server counts as one that offers no ferry.
    auto* source = m_core.companions.ferry->ferrySource();
    if (!source)
        throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
    co_return co_await source->prepareFerryQA(destination);
}

QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> PlayerModel::prepareFerrySource(
    bool keepSourceHeld)
{
    auto* source = m_core.companions.ferry->ferrySource();
    if (!source)
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::unavailable);
    co_return co_await source->prepareFerrySource(keepSourceHeld);
}

QCoro::Task<> PlayerModel::discardHeldFerrySource()
{
    auto* source = m_core.companions.ferry->ferrySource();
    if (!source)
        throw prylferry::FerryError(prylferry::FerryError::Case::conflict);
    co_await source->discardHeldFerrySource();
}

bool PlayerModel::hasHeldFerrySource() const
{
    return m_core.companions.ferry->ferryDepartureHeld();
}

bool PlayerModel::ferrySourcePreparing() const
{
    return m_core.companions.ferry->ferrySourcePreparing();
}

} // namespace quorhost
