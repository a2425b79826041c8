#include "QuorHost/player/assembly/PlayerAssembly.hpp"

#include "QuorHost/display/GameFrameSource.hpp"
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/world/WorldOverlayController.hpp"
#include "QuorHost/world/WorldPresenceController.hpp"

#include "QuorHost/companions/WithoutService.hpp"
#include "QuorHost/savehub/OnlineSaveHub.hpp"
#include "QuorHost/savehub/SaveStatusLine.hpp"
#include "QuorHost/services/NoCredentialStorage.hpp"
#include "QuorHost/services/UnknownPathAsOffline.hpp"

#include <QPointer>

namespace quorhost {

using prylservices::QuorServices;

void PlayerAssembly::buildServices(std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
    const std::filesystem::path& supportDirectory, const std::shared_ptr<WorldOverlayState>& overlayState,
    Given given)
{
    QuorServices::Environment hubEnvironment = m_environment.serviceEnvironment();
    // Left to itself the hub would take the keychain's device credential, the legacy character's.
    if (!storage && !m_core.joined)
        storage = std::make_shared<NoCredentialStorage>();
    hubEnvironment.storage = std::move(storage);
    // A game without a character never waits for a network path the system cannot tell: it starts offline.
    if (!m_core.joined)
        hubEnvironment.monitor = unknownPathAsOffline(std::move(hubEnvironment.monitor));
    m_core.services = QuorServices::create(std::move(hubEnvironment));
    // A joined character always starts with online features allowed.
    if (m_core.joined)
        m_core.services->updatePreferences(
            [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });

    QPointer<PlayerAssembly> self(this);
    std::weak_ptr<QuorServices> hub = m_core.services;
    if (!m_core.companions.readAloud)
        m_core.companions.readAloud = makeReadAloud();
    if (!given.worldPresence)
        m_core.companions.worldPresence
            = std::make_unique<WorldPresenceController>(m_core.services->presence(), [hub](bool active) {
                  if (auto services = hub.lock())
                      services->setWorldPlaybackActive(active);
              });
    if (!given.worldOverlay)
        m_core.companions.worldOverlay = std::make_unique<WorldOverlayController>(
            overlayState, m_core.services->presence(),
            [self](WorldOverlayController::PresentationRetirement retirement) {
                if (!self)
                    return;
                // The session drops overlays attached to frames not yet shown; the display its held one.
                self->m_core.session->clearPresentationOverlays();
                self->m_frames.clearOverlay(
                    retirement == WorldOverlayController::PresentationRetirement::cosmetic);
            },
            WorldOverlayController::Prepare {},
            // Ticket figures are drawn under the running game's ferry scope, and never without one.
            [self]() -> std::optional<prylfeatures::FerryDockScope> {
                auto* tickets = self ? self->m_core.companions.ferry->ferryTickets() : nullptr;
                return tickets ? tickets->currentScope() : std::nullopt;
            });
    // Every game's saves go through the online save hub: a joined character's under its own credential,
    // a game without one under the credential its creator hands it (the app hands it none), and offline,
    // staying on the device, without either.
    std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> onlineHub;
    if (!given.saveHub) {
        auto hub = makeSaveTradeCoordinator(supportDirectory);
        onlineHub = hub;
        m_core.companions.saveHub = std::make_unique<OnlineSaveHub>(hub);
        if (!given.meeting)
            m_core.companions.meeting = makeOnlineMeeting(std::move(hub));
    }
    // Only a joined character plays under a region's policy.
    if (!given.ferry && m_core.joined)
        m_core.companions.ferry = makeRegionalAdmission(std::move(onlineHub));
    if (!m_core.companions.meeting)
        m_core.companions.meeting = meetingWithoutService();
    if (!m_core.companions.ferry)
        m_core.companions.ferry = ferryWithoutService();
    m_core.companions.worldOverlay->setLocalPlayer({
        [self] { return self && self->m_core.joined && self->m_core.joined->profile.nuzlocke(); },
        [self]() -> std::optional<std::string> {
            if (!self || !self->m_core.joined)
                return std::nullopt;
            return self->m_core.joined->profile.username;
        },
        [self]() -> std::optional<std::int64_t> {
            if (!self)
                return std::nullopt;
            return self->m_core.services->presence()->snapshot().money;
        },
    });
    m_core.services->presence()->onChatChange = [self](const prylservices::PresenceChatSnapshot& chat) {
        if (self)
            self->m_surroundings.receiveChat(chat);
    };
    m_core.services->presence()->onChange = [self](const prylservices::ServicePresenceSnapshot& snapshot) {
        if (self)
            self->presenceChanged(snapshot);
    };
    m_core.services->onPublishedChange = [self] {
        if (self)
            self->m_surroundings.connectionChanged();
    };
    m_core.services->onSessionWillChange = [self] {
        if (self)
            self->serviceSessionWillChange();
    };
    m_core.services->onSavePolicyChanged = [self](QuorServices::SavePolicy policy) {
        if (self)
            self->savePolicyChanged(policy);
    };
    m_core.services->onSettingsChanged = [self](const prylservices::SpeechSettings& settings) {
        if (self)
            self->m_core.companions.readAloud->updateSpeechSettings(settings);
    };
    m_core.services->onNetworkChanged = [self](bool available) {
        if (self)
            self->m_core.companions.readAloud->setNetworkAvailable(available);
    };
    m_core.services->onPresenceEligibilityChanged = [self](bool eligible) {
        if (self)
            self->m_core.companions.worldPresence->setServiceAvailable(eligible);
    };
    m_core.companions.saveHub->setStatusHandler([self](const std::string& status) {
        if (self)
            self->m_stage.setSaveStatus(
                QString::fromStdString(shownSaveStatus(status, self->m_core.services->savePolicy())));
    });
    m_core.companions.readAloud->setSpeechUnavailableHandler([hub] {
        if (auto services = hub.lock())
            services->speechUnavailable();
    });
    m_core.services->start();
    m_surroundings.startTradeMonitor();
}

} // namespace quorhost
