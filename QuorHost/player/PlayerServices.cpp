/*
 * Builds the player's service hub and the companions the caller did not supply, and wires their
 * callbacks back to the model. Changes of presence, policy or session come in through these
 * callbacks, which close save admission when the current save session may not go on. Playback is
 * not changed inside them: a reconciliation is queued for later. The callbacks hold the model or
 * the hub weakly, so neither is kept alive by them.
 */
#include "QuorHost/ferry/FerryTicketFlow.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"
#include "QuorHost/world/WorldOverlayController.hpp"
#include "QuorHost/world/WorldPresenceController.hpp"

#include "QuorHost/companions/WithoutService.hpp"
#include "QuorHost/player/FollowerPresentation.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"
#include "QuorHost/reading/PlayerReadAloud.hpp"
#include "QuorHost/reading/ReadAloudController.hpp"
#include "QuorHost/savehub/OnlineSaveHub.hpp"
#include "QuorHost/services/UnknownPathAsOffline.hpp"

#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"
#include "PrylSpeech/ClosureGameAudioDucking.hpp"

#include <QPointer>

namespace quorhost {

using prylservices::QuorServices;

namespace {

// The account behind the hub's credential still is the one a regional admission was granted to.
bool admissionMatchesAccount(
    const RegionalAdmissionAccount& admission, const std::optional<prylservices::ServiceProfile>& profile)
{
    // Without a profile nothing matches. The player ID alone is not enough: the same ID at another
    // origin or path prefix counts as a different account.
    return profile && profile->playerID == admission.playerID && profile->origin == admission.origin
        && profile->pathPrefix.value_or("") == admission.pathPrefix;
}

} // namespace

// A set flag keeps the companion already stored in m_core.companions; read-aloud has no flag and
// is built when its pointer is null. The order matters: the hub comes first because the companions
// take its presence and transport, the handlers follow, and the hub starts after them.
void PlayerModel::buildServices(std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
    bool worldPresenceGiven, bool worldOverlayGiven, bool saveHubGiven, bool meetingGiven, bool ferryGiven)
{
    QuorServices::Environment hubEnvironment = m_environment.serviceEnvironment();
    hubEnvironment.storage = std::move(storage);
    // A game without a character never waits for a network path the system cannot tell: it starts offline.
    if (!m_core.joined)
        hubEnvironment.monitor = unknownPathAsOffline(std::move(hubEnvironment.monitor));
    m_core.services = QuorServices::create(std::move(hubEnvironment));
    // A joined character always starts with online features allowed.
    if (m_core.joined)
        m_core.services->updatePreferences(
            [](prylservices::QuorVoicePreferences& preferences) { preferences.offlineMode = false; });

    QPointer<PlayerModel> self(this);
    // Weak, so that a callback stored in a companion does not extend the hub's life; it does
    // nothing once the hub is gone.
    std::weak_ptr<QuorServices> hub = m_core.services;
    if (!m_core.companions.readAloud)
        m_core.companions.readAloud = makeReadAloud();
    if (!worldPresenceGiven)
        m_core.companions.worldPresence
            = std::make_unique<WorldPresenceController>(m_core.services->presence(), [hub](bool active) {
                  if (auto services = hub.lock())
                      services->setWorldPlaybackActive(active);
              });
    if (!worldOverlayGiven)
        m_core.companions.worldOverlay = std::make_unique<WorldOverlayController>(
            m_worldOverlayState, m_core.services->presence(),
            [self](WorldOverlayController::PresentationRetirement retirement) {
                if (!self)
                    return;
                // The session drops overlays attached to frames not yet shown; the display its held one.
                self->m_core.session->clearPresentationOverlays();
                self->m_displayFrames.clearOverlay(
                    retirement == WorldOverlayController::PresentationRetirement::cosmetic);
            },
            WorldOverlayController::Prepare {},
            // Ticket figures are drawn under the running game's ferry scope, and never without one.
            [self]() -> std::optional<prylfeatures::FerryDockScope> {
                // The ferry companion may be filled in only further down, so it is looked up at
                // the time of the call. The overlay must not ask for the scope before this method
                // has set it.
                auto* tickets = self ? self->m_core.companions.ferry->ferryTickets() : nullptr;
                return tickets ? tickets->currentScope() : std::nullopt;
            });
    // Every game's saves go through the online save hub: a joined character's under its own credential,
    // a game without one under the device's, and offline, staying on the device, without either.
    std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> onlineHub;
    // When the caller gave a save hub, onlineHub stays empty, and a regional admission built below
    // receives a pointer that cannot be locked.
    if (!saveHubGiven) {
        // One coordinator is shared by the save hub, the online meeting and, weakly, the regional
        // admission. It is copied into the save hub first and moved into the meeting last, so
        // these steps cannot be swapped. Within this block the name hides the weak service hub
        // above.
        auto hub = makeSaveTradeCoordinator();
        onlineHub = hub;
        m_core.companions.saveHub = std::make_unique<OnlineSaveHub>(hub);
        if (!meetingGiven)
            m_core.companions.meeting = makeOnlineMeeting(std::move(hub));
    }
    // Only a joined character plays under a region's policy.
    if (!ferryGiven && m_core.joined)
        m_core.companions.ferry = makeRegionalAdmission(std::move(onlineHub));
    // These two fallbacks leave neither pointer null, which later code relies on when it
    // dereferences them unchecked. A game without a character gets its ferry here unless one was
    // given, and so does a meeting that was not given alongside a given save hub.
    if (!m_core.companions.meeting)
        m_core.companions.meeting = meetingWithoutService();
    if (!m_core.companions.ferry)
        m_core.companions.ferry = ferryWithoutService();
    // The overlay receives functions instead of values, so a name, nuzlocke state or amount of
    // money that changes later is read fresh. Money comes from the presence snapshot, the other
    // two from the joined profile.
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
            self->receiveChat(chat);
    };
    m_core.services->presence()->onChange = [self](const prylservices::ServicePresenceSnapshot& snapshot) {
        if (self)
            self->presenceChanged(snapshot);
    };
    m_core.services->onPublishedChange = [self] {
        if (self)
            emit self->connectionChanged();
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
            self->m_stage.setSaveStatus(QString::fromStdString(status));
    });
    m_core.companions.readAloud->setSpeechUnavailableHandler([hub] {
        if (auto services = hub.lock())
            services->speechUnavailable();
    });
    // Started only now, so that the handlers above are in place for whatever the hub reports while
    // starting.
    m_core.services->start();
    m_meetings->startTradeMonitor();
}

