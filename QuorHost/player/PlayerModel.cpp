#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include "QuorHost/player/SessionAudio.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "PrylRuntime/library/DataFolder.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QUuid>

#include <random>

namespace quorhost {

namespace {

// A stored setting that counts only when it holds a Bool (settings files keep it as "true" or "false").
std::optional<bool> storedBool(QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("true"))
            return true;
        if (value.toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<long long> storedInteger(QSettings& settings, const QString& key)
{
    bool isNumber = false;
    const long long number = settings.value(key).toLongLong(&isNumber);
    return isNumber ? std::optional(number) : std::nullopt;
}

std::optional<std::string> storedText(QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray().toStdString();
}

} // namespace

PlayerModel::PlayerModel(PlayerEnvironment environment, std::optional<JoinedCharacter> character,
    std::shared_ptr<prylservices::ServiceCredentialStorage> storage, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    m_input = std::make_unique<PlayerInput>(m_core,
        PlayerInput::Surroundings {
            .gamepads = m_environment.controllerKeys,
            .acceptsInput = [this] { return acceptsInput(); },
            .chatExpanded = [this] { return m_chat->expanded(); },
            .menuTakesGamepads = [this] { return m_meetings->menuOpen() || m_followerTalkMessage; },
            .menuKeysPressed =
                [this](prylcore::GBAKeys newlyPressed) {
                    if (!dismissFollowerTalk(newlyPressed))
                        emit handheldKeysPressed(newlyPressed.rawValue);
                },
            .interceptFerryA = [this] { return m_core.companions.ferry->interceptFerryTicketA(); },
            .interceptFollowerA = [this] { return interceptFollowerTalkA(); },
            .autosavePlaysThrough = [this] { return m_autoSavePlaysThrough; },
            .showMessage = [this](const QString& message) { setMessage(message); },
        });
    m_chat = std::make_unique<PlayerChat>(m_core, m_displayFrames,
        PlayerChat::Surroundings {
            .gameCovered
            = [this] { return m_menuPresented || m_meetings->menuOpen() || m_followerTalkMessage; },
            .bubblesShown = [this] { return !m_paused && !m_menuPresented && !m_meetings->menuOpen(); },
            .dropPendingMeeting = [this] { m_meetings->detector().clearPendingInteraction(); },
            .releaseKeys =
                [this] {
                    m_input->releaseHeldKeys(PlayerInput::Keyboard::released);
                    m_input->send();
                },
            .changed = [this] { emit chatChanged(); },
        });
    m_meetings = std::make_unique<PlayerMeetings>(m_core, m_displayFrames, m_environment.meetingDetector,
        PlayerMeetings::Surroundings {
            .screen =
                [this] {
                    return PlayerMeetings::Screen { .loaded = m_loaded,
                        .busy = m_busy,
                        .saving = m_saving,
                        .paused = m_paused,
                        .menuPresented = m_menuPresented,
                        .showingLibrary = m_showingLibrary,
                        .importerPresented = m_importerPresented,
                        .audioInterruptionPending = m_audioInterruptionPending };
                },
            .acceptsInput = [this] { return acceptsInput(); },
            .chatExpanded = [this] { return m_chat->expanded(); },
            .joinedNuzlocke = [this] { return joinedNuzlocke(); },
            .releaseKeyboard = [this] { m_input->releaseKeyboard(); },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .reconcileLater = [this] { reconcileLater(); },
            .closeGameMenu = [this] { publish(m_menuPresented, false, &PlayerModel::menuPresentedChanged); },
            .saveBeforeBattle = [this] { return saveBeforeLeavingGame(true); },
            .resumeFromMenu = [this] { return resumeFromMenu(); },
            .retrySaveSynchronization = [this] { return retrySaveSynchronizationIfNeeded(); },
            .ferrySourcePreparing = [this] { return ferrySourcePreparing(); },
            .adminHoldsGame = [this] { return m_adminNativeScope || m_adminRecoveryPending; },
            .saveWorkPending
            = [this] { return m_controlledNativeIdentity || m_controlledWriter || m_saveTask; },
            .library = [this] { return m_library; },
            .changed = [this] { emit prylInteractionChanged(); },
            .battlePresentedChanged = [this] { emit battlePresentedChanged(); },
        });
    QSettings& settings = *m_environment.settings;
    m_readAloudEnabled = storedBool(settings, QStringLiteral("readAloudEnabled")).value_or(false);
    m_followPokemonEnabled = storedBool(settings, QStringLiteral("followPokemonEnabled")).value_or(true);
    m_extendedViewEnabled = storedBool(settings, QStringLiteral("extendedViewEnabled")).value_or(true);
    m_extendedViewPainterToken = QUuid::createUuid();

    m_library = std::make_shared<prylruntime::GameLibrary>(
        prylruntime::datafolder::library(m_environment.applicationSupport));
    m_core.joined = std::move(character);
    m_enteringAdventure = m_core.joined.has_value();
    // The starting prompt is the library's: a character's model opens the character's game instead.
    if (m_core.joined)
        m_message.clear();
    m_supportDirectory = m_core.joined ? m_core.joined->supportDirectory
                                       : supportDirectoryWithoutCharacter(m_environment.applicationSupport);
    const auto saves = prylruntime::datafolder::saves(m_supportDirectory);
    m_saveStore = std::make_shared<prylruntime::LocalSaveStore>(saves);
    m_batterySaveStore = std::make_shared<prylruntime::BatterySaveStore>(saves);

    auto mailbox = prylruntime::SessionMailbox::make(false, prylruntime::FrameDeliveryPolicy::ordered,
        prylruntime::EmulationCadence::display60Hz,
        [state = m_worldOverlayState](
            const prylcore::FrameSnapshot& frame) { return state->process(frame); });
    m_core.session = m_environment.console
        ? prylruntime::EmulatorSession::overConsole(std::move(mailbox), m_environment.console)
        : std::make_shared<prylruntime::EmulatorSession>(
            std::move(mailbox), prylruntime::EmulatorSession::FrameObserver {});
    PlayerCompanions& given = m_environment.companions;
    m_core.companions.audio = given.audio ? std::move(given.audio) : makeSessionAudio(*m_core.session);
    m_core.companions.audio->setOutputLostHandler([self = QPointer<PlayerModel>(this)] {
        if (self)
            self->audioOutputBecameUnavailable();
    });
    const auto adopt = [](auto& target, auto& given) {
        if (given)
            target = std::move(given);
    };
    const bool worldPresenceGiven = given.worldPresence != nullptr;
    const bool worldOverlayGiven = given.worldOverlay != nullptr;
    const bool saveHubGiven = given.saveHub != nullptr;
    const bool meetingGiven = given.meeting != nullptr;
    const bool ferryGiven = given.ferry != nullptr;
    adopt(m_core.companions.readAloud, given.readAloud);
    adopt(m_core.companions.worldPresence, given.worldPresence);
    adopt(m_core.companions.worldOverlay, given.worldOverlay);
    adopt(m_core.companions.meeting, given.meeting);
    adopt(m_core.companions.saveHub, given.saveHub);
    adopt(m_core.companions.ferry, given.ferry);
    buildServices(
        std::move(storage), worldPresenceGiven, worldOverlayGiven, saveHubGiven, meetingGiven, ferryGiven);
    m_nuzlockeOwner = makeNuzlockeOwner();
    m_meetings->installPresentation();

    m_shellTone = HandheldShellTone::restored(storedText(settings, QStringLiteral("portraitShellPalette")),
        storedInteger(settings, QStringLiteral("portraitShellTone")));
    m_core.companions.readAloud->setEnabled(m_readAloudEnabled);
    updateFollowerPresentation();

    const QScreen* screen = QGuiApplication::primaryScreen();
    m_displayLink = std::make_unique<PlayerDisplayLink>(
        screen ? screen->refreshRate() : PlayerDisplayLink::maximumFramesPerSecond,
        [this](double interval, double target) { displayLinkUpdate(interval, target); });
    m_displayFrames.onRefresh = [this](const DisplayRefresh&) {
        tick();
        m_displayFrames.draw();
    };
    m_displayFrames.clockOwnershipChanged = [this] { reconcileFallbackClock(); };
    restoreFollowerArt();
}

PlayerModel::~PlayerModel()
{
    detachServices();
    m_displayFrames.onRefresh = nullptr;
    m_displayFrames.clockOwnershipChanged = nullptr;
    m_displayLink.reset();
    m_core.companions.audio.reset();
    // Work still in flight holds the session until it resumes, if ever: the game must not run on
    // without its model, nor its thread outlive the app's last event.
    m_core.session->shutDown();
}

void PlayerModel::setMessage(const QString& value)
{
    publish(m_message, value, &PlayerModel::messageChanged);
}
void PlayerModel::setLibraryMessage(const QString& value)
{
    if (m_libraryMessageIsError) {
        m_libraryMessageIsError = false;
        m_libraryMessage = value;
        emit libraryMessageChanged();
        return;
    }
    publish(m_libraryMessage, value, &PlayerModel::libraryMessageChanged);
}
void PlayerModel::setLibraryError(const QString& value)
{
    m_libraryMessage = value;
    m_libraryMessageIsError = true;
    emit libraryMessageChanged();
}
void PlayerModel::setTitle(const QString& value)
{
    publish(m_title, value, &PlayerModel::titleChanged);
}
void PlayerModel::setLoaded(bool value)
{
    publish(m_loaded, value, &PlayerModel::loadedChanged);
}
void PlayerModel::setBusy(bool value)
{
    publish(m_busy, value, &PlayerModel::busyChanged);
}
void PlayerModel::setPaused(bool value)
{
    publish(m_paused, value, &PlayerModel::pausedChanged);
}
void PlayerModel::setShowingLibrary(bool value)
{
    publish(m_showingLibrary, value, &PlayerModel::showingLibraryChanged);
}
void PlayerModel::setEnteringAdventure(bool value)
{
    publish(m_enteringAdventure, value, &PlayerModel::enteringAdventureChanged);
}
void PlayerModel::setLibraryBusy(bool value)
{
    publish(m_libraryBusy, value, &PlayerModel::libraryBusyChanged);
}
void PlayerModel::setSelectedGameID(const QString& value)
{
    publish(m_selectedGameID, value, &PlayerModel::selectedGameIDChanged);
}
void PlayerModel::setSaveStatus(const QString& value)
{
    publish(m_saveStatus, value, &PlayerModel::saveStatusChanged);
}

void PlayerModel::setReadAloudEnabled(bool enabled)
{
    m_environment.settings->setValue(QStringLiteral("readAloudEnabled"), enabled);
    publish(m_readAloudEnabled, enabled, &PlayerModel::readAloudEnabledChanged);
    m_core.companions.readAloud->setEnabled(enabled);
    // Switching reading on while the game is held leaves it stopped until play resumes.
    if (!acceptsInput())
        m_core.companions.readAloud->stop();
}

void PlayerModel::setFollowPokemonEnabled(bool enabled)
{
    // A game that draws its own following Pokémon keeps the switch as it is.
    if (usesNativePokemonFollower())
        return;
    m_environment.settings->setValue(QStringLiteral("followPokemonEnabled"), enabled);
    publish(m_followPokemonEnabled, enabled, &PlayerModel::followPokemonEnabledChanged);
    updateFollowerPresentation();
}

void PlayerModel::setExtendedViewEnabled(bool enabled)
{
    m_environment.settings->setValue(QStringLiteral("extendedViewEnabled"), enabled);
    publish(m_extendedViewEnabled, enabled, &PlayerModel::extendedViewEnabledChanged);
}

QColor PlayerModel::shellColor() const
{
    return QColor::fromHsvF(static_cast<float>(m_shellTone.hue), static_cast<float>(m_shellTone.saturation),
        static_cast<float>(m_shellTone.brightness));
}

void PlayerModel::advanceShellTone()
{
    static std::mt19937_64 generator { std::random_device {}() };
    m_shellTone = HandheldShellTone::random(m_shellTone, generator);
    m_environment.settings->setValue(
        QStringLiteral("portraitShellPalette"), QByteArray::fromStdString(m_shellTone.json()));
    emit shellToneChanged();
}

void PlayerModel::setFrame(std::optional<prylcore::FrameSnapshot> frame)
{
    m_frame = std::move(frame);
    m_displayFrames.setLatest(m_frame);
    publish(m_hasFrame, m_frame.has_value(), &PlayerModel::hasFrameChanged);
}

void PlayerModel::displayLinkUpdate(double, double)
{
    // The window's frame link drives the tick while it owns the clock.
    if (m_displayFrames.ownsDisplayClock())
        return;
    tick();
    m_displayFrames.draw();
}

void PlayerModel::tick()
{
    watchForUnresponsiveGame();
    if (m_gameUnresponsive)
        return;
    handOffPendingSave();
    // The gamepads answer a menu over the game, which closes the gate.
    m_input->readControllers();
    // While the gate is closed the picture stays on the last frame and nobody sees new ones.
    if (!acceptsInput())
        return;
    m_core.companions.worldOverlay->expireRosterBeforePresentation();
    m_input->send();
    if (auto packet = m_core.session->takePresentationPacket()) {
        // The packet replaces the display's latest frame itself, overlay included.
        m_frame = packet->frame();
        publish(m_hasFrame, true, &PlayerModel::hasFrameChanged);
        m_displayFrames.setPresentationPacket(std::move(*packet));
        m_core.companions.readAloud->observe(*m_frame);
        m_core.companions.worldPresence->observe(*m_frame);
    }
    reportPlaybackFailures();
}

void PlayerModel::handOffPendingSave()
{
    // An automatic save proves the save its game writes before it is stored; a trade's controlled gameplay,
    // a game the model drives from its start (which would otherwise lose its reservation to this commit's
    // pause and fail a start whose save was stored) and the save after a geography repair store the saves
    // they make themselves, and a private edit's save is stored by the edit or its retry.
    if (m_saving || !m_wantsPlayback || m_autoSaveTask || m_autoSaveLeaving || m_controlledNativeIdentity
        || m_controlledBootstrapReservation || m_geographySaveInProgress || m_adminNativeScope
        || m_adminRecoveryPending)
        return;
    if (!m_core.session->pendingCompletedSave() && !m_core.session->pendingBatterySave())
        return;
    persistPendingSave(false);
}

void PlayerModel::reportPlaybackFailures()
{
    if (const auto error = m_core.companions.audio->lastError())
        setMessage(QStringLiteral("Sound is unavailable. ") + QString::fromStdString(*error));
    const auto failure = m_core.session->failure();
    if (!failure)
        return;
    setMessage(QStringLiteral("The game stopped. ") + QString::fromStdString(failure->what()));
    QPointer<PlayerModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_wantsPlayback)
                return;
            self->m_wantsPlayback = false;
            self->reconcilePlayback();
        },
        Qt::QueuedConnection);
}

