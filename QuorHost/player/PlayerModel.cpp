/*
 * Builds the player model, wires its parts together and takes it down again. The constructor
 * creates the parts in turn and gives most of them a Surroundings table of callbacks, through
 * which a part reads or changes what belongs to the model or to another part. A callback looks its
 * member up when it is called, so a part can refer to one created later, provided that it is not
 * called before then. The save stores, the session and the services follow, and the frame work
 * starts near the end. clearCartridgePresentation puts the model back to having no game.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/assembly/PlayerAssembly.hpp"
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/ferry/PlayerFerry.hpp"
#include "QuorHost/player/follower/PlayerFollowerArt.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/library/PlayerLibrary.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/menu/PlayerGameMenu.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/opening/PlayerOpening.hpp"
#include "QuorHost/player/playback/PlayerPlayback.hpp"
#include "QuorHost/player/presentation/PlayerPresentation.hpp"
#include "QuorHost/player/renewal/PlayerRenewal.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "PrylRuntime/library/DataFolder.hpp"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace quorhost {

// The callbacks below capture this without a QPointer, as the model owns the parts through
// unique_ptr. The environment parameter is moved from in the initialiser list, so the body has to
// read m_environment instead. The character and the storage are moved out near the end and must
// not be read after that.
PlayerModel::PlayerModel(PlayerEnvironment environment, std::optional<JoinedCharacter> character,
    std::shared_ptr<prylservices::ServiceCredentialStorage> storage, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // The stage holds these states and the model passes its change signals on under the same
    // names. Code that changes a state through m_stage therefore reaches the model's listeners
    // without a separate emit; a new stage signal needs its own line here.
    connect(&m_stage, &PlayerStage::hasFrameChanged, this, &PlayerModel::hasFrameChanged);
    connect(&m_stage, &PlayerStage::titleChanged, this, &PlayerModel::titleChanged);
    connect(&m_stage, &PlayerStage::messageChanged, this, &PlayerModel::messageChanged);
    connect(&m_stage, &PlayerStage::loadedChanged, this, &PlayerModel::loadedChanged);
    connect(&m_stage, &PlayerStage::busyChanged, this, &PlayerModel::busyChanged);
    connect(&m_stage, &PlayerStage::pausedChanged, this, &PlayerModel::pausedChanged);
    connect(&m_stage, &PlayerStage::showingLibraryChanged, this, &PlayerModel::showingLibraryChanged);
    connect(&m_stage, &PlayerStage::enteringAdventureChanged, this, &PlayerModel::enteringAdventureChanged);
    connect(&m_stage, &PlayerStage::menuPresentedChanged, this, &PlayerModel::menuPresentedChanged);
    connect(&m_stage, &PlayerStage::saveStatusChanged, this, &PlayerModel::saveStatusChanged);
    connect(&m_stage, &PlayerStage::readyToQuitChanged, this, &PlayerModel::readyToQuitChanged);
    connect(&m_stage, &PlayerStage::gameUnresponsiveChanged, this, &PlayerModel::gameUnresponsiveChanged);
    connect(&m_stage, &PlayerStage::savingChanged, this, &PlayerModel::savingChanged);
    // The presentation comes first, though followPokemonChanged reaches m_followerArt, which is
    // created further down. That works as long as the callback is not run while the constructor is
    // still between the two. The follower art in turn reads followPokemonEnabled from here.
    m_presentation = std::make_unique<PlayerPresentation>(m_core, m_environment.settings,
        PlayerPresentation::Surroundings {
            .acceptsInput = [this] { return acceptsInput(); },
            .usesNativePokemonFollower = [this] { return usesNativePokemonFollower(); },
            .followPokemonChanged = [this] { m_followerArt->updatePresentation(); },
            .closeMenu = [this] { return setMenuPresented(false); },
        });
    connect(m_presentation.get(), &PlayerPresentation::readAloudEnabledChanged, this,
        &PlayerModel::readAloudEnabledChanged);
    connect(m_presentation.get(), &PlayerPresentation::followPokemonEnabledChanged, this,
        &PlayerModel::followPokemonEnabledChanged);
    connect(m_presentation.get(), &PlayerPresentation::extendedViewEnabledChanged, this,
        &PlayerModel::extendedViewEnabledChanged);
    connect(
        m_presentation.get(), &PlayerPresentation::shellToneChanged, this, &PlayerModel::shellToneChanged);
    connect(m_presentation.get(), &PlayerPresentation::readingNoticeChanged, this,
        &PlayerModel::readingNoticeChanged);
    // The input part asks about the menus instead of being told. Gamepads go to a menu while a
    // meeting is open or the follower is talking, and chat is reported separately through
    // chatExpanded. Both answers are worked out anew at each call, so there is no copy that could
    // go stale.
    m_input = std::make_unique<PlayerInput>(m_core,
        PlayerInput::Surroundings {
            .gamepads = m_environment.controllerKeys,
            .acceptsInput = [this] { return acceptsInput(); },
            .chatExpanded = [this] { return m_chat->expanded(); },
            .menuTakesGamepads = [this] { return m_meetings->menuOpen() || m_followerTalk->talking(); },
            .menuKeysPressed =
                [this](prylcore::GBAKeys newlyPressed) {
                    // The follower's talk has first claim on newly pressed keys. Only when dismiss
                    // returns false do the raw key bits go out as handheldKeysPressed, so a press
                    // that closes the talk does not also act on a menu.
                    if (!m_followerTalk->dismiss(newlyPressed))
                        emit handheldKeysPressed(newlyPressed.rawValue);
                },
            .interceptFerryA = [this] { return m_core.companions.ferry->interceptFerryTicketA(); },
            .interceptFollowerA = [this] { return m_followerTalk->interceptA(); },
            .autosavePlaysThrough = [this] { return m_saves->autosavePlaysThrough(); },
            .showMessage = [this](const QString& message) { setMessage(message); },
        });
    // Without a history in the environment the chat gets a new one of its own, so PlayerChat
    // receives a history object in the second case too.
    m_chat = std::make_unique<PlayerChat>(m_core, m_displayFrames,
        m_environment.chatHistory ? m_environment.chatHistory : std::make_shared<ChatHistory>(),
        PlayerChat::Surroundings {
            .gameCovered =
                [this] {
                    // Covered and bubblesShown are not opposites. Follower talk counts as covering
                    // here but is not tested for the bubbles, while a plain pause hides the
                    // bubbles without counting as covering. A change to one condition does not
                    // carry over to the other.
                    return m_stage.menuPresented() || m_meetings->menuOpen() || m_followerTalk->talking();
                },
            .bubblesShown
            = [this] { return !m_stage.paused() && !m_stage.menuPresented() && !m_meetings->menuOpen(); },
            .dropPendingMeeting = [this] { m_meetings->detector().clearPendingInteraction(); },
            .releaseKeys =
                [this] {
                    // The held keys are let go first and send() then submits the state that
                    // results. In the other order the submission would still contain them.
                    m_input->releaseHeldKeys(PlayerInput::Keyboard::released);
                    m_input->send();
                },
            .changed = [this] { emit chatChanged(); },
        });
    // Playback gets the widest view of the other parts, since it decides whether the game runs.
    // The questions in this table, such as meetingOpen, adminEditing and autosaveHoldsGame, are
    // answered by the part that owns the state, and the commands go back to that same part. A new
    // reason to hold the game needs an entry here as well as a test in the playback.
    m_playback = std::make_unique<PlayerPlayback>(m_core, m_stage, m_displayFrames,
        PlayerPlayback::Surroundings {
            .advanceLifecycle = [this] { return ++m_core.lifecycleGeneration; },
            .noteSceneActive =
                [this](bool active) {
                    // Stored before the signal goes out, so a slot connected to sceneActiveChanged
                    // that reads m_core.sceneActive sees the new value.
                    m_core.sceneActive = active;
                    emit sceneActiveChanged(active);
                },
            .meetingOpen = [this] { return m_meetings->menuOpen(); },
            .battlePresented = [this] { return m_meetings->battlePresented(); },
            .stopMeetingDetector = [this] { m_meetings->detector().stop(); },
            .startMeetingDetector =
                [this](prylcore::CartridgeImage rom, std::uint64_t generation, std::string romID) {
                    // Dereferences the session, which the constructor creates after the parts. The
                    // detector must therefore not be started until m_core.session has been set.
                    return m_meetings->detector().start(
                        *m_core.session, std::move(rom), generation, std::move(romID));
                },
            .stopMeetingDetection = [this] { m_meetings->stopDetection(); },
            .lifecycleEnded =
                [this] {
                    // The end of a lifecycle closes the ferry's admission first and then drops the
                    // open meeting.
                    m_ferry->admissionClosed();
                    m_meetings->drop();
                },
            .followerTalking = [this] { return m_followerTalk->talking(); },
            .followerTalkKeeps = [this] { return m_followerTalk->keeps(); },
            .retireFollowerTalk = [this] { m_followerTalk->retire(); },
            .adminEditing = [this] { return m_admin->editing(); },
            .revokeAdminEdit = [this] { m_admin->revokeEdit(); },
            .adminRecoveryPending = [this] { return m_admin->recoveryPending(); },
            .closeAdminAdmission = [this] { m_admin->closeAdmission(); },
            .savingWhilePlaying = [this] { return m_saves->savingWhilePlaying(); },
            .backgroundSaveRunning = [this] { return m_saves->backgroundSaveRunning(); },
            .wantsBackgroundSave = [this] { return m_saves->wantsBackgroundSave(); },
            .supportsBackgroundSave
            = [this](const std::string& romSHA1) { return m_saves->supportsBackgroundSave(romSHA1); },
            .runBackgroundSave = [this] { return m_saves->runBackgroundSave(); },
            .waitForBackgroundSave = [this] { return m_saves->waitForBackgroundSave(); },
            .cancelAutosaveReservation = [this] { m_saves->cancelAutosaveReservation(); },
            .autosaveHoldsGame = [this] { return m_saves->autosaveHoldsGame(); },
            .storePendingSave = [this] { return m_saves->persistPendingSave(false); },
            .saveBeforeLeaving = [this] { return m_saves->saveBeforeLeavingGame(true); },
            .handOffPendingSave = [this] { m_saves->handOffPendingSave(); },
            .readControllers = [this] { m_input->readControllers(); },
            .sendKeys = [this] { m_input->send(); },
            .withdrawKeys =
                [this] {
                    // An outstanding submission is abandoned before the keys are taken from the
                    // game. Keyboard::kept is passed here, whereas the chat and the follower's
                    // talk pass Keyboard::released, so the two ways of withdrawing keys are not
                    // interchangeable.
                    m_input->abandonSubmission();
                    m_input->takeFromGame(PlayerInput::Keyboard::kept);
                },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .prepareNuzlockeLoad =
                [this](prylcore::CartridgeImage rom, std::string romID) {
                    // The opening's table has the same entry, so both ways of loading a cartridge
                    // go through the one prepareBeforeLoad. The image and the romID are moved on,
                    // which leaves the callback's own parameters spent.
                    return m_nuzlocke->prepareBeforeLoad(std::move(rom), std::move(romID));
                },
            .batterySaves = [this] { return m_batterySaveStore; },
            .installExtendedViewPainter
            = [this](
                  const prylcore::CartridgeImage& rom) { m_presentation->installExtendedViewPainter(rom); },
            .applyMigrationObedience = [this] { return m_characterSettings->applyMigrationObedience(); },
            .keepFirstSaveOnlyFor
            = [this](const QUuid& token) { m_controlledGameplay->keepFirstSaveOnlyFor(token); },
            .collapseChat = [this] { setChatExpanded(false); },
            .refreshTradePeers = [this] { m_menu->refreshCrossRegionTradePeers(); },
        });
    // The opening replaces one game with another, so its table holds both halves: waiting for,
    // saving and clearing the old cartridge, and owning, binding and preparing the new one. The
    // stores are returned when asked for, because the members are still empty while this table is
    // being built.
    m_opening = std::make_unique<PlayerOpening>(m_core, m_stage,
        PlayerOpening::Surroundings {
            .waitForBackgroundSave = [this] { return m_saves->waitForBackgroundSave(); },
            .saveBeforeLeavingGame = [this] { return m_saves->saveBeforeLeavingGame(true); },
            .storePendingSave = [this] { return m_saves->persistPendingSave(false); },
            .prepareAutosave =
                [this](prylcore::CartridgeImage rom, QUuid token) {
                    // The autosave session is prepared for this cartridge token before its
                    // observation is installed. Reversed, the observation would be set up while
                    // the previous session, or none, was in place.
                    m_saves->prepareAutosaveSession(std::move(rom), token);
                    m_saves->installAutosaveObservation();
                },
            .localSaves = [this] { return m_saveStore; },
            .batterySaves = [this] { return m_batterySaveStore; },
            .closeSaveAdmission = [this] { closeSaveAdmission(true); },
            .clearCartridgePresentation = [this] { clearCartridgePresentation(); },
            .ownCartridge
            = [this](OwnedCartridge cartridge) { m_core.ownedCartridge = std::move(cartridge); },
            .bindCartridgePresentation =
                [this](const OwnedCartridge& cartridge, const std::optional<Bytes>& save) {
                    // Binding belongs to the playback alone, while the matching
                    // clearCartridgePresentation is a method of the model, because clearing
                    // touches many parts. The save is optional: a cartridge without one is bound
                    // with nullopt.
                    m_playback->bindCartridgePresentation(cartridge, save);
                },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .nuzlockeRecoveredAtOpen = [this] { return m_nuzlocke->recoveredAtOpen(); },
            .forgetNuzlockeRecoveryAtOpen = [this] { m_nuzlocke->forgetRecoveryAtOpen(); },
            .prepareNuzlockeLoad =
                [this](prylcore::CartridgeImage rom, std::string romID) {
                    return m_nuzlocke->prepareBeforeLoad(std::move(rom), std::move(romID));
                },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .installExtendedViewPainter
            = [this](
                  const prylcore::CartridgeImage& rom) { m_presentation->installExtendedViewPainter(rom); },
            .advanceShellTone = [this] { m_presentation->advanceShellTone(); },
            .prepareFollowerTalk
            = [this](prylcore::CartridgeImage rom,
                  QUuid token) { return m_followerTalk->prepare(std::move(rom), token); },
            .updateFollowerArt = [this] { m_followerArt->updatePresentation(); },
            .applyCharacterSettings =
                [this] {
                    // One callback covers two parts, the admin tools first and the shared dex
                    // second. Migration obedience has its own entry because its result is returned
                    // to the opening.
                    m_admin->applyRadicalRedAdmin();
                    m_characterSettings->applySharedDex();
                },
            .applyMigrationObedience = [this] { return m_characterSettings->applyMigrationObedience(); },
            .libraryBusy = [this] { return m_library->busy(); },
            .setLibraryMessage = [this](const QString& message) { setLibraryMessage(message); },
            .refreshLibrary = [this] { return m_library->refresh(); },
        });
    // The assembly connects the services and companions with the parts. closeSaveAdmission passes
    // its advanceLifecycle argument through here, while the opening's table fixes it to true and
    // the controlled gameplay's to false. Whoever changes closeSaveAdmission has to consider all
    // three forms. The two takeKeys entries differ in the same manner, by whether the keyboard is
    // kept or released.
    m_assembly = std::make_unique<PlayerAssembly>(m_core, m_stage, m_displayFrames, m_environment,
        PlayerAssembly::Surroundings {
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .withdrawPlaybackSoon = [this] { m_playback->withdrawPlaybackSoon(); },
            .closeSaveAdmission = [this](bool advanceLifecycle) { closeSaveAdmission(advanceLifecycle); },
            .clearCartridgePresentation = [this] { clearCartridgePresentation(); },
            .closeGameMenu = [this] { return setMenuPresented(false); },
            .stopDisplayLink = [this] { m_playback->retireFrameClock(); },
            .acceptsInput = [this] { return acceptsInput(); },
            .updatingScenePolicy = [this] { return m_playback->updatingScenePolicy(); },
            .worldPresenceCartridge = [this] { return m_playback->worldPresenceCartridge(); },
            .batterySaves = [this] { return m_batterySaveStore; },
            .takeKeys = [this] { m_input->takeFromGame(PlayerInput::Keyboard::kept); },
            .takeKeysReleasingKeyboard = [this] { m_input->takeFromGame(PlayerInput::Keyboard::released); },
            .abandonKeySubmission = [this] { m_input->abandonSubmission(); },
            .chatExpanded = [this] { return m_chat->expanded(); },
            .receiveChat = [this](const prylservices::PresenceChatSnapshot& chat) { m_chat->receive(chat); },
            .uptime = [this] { return m_saves->uptime(); },
            .autosaveSession = [this] { return m_saves->autosaveSession(); },
            .autosaveRunning = [this] { return m_saves->autosaveRunning(); },
            .saveRunning = [this] { return m_saves->commitRunning(); },
            .markSaveCompleted = [this] { m_saves->markSaveCompleted(); },
            .saveBeforeLeavingGame = [this] { return m_saves->saveBeforeLeavingGame(true); },
            .controlledGameplayPorts = [this] { return controlledGameplayPortsPort(this); },
            .releaseControlledHost = [this] { return releaseControlledHostPort(this); },
            .commitControlledBattery =
                [this](prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave proof,
                    prylruntime::Reservation reservation, bool requiresReservation) {
                    // The battery, the proof and the reservation are moved through, so ownership
                    // passes to the controlled gameplay and nothing usable stays behind in the
                    // callback. requiresReservation travels unchanged beside them.
                    return m_controlledGameplay->commitBattery(
                        std::move(battery), std::move(proof), std::move(reservation), requiresReservation);
                },
            .controlledGuest = [this] { return m_controlledGameplay->guest(); },
            .setControlledGuest =
                [this](std::optional<pryltrade::TradeDeliveryIdentity> identity) {
                    // An empty identity is passed on like a filled one. Elsewhere in this
                    // constructor guest() is tested for a value, so an empty one reads as no
                    // controlled guest being present.
                    m_controlledGameplay->setGuest(std::move(identity));
                },
            .continueAdmittedGame =
                [this](prylsavecoordinator::ReconciledSaveSession session) {
                    return continueAdmittedGame(std::move(session));
                },
            .saveGeographyRepair =
                [this](prylsavecoordinator::ReconciledSaveSession session,
                    std::shared_ptr<prylruntime::GameSaveObservation> observation) {
                    return saveLiquidCrystalRelocation(std::move(session), std::move(observation));
                },
            .initializeFreshProfile =
                [this](prylsavecoordinator::SaveReconciliationSelection selection) {
                    return initializeFreshProfile(std::move(selection));
                },
            .saveTradeBuilt =
                [this](std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> hub) {
                    // Handed over as a weak_ptr: the controlled gameplay can reach the coordinator
                    // while it lives but does not keep it alive.
                    m_controlledGameplay->setSaveTrade(std::move(hub));
                },
            .canPrepareTrade
            = [this](const prylsavecoordinator::ReconciledSaveSession& session, const std::string& peer,
                  bool incoming,
                  bool presented) { return canPrepareTrade(session, peer, incoming, presented); },
            .presentTradePreparation =
                [this](prylsavecoordinator::TradePreparationClaim claim) {
                    return presentTradePreparation(std::move(claim));
                },
            .tradePresentationID = [this] { return m_meetings->presentationID(); },
            .requestEvolutionMove
            = [this](QuorEvolutionMovePrompt prompt) { return requestEvolutionMove(std::move(prompt)); },
            .cancelEvolutionMove = [this] { cancelEvolutionMove(); },
            .stopMeetingDetector = [this] { m_meetings->detector().stop(); },
            .validateMeeting = [this] { m_meetings->validate(); },
            .meetingOpen = [this] { return m_meetings->menuOpen(); },
            .startTradeMonitor = [this] { m_meetings->startTradeMonitor(); },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .releaseNuzlockeOwner = [this] { m_nuzlocke->releaseOwner(); },
            .nuzlockeSaveCommitOwner = [this] { return m_nuzlocke->saveCommitOwner(); },
            .nuzlockeSaveAccepted = [this] { m_nuzlocke->saveAccepted(); },
            .finishReplacementNuzlockeRun =
                [this](std::shared_ptr<QuorNuzlockeOwner> owner) {
                    return finishReplacementNuzlockeRun(std::move(owner));
                },
            .applyMigrationObedience = [this] { return m_characterSettings->applyMigrationObedience(); },
            .observePresence =
                [this](const prylservices::ServicePresenceSnapshot& snapshot) {
                    m_ferry->observePresence(snapshot);
                },
            .ferryTicketHost = [this] { return m_ferry->ticketHost(); },
            .ferrySourceHost = [this] { return m_ferry->sourceHost(); },
            .libraryBusy = [this] { return m_library->busy(); },
            .connectionChanged = [this] { emit connectionChanged(); },
            .regionTravelNoticeChanged = [this] { emit regionTravelNoticeChanged(); },
        });
    m_characterSettings = std::make_unique<PlayerCharacterSettings>(m_core,
        PlayerCharacterSettings::Surroundings {
            .showMessage = [this](const QString& message) { setMessage(message); },
        });
    // Renewal replaces the character's profile or drops the character while a game may be open.
    // Its table can therefore do a lot: withdraw playback, close save admission, wait for a
    // background save, store a pending one and put the game away. These are separate entries, so
    // the order in which they run is decided by PlayerRenewal, not here.
    m_renewal = std::make_unique<PlayerRenewal>(m_core,
        PlayerRenewal::Surroundings {
            .screen =
                [this] {
                    // The Screen is a copy of the state at this moment. After a co_await it may be
                    // out of date, so it has to be asked for again rather than kept. The same
                    // holds for the screen and standing entries of the other tables.
                    return PlayerRenewal::Screen { .loaded = m_stage.loaded(),
                        .busy = m_stage.busy(),
                        .paused = m_stage.paused(),
                        .showingLibrary = m_stage.showingLibrary(),
                        .gameUnresponsive = m_stage.gameUnresponsive(),
                        .autosaveRunning = m_saves->autosaveRunning() };
                },
            .setBusy = [this](bool busy) { m_stage.setBusy(busy); },
            .message = [this] { return m_stage.message(); },
            .setPaused = [this](bool paused) { m_stage.setPaused(paused); },
            .setShowingLibrary = [this](bool showing) { m_stage.setShowingLibrary(showing); },
            .setWantsPlayback = [this](bool wanted) { m_stage.wantsPlayback = wanted; },
            .closeGameMenu = [this] { m_stage.setMenuPresented(false); },
            .closeSaveAdmission = [this](bool advanceLifecycle) { closeSaveAdmission(advanceLifecycle); },
            .waitForBackgroundSave = [this] { return m_saves->waitForBackgroundSave(); },
            .storePendingSave = [this] { return m_saves->persistPendingSave(false); },
            .returnToLibrary = [this] { return returnToLibrary(); },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .adminHoldsGame = [this] { return m_admin->holdsGame(); },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .releaseNuzlockeOwner = [this] { return m_nuzlocke->releaseOwner(); },
            .setNuzlockeFailure = [this](bool failed) { m_stage.nuzlockeFailure = failed; },
            .renewCharacter =
                [this](const prylservices::ServiceProfileJoin& join) {
                    // Requires a joined character, as the optional is dereferenced without a test.
                    // The profile and its expiry are replaced together; other fields, such as the
                    // support directory, stay as they were.
                    m_core.joined->profile = join.profile;
                    m_core.joined->expiresAt = join.expiresAt;
                },
            .dropCharacter =
                [this] {
                    // Emptied before the signal, so listeners already find no character. A
                    // clearCartridgePresentation that follows then sets enteringAdventure to
                    // false, whereas with the character still joined it would set it to true.
                    m_core.joined.reset();
                    emit joinedProfileChanged();
                },
            .applyMigrationObedience = [this] { return m_characterSettings->applyMigrationObedience(); },
            .clearCartridgePresentation = [this] { clearCartridgePresentation(); },
            .stopTradeMonitor = [this] { m_meetings->stopTradeMonitor(); },
            .stopDisplayLink = [this] { m_playback->retireFrameClock(); },
        });
    // closeSaveAdmission passes false here, so a controlled game closes admission without asking
    // for the lifecycle to advance. The Nuzlocke run is bound to the session that is passed in,
    // not to m_core.session, since the controlled gameplay names the session it is about to start.
    m_controlledGameplay = std::make_unique<PlayerControlledGameplay>(m_core,
        PlayerControlledGameplay::Surroundings {
            .screen =
                [this] {
                    return PlayerControlledGameplay::Screen { .loaded = m_stage.loaded(),
                        .busy = m_stage.busy(),
                        .showingLibrary = m_stage.showingLibrary(),
                        .importerPresented = m_stage.importerPresented,
                        .audioInterruptionPending = m_stage.audioInterruptionPending,
                        .enteringAdventure = m_stage.enteringAdventure() };
                },
            .saveRunning = [this] { return m_saves->commitRunning(); },
            .selection = [this] { return m_assembly->saveHubSelection(); },
            .closeSaveAdmission = [this] { closeSaveAdmission(false); },
            .batteryStore = [this] { return m_batterySaveStore; },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .bindNuzlockeRun =
                [this](std::shared_ptr<prylruntime::EmulatorSession> session) {
                    return m_nuzlocke->bindBeforeStart(std::move(session));
                },
            .autosaveSession = [this] { return m_saves->autosaveSession(); },
            .storePendingSave = [this] { return m_saves->persistPendingSave(false); },
            .setSaving = [this](bool saving) { m_stage.setSaving(saving); },
            .setEnteringAdventure = [this](bool entering) { m_stage.setEnteringAdventure(entering); },
            .setSaveStatus = [this](const QString& status) { m_stage.setSaveStatus(status); },
        });
    m_followerArt = std::make_unique<PlayerFollowerArt>(m_core, m_environment.requiredGameFiles,
        PlayerFollowerArt::Surroundings {
            .followPokemonEnabled = [this] { return m_presentation->followPokemonEnabled(); },
            .changed = [this] { emit followerArtChanged(); },
        });
    // The frame entry spells out its return type so that the lambda hands back a reference to the
    // playback's own optional. Without it the type would be deduced as a value and the snapshot
    // copied at each call. The reference shows the playback's current frame, so it is not a stable
    // picture to keep across a suspension.
    m_followerTalk = std::make_unique<PlayerFollowerTalk>(m_core, m_environment.followerTalk,
        PlayerFollowerTalk::Surroundings {
            .takesKeys = [this] { return acceptsInput() && !m_chat->expanded(); },
            .frame
            = [this]() -> const std::optional<prylcore::FrameSnapshot>& { return m_playback->frame(); },
            .holdGame =
                [this] {
                    // The keys are withdrawn before the stage is marked paused, and the meeting
                    // detector is stopped last. With the detector stopped, a meeting does not open
                    // over the follower's talk.
                    m_input->takeFromGame(PlayerInput::Keyboard::released);
                    m_stage.setPaused(true);
                    m_meetings->detector().stop();
                },
            .gameInFront =
                [this] {
                    // An importer, an open menu or an audio interruption counts as something in
                    // front of the game. The pause is left out on purpose of the test's use, since
                    // holdGame itself has set it.
                    return !m_stage.audioInterruptionPending && !m_stage.importerPresented
                        && !m_stage.menuPresented();
                },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .changed = [this] { emit followerTalkChanged(); },
        });
    // The library works from the application support folder, while the save stores created below
    // may use a character's own directory. Opening a game goes back through the model's open, and
    // the message, busy and selection changes come out as signals of the model.
    m_library = std::make_unique<PlayerLibrary>(m_environment.applicationSupport,
        PlayerLibrary::Surroundings {
            .open = [this](prylcore::CartridgeImage image,
                        QString title) { return open(std::move(image), std::move(title)); },
            .gameMessage = [this] { return m_stage.message(); },
            .gameLoaded = [this] { return m_stage.loaded(); },
            .returnToGame = [this] { return returnToGame(); },
            .retitle = [this](const QString& title) { m_stage.setTitle(title); },
            .busyChanged = [this] { emit libraryBusyChanged(); },
            .messageChanged = [this] { emit libraryMessageChanged(); },
            .selectionChanged = [this] { emit selectedGameIDChanged(); },
        });
    m_ferry = std::make_unique<PlayerFerry>(
        m_core, PlayerFerry::Surroundings { .ticketChanged = [this] { emit ferryTicketChanged(); } });
    m_nuzlocke = std::make_unique<PlayerNuzlockeRun>(m_core, m_environment.bundleIdentifier,
        m_environment.nuzlockeOwner,
        PlayerNuzlockeRun::Surroundings {
            .holdGame =
                [this] {
                    // The failure flag goes up and save admission is withheld before the pause,
                    // and the keys are taken last. releaseGame below lowers the failure flag and
                    // nothing else, so admission and the pause have to be settled elsewhere before
                    // the game goes on.
                    m_stage.nuzlockeFailure = true;
                    m_stage.saveAdmissionAllowed = false;
                    m_stage.setPaused(true);
                    m_input->takeFromGame(PlayerInput::Keyboard::kept);
                },
            .releaseGame = [this] { m_stage.nuzlockeFailure = false; },
            .putGameAway =
                [this] {
                    // The cartridge is cleared first, then the library is shown, the wish to play
                    // withdrawn and the services told that no save session is active. Leaving
                    // wantsPlayback set would keep asking for playback with no cartridge owned.
                    clearCartridgePresentation();
                    m_stage.setShowingLibrary(true);
                    m_stage.wantsPlayback = false;
                    m_core.services->setSaveSessionActive(false);
                },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .showMessage = [this](const QString& text) { setMessage(text); },
            .announce =
                [this](const QString& text) {
                    // Written to both the game's message and the library's, so the text can be
                    // read whichever of the two is on screen. showMessage above reaches the game's
                    // message alone.
                    setMessage(text);
                    setLibraryMessage(text);
                },
            .grantedEncounter
            = [this](const QUuid& token, std::uint64_t generation) -> std::optional<std::string> {
                // Hands out the admin's granted encounter only for the cartridge token and
                // generation it was issued for, and only before it expires. A mismatch or a lapsed
                // receipt looks the same to the caller as no receipt: nullopt.
                const auto& granted = m_admin->nuzlockeEncounterReceipt();
                // The clock gives milliseconds while expires is in seconds, hence the division as
                // a double, which keeps the fraction. With expires at 1700.5, a clock at 1700499
                // ms gives 1700.499 and passes; at 1700500 ms the two are equal and the receipt is
                // refused.
                if (!granted || granted->token != token || granted->generation != generation
                    || granted->expires <= static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000)
                    return std::nullopt;
                return granted->operation;
            },
            .encounterUsed
            = [this](const QUuid& token,
                  std::uint64_t generation) { m_admin->forgetEncounterReceipt(token, generation); },
            .catchAuthorization = [this] { return m_admin->nuzlockeCatchAuthorization(); },
            .acknowledgeInput =
                [this] {
                    // The event is acknowledged in the input part first, and send() then submits
                    // the keys as they stand after it.
                    m_input->acknowledgeNuzlockeEvent();
                    m_input->send();
                },
            .areaTrackerChanged = [this] { emit areaTrackerChanged(); },
        });
    // The admin tools change a held game, so they read a broad standing of the stage, the saves,
    // the meetings and the controlled guest before they act. Their setters write straight to the
    // stage or the saves, without reconciling playback by themselves; reconcilePlayback is an
    // entry of its own for that.
    m_admin = std::make_unique<PlayerAdminTools>(m_core,
        PlayerAdminTools::Surroundings {
            .standing =
                [this] {
                    return PlayerAdminTools::PlayerStanding {
                        .loaded = m_stage.loaded(),
                        .menuPresented = m_stage.menuPresented(),
                        .busy = m_stage.busy(),
                        .saving = m_stage.saving(),
                        .autosaving = m_saves->autosaving(),
                        .autosaveRunning = m_saves->autosaveRunning(),
                        .saveRunning = m_saves->commitRunning(),
                        .audioInterruptionPending = m_stage.audioInterruptionPending,
                        .importerPresented = m_stage.importerPresented,
                        .meetingOpen = m_meetings->menuOpen(),
                        .controlledGuest = m_controlledGameplay->guest().has_value(),
                        .wantsPlayback = m_stage.wantsPlayback,
                        .paused = m_stage.paused(),
                        .showingLibrary = m_stage.showingLibrary(),
                    };
                },
            .uptime = [this] { return m_saves->uptime(); },
            .setBusy = [this](bool busy) { m_stage.setBusy(busy); },
            .setPaused = [this](bool paused) { m_stage.setPaused(paused); },
            .setAutosaving = [this](bool autosaving) { m_saves->setAutosaving(autosaving); },
            .setMessage = [this](const QString& message) { setMessage(message); },
            .setSaveStatus = [this](const QString& status) { m_stage.setSaveStatus(status); },
            .setWantsPlayback = [this](bool wanted) { m_stage.wantsPlayback = wanted; },
            .withholdSaveAdmission = [this] { m_stage.saveAdmissionAllowed = false; },
            .quietGame =
                [this] {
                    // Meeting detection stops before the companions do, so no new meeting is found
                    // while the game is being quieted.
                    m_meetings->detector().stop();
                    m_playback->stopCompanions();
                },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .saveGame =
                [this](prylfeatures::GameAutoSaveSession observer, QUuid token) {
                    // Saves through the ordinary autosave path with the reason leaving, so an
                    // admin save shares that path's steps. The observer and the token come from
                    // the admin tools, which ties the save to the cartridge they are holding.
                    return m_saves->runOrdinaryAutosave(
                        prylfeatures::GameAutoSaveReason::leaving, std::move(observer), token);
                },
            .storePendingSave = [this] { return m_saves->persistPendingSave(false); },
            .controlsChanged = [this] { emit adminControlsChanged(); },
            .recoveryChanged = [this] { emit adminRecoveryChanged(); },
        });
    // Meetings need to know about most of what can cover or hold the game, so the screen snapshot
    // is joined by live questions on chat, ferry and admin state. closeGameMenu sets the stage's
    // flag directly here, while the presentation and the assembly go through the model's
    // setMenuPresented and get its result back.
    m_meetings = std::make_unique<PlayerMeetings>(m_core, m_displayFrames, m_environment.meetingDetector,
        PlayerMeetings::Surroundings {
            .screen =
                [this] {
                    return PlayerMeetings::Screen { .loaded = m_stage.loaded(),
                        .busy = m_stage.busy(),
                        .saving = m_stage.saving(),
                        .paused = m_stage.paused(),
                        .menuPresented = m_stage.menuPresented(),
                        .showingLibrary = m_stage.showingLibrary(),
                        .importerPresented = m_stage.importerPresented,
                        .audioInterruptionPending = m_stage.audioInterruptionPending };
                },
            .acceptsInput = [this] { return acceptsInput(); },
            .chatExpanded = [this] { return m_chat->expanded(); },
            .joinedNuzlocke = [this] { return joinedNuzlocke(); },
            .releaseKeyboard = [this] { m_input->releaseKeyboard(); },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .reconcileLater = [this] { m_assembly->reconcileLater(); },
            .closeGameMenu = [this] { m_stage.setMenuPresented(false); },
            .saveBeforeBattle = [this] { return m_saves->saveBeforeLeavingGame(true); },
            .resumeFromMenu = [this] { return resumeFromMenu(); },
            .retrySaveSynchronization = [this] { return m_saves->retrySaveSynchronizationIfNeeded(); },
            .ferrySourcePreparing = [this] { return ferrySourcePreparing(); },
            .adminHoldsGame = [this] { return m_admin->holdsGame(); },
            .saveWorkPending =
                [this] {
                    // One of the three is enough: a controlled guest, a controlled write in
                    // progress or a save commit that is still running. The guest is tested for
                    // presence, not for its content.
                    return m_controlledGameplay->guest() || m_controlledGameplay->writing()
                        || m_saves->commitRunning();
                },
            .gameFile
            = [this](std::string sha, bool offered) { return m_library->gameFile(std::move(sha), offered); },
            .changed = [this] { emit prylInteractionChanged(); },
            .battlePresentedChanged = [this] { emit battlePresentedChanged(); },
            .tradeWordShown = m_environment.tradeWordShown,
            .wordReadingTime = m_environment.wordReadingTime,
        });
    m_menu = std::make_unique<PlayerGameMenu>(m_core, m_stage,
        PlayerGameMenu::Surroundings {
            .adminEditing = [this] { return m_admin->editing(); },
            .adminRecoveryPending = [this] { return m_admin->recoveryPending(); },
            .retryAdminSave = [this] { return retryAdminSave(); },
            .battlePresented = [this] { return battlePresented(); },
            .meetingOpen = [this] { return m_meetings->menuOpen(); },
            .openTradeMeeting =
                [this](
                    const CrossRegionTradePeer& peer, const prylservices::ServicePresenceContext& context) {
                    // Assumes an owned cartridge, because the token and the romID are read from it
                    // without a test; the menu has to make sure of that before calling. The target
                    // gets a fresh id, which marks this one meeting even if the same peer is met
                    // twice.
                    const PrylInteractionTarget target { QUuid::createUuid(), peer.id, peer.name, false,
                        std::nullopt, m_core.ownedCartridge->token, m_core.ownedCartridge->romID,
                        context.emulationGeneration, context };
                    m_meetings->open(target, PrylInteractionPage::trade);
                    // The id goes back to the menu, which can hand it to meetingShows after a
                    // suspension. There menuOpen() is tested first, as interaction() is
                    // dereferenced right behind it.
                    return target.id;
                },
            .meetingShows
            = [this](
                  const QUuid& id) { return m_meetings->menuOpen() && m_meetings->interaction()->id == id; },
            .readyTradeMeeting =
                [this](const QString& announcement) {
                    m_meetings->markReady();
                    m_meetings->announce(announcement);
                },
            .closeMeeting = [this] { return closePrylInteraction(); },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .tradePeersChanged = [this] { emit crossRegionTradePeersChanged(); },
        });
    // Created last of the parts, although many tables above already call m_saves. None of those
    // callbacks may run before this line. The limits and the clock come from the environment,
    // separate from the callbacks, so they can be replaced without touching the wiring.
    m_saves = std::make_unique<PlayerSaves>(m_core,
        PlayerSaves::Environment {
            .supportsBackgroundSave = m_environment.supportsBackgroundSave,
            .backgroundSaveLimit = m_environment.backgroundSaveLimit,
            .uptime = m_environment.uptime,
        },
        PlayerSaves::Surroundings {
            .screen =
                [this] {
                    return PlayerSaves::Screen { .loaded = m_stage.loaded(),
                        .paused = m_stage.paused(),
                        .busy = m_stage.busy(),
                        .saving = m_stage.saving(),
                        .wantsPlayback = m_stage.wantsPlayback,
                        .saveAdmissionAllowed = m_stage.saveAdmissionAllowed,
                        .menuPresented = m_stage.menuPresented(),
                        .showingLibrary = m_stage.showingLibrary(),
                        .importerPresented = m_stage.importerPresented,
                        .audioInterruptionPending = m_stage.audioInterruptionPending,
                        .meetingOpen = m_meetings->menuOpen(),
                        .gameUnresponsive = m_stage.gameUnresponsive(),
                        .nuzlockeFailure = m_stage.nuzlockeFailure };
                },
            .acceptsInput = [this] { return acceptsInput(); },
            .message = [this] { return m_stage.message(); },
            .setMessage = [this](const QString& message) { setMessage(message); },
            .saveStatus = [this] { return m_stage.saveStatus(); },
            .setSaveStatus = [this](const QString& status) { m_stage.setSaveStatus(status); },
            .setSaving = [this](bool saving) { m_stage.setSaving(saving); },
            .setPaused = [this](bool paused) { m_stage.setPaused(paused); },
            .withdrawPlayback = [this] { m_stage.wantsPlayback = false; },
            .withholdSaveAdmission = [this] { m_stage.saveAdmissionAllowed = false; },
            .closeSaveAdmission = [this] { closeSaveAdmission(true); },
            .reconcilePlayback = [this] { return reconcilePlayback(); },
            .withdrawKeys =
                [this](bool playsThrough) {
                    // A submission under way is abandoned in both cases. When the game plays
                    // through the save, the input part just forgets what it had submitted and the
                    // keys stay with the game; otherwise they are taken from it, with the keyboard
                    // kept.
                    m_input->abandonSubmission();
                    if (playsThrough)
                        m_input->forgetSubmitted();
                    else
                        m_input->takeFromGame(PlayerInput::Keyboard::kept);
                },
            .handKeysBack =
                [this] {
                    // The counterpart of withdrawKeys: the earlier submission is forgotten first,
                    // then send() submits the keys as they are held now.
                    m_input->forgetSubmitted();
                    m_input->send();
                },
            .stopObservation = [this] { m_meetings->detector().stop(); },
            .startObservation =
                [this](prylcore::CartridgeImage rom, std::uint64_t generation, std::string romID) {
                    return m_meetings->detector().start(
                        *m_core.session, std::move(rom), generation, std::move(romID));
                },
            .observeNativeEvents =
                [this](PlayerSaves::NativeEventHandler handler) {
                    // A plain assignment, so the detector has one handler for native events and a
                    // new one replaces the last.
                    m_meetings->detector().onNativeEvent = std::move(handler);
                },
            .saveProfile = [this] { return m_opening->saveProfile(); },
            .saveROMID = [this] { return m_opening->saveROMID(); },
            .worldPresenceCartridge = [this] { return m_playback->worldPresenceCartridge(); },
            .localSaves = [this] { return m_saveStore; },
            .batterySaves = [this] { return m_batterySaveStore; },
            .controlledGuest = [this] { return m_controlledGameplay->guest().has_value(); },
            .controlledWriteFinished = [this] { return m_controlledGameplay->writerFinished(); },
            .othersStoreSaves
            = [this] { return m_controlledGameplay->storesPendingSaves() || m_admin->holdsGame(); },
            .resumesItsOwnSave = [this] { return m_controlledGameplay->resumesItsOwnSave(); },
            .captureFirstSave =
                [this](const prylruntime::CompletedBatterySave& battery) {
                    m_controlledGameplay->captureFirstSave(battery);
                },
            .nuzlockeOwner = [this] { return m_nuzlocke->owner(); },
            .nuzlockeSaveNeeded = [this] { return m_nuzlocke->saveNeeded(); },
            .noteReadiness = [this](const prylfeatures::GameAutoSaveSample* sample,
                                 double now) { m_admin->noteReadiness(sample, now); },
            .noteCompletedSave
            = [this](const QUuid& token,
                  const prylruntime::ValidatedSaveImage& image) { m_admin->noteCompletedSave(token, image); },
            .hasHeldFerrySource = [this] { return hasHeldFerrySource(); },
            .leaveServicesScene = [this] { m_playback->setServicesSceneActive(false); },
            .autosavingChanged = [this] { emit autosavingChanged(); },
            .saveExitNoticeChanged = [this] { emit saveExitNoticeChanged(); },
        });

    // Set after the parts exist, so their constructors run without a character in m_core. The
    // lines below depend on it: the entering state, the first message and the save folder are
    // chosen by whether a character is joined.
    m_core.joined = std::move(character);
    m_stage.setEnteringAdventure(m_core.joined.has_value());
    // The starting prompt is the library's: a character's model opens the character's game instead.
    if (m_core.joined)
        m_stage.setMessage({});
    // A joined character brings a support directory of its own, which keeps its saves apart from
    // those of play without a character. Otherwise the directory is derived from the application
    // support folder.
    const std::filesystem::path supportDirectory = m_core.joined
        ? m_core.joined->supportDirectory
        : supportDirectoryWithoutCharacter(m_environment.applicationSupport);
    const auto saves = prylruntime::datafolder::saves(supportDirectory);
    // Both stores work in the same saves folder. They are shared pointers because the callbacks
    // above return copies of them, so work that is still running keeps its store alive. Until
    // these two lines have run, those callbacks return null.
    m_saveStore = std::make_shared<prylruntime::LocalSaveStore>(saves);
    m_batterySaveStore = std::make_shared<prylruntime::BatterySaveStore>(saves);

    // The frame callback captures its own copy of the overlay state pointer, not this, so
    // processing a frame does not touch the model. The same state is given to the assembly below,
    // which is how the overlay and the frame processing meet.
    auto mailbox = prylruntime::SessionMailbox::make(false, prylruntime::FrameDeliveryPolicy::ordered,
        prylruntime::EmulationCadence::display60Hz,
        [state = m_worldOverlayState](
            const prylcore::FrameSnapshot& frame) { return state->process(frame); });
    // One branch runs, so the mailbox is moved once. A console supplied by the environment is used
    // in place of the session's own; the rest of the model works with either through
    // m_core.session.
    m_core.session = m_environment.console
        ? prylruntime::EmulatorSession::overConsole(std::move(mailbox), m_environment.console)
        : std::make_shared<prylruntime::EmulatorSession>(
            std::move(mailbox), prylruntime::EmulatorSession::FrameObserver {});
    // Needs the session and the stores, and so comes after them. The companions dereferenced
    // further down, such as readAloud, have to be in place when it returns.
    m_assembly->assemble(std::move(storage), supportDirectory, m_worldOverlayState);
    m_nuzlocke->adoptGivenOwner();
    m_meetings->installPresentation();
    // What covers the meeting menu holds its telling of a trade's or an exchange's outcome.
    for (const auto changed : { &PlayerModel::menuPresentedChanged, &PlayerModel::chatChanged })
        connect(this, changed, this, [this] { m_meetings->noteExchangeShownComplete(); });
    connect(
        this, &PlayerModel::sceneActiveChanged, this, [this] { m_meetings->noteExchangeShownComplete(); });

    // The presentation signals later changes, so the setting it starts with is handed over once
    // here. Without this, reading aloud would keep its own default until the player switched it.
    m_core.companions.readAloud->setEnabled(m_presentation->readAloudEnabled());
    m_followerArt->updatePresentation();

    // Started when the parts, the session and the companions exist, since the playback's callbacks
    // reach nearly all of them. Work that a frame may call on has to be set up above this line.
    m_playback->startFrameWork();
    m_followerArt->restore();
}

// Runs before the members are destroyed, so the parts can still be called here. The services are
// detached first, so they stop reaching the model; then the frame work stops, the audio is
// released, and the session that both of them use is shut down last.
PlayerModel::~PlayerModel()
{
    m_assembly->detachServices();
    m_playback->stopFrameWork();
    m_core.companions.audio.reset();
    // Work still in flight holds the session until it resumes, if ever: the game must not run on
    // without its model, nor its thread outlive the app's last event.
    m_core.session->shutDown();
}

void PlayerModel::setMessage(const QString& value)
{
    m_stage.setMessage(value);
}

// Puts the model back to the state with no cartridge, without deleting stored saves or leaving the
// current screen. Callers decide separately whether to show the library or open another game. The
// session object stays; what is given up is the ownership of the cartridge and what the parts hold
// about it.
void PlayerModel::clearCartridgePresentation()
{
    // The saves and the ferry let go of the cartridge while m_core.ownedCartridge still names it;
    // the reset comes further down. Anything that has to know which game is leaving belongs above
    // that reset.
    m_saves->unloadCartridge();
    m_core.companions.ferry->retireFerryTicketPresentation();
    m_followerTalk->unload();
    m_core.companions.ferry->invalidateRegionalAuthority(true);
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    // With a character joined the model returns to entering the adventure, as it does at the end
    // of construction. Without one the flag is lowered and the model waits for a game to be
    // chosen.
    m_stage.setEnteringAdventure(m_core.joined.has_value());
    m_core.ownedCartridge.reset();
    m_core.companions.readAloud->unload();
    m_core.companions.worldOverlay->unload();
    m_core.companions.worldPresence->unload();
    m_stage.setLoaded(false);
    // Drops the last picture as well, so that a frame of the old game does not remain on display
    // under the title set below.
    setFrame(std::nullopt);
    m_library->clearSelection();
    m_opening->unloadCartridge();
    m_stage.setTitle(QStringLiteral("No game loaded"));
    m_stage.setSaveStatus({});
}

} // namespace quorhost