// Needs the hub to exist, since its transport is asked here. The cast gives null for a transport
// of another kind, and read-aloud then gets the unconfigured one.
std::unique_ptr<ReadAloudCompanion> PlayerModel::makeReadAloud()
{
    QPointer<PlayerModel> self(this);
    // The game's sound is gone before the model while it is taken down.
    auto ducking = std::make_shared<prylspeech::ClosureGameAudioDucking>(
        [self] {
            return self && self->m_core.companions.audio && self->m_core.companions.audio->isRunning();
        },
        [self](float volume) {
            if (self && self->m_core.companions.audio)
                self->m_core.companions.audio->setVolume(volume);
        });
    // The account's remote voice; a hub whose voice cannot fetch clips leaves only the system's.
    auto transport
        = std::dynamic_pointer_cast<prylspeech::AuthenticatedSpeechTransport>(m_core.services->transport());
    return makePlayerReadAloud(
        std::move(ducking), transport ? std::move(transport) : ReadAloudController::unconfiguredTransport());
}

// Takes the handlers off while the hub and the companions still exist. The pointers are used
// unchecked, so this must run after buildServices and before any of them is released.
void PlayerModel::detachServices()
{
    m_core.companions.saveHub->setStatusHandler(nullptr);
    m_core.companions.readAloud->setSpeechUnavailableHandler(nullptr);
    m_core.companions.worldOverlay->setLocalPlayer({});
    m_core.services->presence()->onChatChange = nullptr;
    m_core.services->presence()->onChange = nullptr;
    m_core.services->onSessionWillChange = nullptr;
    m_core.services->onSavePolicyChanged = nullptr;
    m_core.services->onSettingsChanged = nullptr;
    m_core.services->onNetworkChanged = nullptr;
    m_core.services->onPresenceEligibilityChanged = nullptr;
}