void PlayerModel::reconcileFallbackClock()
{
    if (m_displayLink)
        m_displayLink->setPaused(!m_core.sceneActive || m_displayFrames.ownsDisplayClock());
}

void PlayerModel::pauseDisplayLink(bool paused)
{
    if (m_displayLink)
        m_displayLink->setPaused(paused);
}

bool PlayerModel::fallbackClockRunning() const
{
    return m_displayLink && !m_displayLink->isPaused();
}

void PlayerModel::closeSaveAdmission(bool advanceLifecycle)
{
    m_meetings->stopDetection();
    if (advanceLifecycle) {
        ++m_core.lifecycleGeneration;
        ++m_admissionLifecycle;
        m_meetings->drop();
    }
    if (m_adminNativeScope)
        m_adminNativeScope->revoke();
    // The operator's controls and switch hold for one stretch of play; the console arms or sets them again.
    cancelAdminEncounter();
    cancelAdminBattle(prylruntime::BattleAdminKind::nextCatch);
    cancelAdminBattle(prylruntime::BattleAdminKind::battleXP5);
    if (std::exchange(m_radicalRedAdminEntitled, false))
        applyRadicalRedAdmin();
    m_adminXPReadyAt = 0;
    m_adminXPResumeReadyAt = 0;
    m_adminXPResumeAfter = 0;
    m_saveAdmissionAllowed = false;
    m_input->abandonSubmission();
    m_input->takeFromGame(PlayerInput::Keyboard::kept);
    setPaused(true);
    stopCompanions();
}

void PlayerModel::stopCompanions()
{
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldOverlay->stop();
}

void PlayerModel::clearCartridgePresentation()
{
    setSaveExitNotice(std::nullopt);
    m_saveReadinessWarning.reset();
    m_core.companions.ferry->retireFerryTicketPresentation();
    retireFollowerTalk();
    m_followerTalk.reset();
    m_core.companions.ferry->invalidateRegionalAuthority(true);
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    setEnteringAdventure(m_core.joined.has_value());
    m_core.ownedCartridge.reset();
    m_core.companions.readAloud->unload();
    m_core.companions.worldOverlay->unload();
    m_core.companions.worldPresence->unload();
    setLoaded(false);
    setFrame(std::nullopt);
    setSelectedGameID({});
    m_saveProfile = nullptr;
    m_saveROMID.reset();
    setTitle(QStringLiteral("No game loaded"));
    setSaveStatus({});
}

} // namespace quorhost