// The queued call runs from the event loop, after the current handler has returned, so
// reconciliation does not re-enter the hub or companion that reported the change. Nothing awaits
// the coroutine: a caller may not assume that playback has settled when this returns. Repeated
// calls are not merged.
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
    // The ferry and the hub take the new snapshot first, because the roster refresh and the
    // meeting check below are not handed one.
    m_ferry->observePresence(snapshot);
    m_core.services->presenceChanged(snapshot);
    m_core.companions.worldOverlay->refreshRoster();
    m_meetings->validate();
    // The hub dropped the admitted online session: the game may not go on under it.
    if (m_core.companions.saveHub->presenceChanged(snapshot)) {
        // Closed at once, since the reconciliation runs only later and no save may be admitted in
        // between.
        closeSaveAdmission(true);
        reconcileLater();
    }
}

void PlayerModel::savePolicyChanged(QuorServices::SavePolicy policy)
{
    // This check stands before the early return below, so an admission granted to another account
    // is dropped even when the scene path caused the policy change.
    if (const auto admission = m_core.companions.ferry->regionalAdmission())
        if (!admissionMatchesAccount(*admission, m_core.services->account()->profile()))
            m_core.companions.ferry->invalidateRegionalAuthority(false);
    // Going offline switches the regional client off; a change to another policy does not switch
    // it on here.
    if (policy == QuorServices::SavePolicy::offline)
        m_core.companions.ferry->setRegionalClientActive(false);
    // The scene-activity path changes the policy itself and reconciles on its own.
    if (m_playback->updatingScenePolicy())
        return;
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    reconcileLater();
}

// Called ahead of the change, so the regional connection, save admission and save hub of the old
// session are ended before the overlay, voice and presence are told. It queues no reconciliation
// itself.
void PlayerModel::serviceSessionWillChange()
{
    m_core.companions.ferry->resetRegionalConnection();
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    m_core.companions.worldOverlay->serviceWillChange();
    m_core.companions.readAloud->serviceWillChange();
    m_core.companions.worldPresence->serviceWillChange();
}

std::optional<std::string> PlayerModel::ownedROMID() const
{
    return m_core.ownedROMID();
}

// An absent ROM ID is passed on as it is, so drawsNativePokemonFollower decides that case.
bool PlayerModel::usesNativePokemonFollower() const
{
    return drawsNativePokemonFollower(ownedROMID());
}

// Keeps one pending flag for an interruption and reconciles only when it changes. For example, a
// second began is ignored, and an ended with shouldResume false leaves the flag set, so playback
// stays held; an ended with shouldResume true clears it. Activating the scene clears it too.
void PlayerModel::receiveAudioInterruption(AudioInterruption interruption, bool shouldResume)
{
    switch (interruption) {
    case AudioInterruption::began:
        if (m_stage.audioInterruptionPending)
            return;
        m_stage.audioInterruptionPending = true;
        break;
    case AudioInterruption::ended:
        if (!m_stage.audioInterruptionPending || !shouldResume)
            return;
        m_stage.audioInterruptionPending = false;
        break;
    }
    reconcileLater();
}

// Losing the output withdraws the wish to play itself, where an interruption only holds it, so a
// new device does not restart the game unasked. The wish is tested inside the queued call: of two
// reports queued together, the second finds it false and does nothing.
void PlayerModel::audioOutputBecameUnavailable()
{
    QPointer<PlayerModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_stage.wantsPlayback)
                return;
            self->m_stage.wantsPlayback = false;
            self->reconcilePlayback();
        },
        Qt::QueuedConnection);
}

} // namespace quorhost
