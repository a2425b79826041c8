#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/ferry/FerryTicketFlow.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/PlayerEnvironment.hpp"
#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationClaim.hpp"
#include "PrylServices/PresenceChat.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylsavecoordinator {
class SaveTradeCoordinator;
}

namespace quorhost {

class GameFrameSource;
class PlayerStage;
class WorldOverlayState;

// The building of the running game's services and companions: the service hub and the companions the app
// did not give, the online save hub with the ports through which it reaches the game, the trade side of
// meetings over it, a joined character's regional admission and ferry source, and read-aloud; and the
// reactions to the hub's presence, policy and session changes and to the sound output's interruptions. It
// fills in the model's core once, while the model is built. A QObject so that a port the services ask, or a
// step resuming, after it is gone can tell.
class PlayerAssembly : public QObject {
public:
    using GameplayPortsPort = std::function<prylsavecoordinator::ControlledGameplayPorts()>;
    using ReleaseControlledHostPort = std::function<QCoro::Task<>()>;
    // What the services and their companions need of the rest of the model.
    struct Surroundings {
        // The model's playback and the game's save admission.
        std::function<QCoro::Task<>()> reconcilePlayback;
        // The wish to play is withdrawn on the event loop's next turn (the sound output went away).
        std::function<void()> withdrawPlaybackSoon;
        std::function<void(bool advanceLifecycle)> closeSaveAdmission;
        std::function<void()> clearCartridgePresentation;
        std::function<QCoro::Task<>()> closeGameMenu;
        std::function<void()> stopDisplayLink;
        // The game takes the player's input now.
        std::function<bool()> acceptsInput;
        // The scene-activity path changes the hub's policy itself and reconciles on its own.
        std::function<bool()> updatingScenePolicy;
        // The presence publisher's load of the owned cartridge, and the store of the game's battery saves.
        std::function<std::optional<WorldPresenceCartridge>()> worldPresenceCartridge;
        std::function<std::shared_ptr<prylruntime::BatterySaveStore>()> batterySaves;
        // Takes the held keys from the game, keeping the keyboard's or letting them go; and drops the
        // submission in flight.
        std::function<void()> takeKeys;
        std::function<void()> takeKeysReleasingKeyboard;
        std::function<void()> abandonKeySubmission;
        std::function<bool()> chatExpanded;
        std::function<void(const prylservices::PresenceChatSnapshot&)> receiveChat;
        // The player's saves: the uptime they are timed on, the reader of the game's save state, whether an
        // automatic save or a commit runs, a save made elsewhere, and the save before leaving.
        std::function<double()> uptime;
        std::function<std::optional<prylfeatures::GameAutoSaveSession>()> autosaveSession;
        std::function<bool()> autosaveRunning;
        std::function<bool()> saveRunning;
        std::function<void()> markSaveCompleted;
        std::function<QCoro::Task<bool>()> saveBeforeLeavingGame;
        // The game as the online save hub drives it.
        std::function<GameplayPortsPort()> controlledGameplayPorts;
        std::function<ReleaseControlledHostPort()> releaseControlledHost;
        std::function<QCoro::Task<prylsavecoordinator::ControlledBatteryCommit>(
            prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave proof,
            prylruntime::Reservation reservation, bool requiresReservation)>
            commitControlledBattery;
        std::function<std::optional<pryltrade::TradeDeliveryIdentity>()> controlledGuest;
        std::function<void(std::optional<pryltrade::TradeDeliveryIdentity>)> setControlledGuest;
        std::function<QCoro::Task<bool>(prylsavecoordinator::ReconciledSaveSession)> continueAdmittedGame;
        std::function<QCoro::Task<>(
            prylsavecoordinator::ReconciledSaveSession, std::shared_ptr<prylruntime::GameSaveObservation>)>
            saveGeographyRepair;
        std::function<QCoro::Task<>(prylsavecoordinator::SaveReconciliationSelection)> initializeFreshProfile;
        // The online save hub was built.
        std::function<void(std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator>)> saveTradeBuilt;
        // Meetings: the gate of trade preparations and their presentation, the trade's move question, the
        // detector, the open menu and the trade monitor.
        std::function<bool(const prylsavecoordinator::ReconciledSaveSession&, const std::string& peer,
            bool incoming, bool presented)>
            canPrepareTrade;
        std::function<QCoro::Task<>(prylsavecoordinator::TradePreparationClaim)> presentTradePreparation;
        std::function<std::optional<QUuid>()> tradePresentationID;
        std::function<QCoro::Task<std::optional<int>>(QuorEvolutionMovePrompt)> requestEvolutionMove;
        std::function<void()> cancelEvolutionMove;
        std::function<void()> stopMeetingDetector;
        std::function<void()> validateMeeting;
        std::function<bool()> meetingOpen;
        std::function<void()> startTradeMonitor;
        // The nuzlocke run: its owner, the owner a save commit runs under, and the end of a replacement run.
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        std::function<void()> releaseNuzlockeOwner;
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeSaveCommitOwner;
        std::function<void()> nuzlockeSaveAccepted;
        std::function<QCoro::Task<>(std::shared_ptr<QuorNuzlockeOwner>)> finishReplacementNuzlockeRun;
        std::function<QCoro::Task<>()> applyMigrationObedience;
        // The ferries' side of the presence and of the ferry companion's ports.
        std::function<void(const prylservices::ServicePresenceSnapshot&)> observePresence;
        std::function<FerryTicketHost()> ferryTicketHost;
        std::function<FerrySourceHost()> ferrySourceHost;
        std::function<bool()> libraryBusy;
        std::function<void()> connectionChanged;
        std::function<void()> regionTravelNoticeChanged;
    };

    // `environment`: the model's, whose given companions `assemble` takes.
    PlayerAssembly(PlayerCore& core, PlayerStage& stage, GameFrameSource& frames,
        PlayerEnvironment& environment, Surroundings surroundings);
    ~PlayerAssembly() override;

    // Adopts the companions the environment gives and builds the others and the services over the core's
    // session. Without a given presence publisher the services publish through the hub built here; without a
    // given save hub the online one is built, and for a joined character the trade side of meetings over it
    // unless one is given. `supportDirectory`: the game's support folder, its saves' home; `overlayState`:
    // the state the session's presentation draws the world overlay with.
    void assemble(std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
        const std::filesystem::path& supportDirectory,
        const std::shared_ptr<WorldOverlayState>& overlayState);
    // The services no longer call back into the model, which is being taken down.
    void detachServices();

    // The running game's load as the save hub names it; throws when none is loaded or it changed meanwhile.
    QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> saveHubSelection();
    // Reconciles playback once the current event is handled.
    void reconcileLater();
    // The output device the game played on went away: playback is withdrawn.
    void audioOutputBecameUnavailable();

private:
    // Which companions the environment gave, which are not built here.
    struct Given {
        bool worldPresence = false;
        bool worldOverlay = false;
        bool saveHub = false;
        bool meeting = false;
        bool ferry = false;
    };
    void buildServices(std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
        const std::filesystem::path& supportDirectory, const std::shared_ptr<WorldOverlayState>& overlayState,
        Given given);
    // Read-aloud over the game's sound and the hub's voice.
    std::unique_ptr<ReadAloudCompanion> makeReadAloud();
    // The online save hub of the game, with the ports through which it reaches the model, and the trade side
    // of meetings over it.
    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> makeSaveTradeCoordinator(
        const std::filesystem::path& supportDirectory);
    std::unique_ptr<MeetingCompanion> makeOnlineMeeting(
        std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub);
    // The regional admission of a joined character's game. `hub`: the online save hub a refresh of the
    // regional policy saves through, when one was built.
    std::unique_ptr<FerryCompanion> makeRegionalAdmission(
        std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub);
    // The running game as a ferry departure's source.
    FerrySourceHost makeFerrySourceHost(std::weak_ptr<prylsavecoordinator::SaveTradeCoordinator> hub);

    // The save hub's ports to the running game.
    QCoro::Task<> connectSaveHubPresence(prylsavecoordinator::SaveReconciliationSelection selection);
    QCoro::Task<> rebindAuthoritativeCartridge(prylruntime::AuthoritativeRestoreReceipt receipt, Bytes bytes);
    Bytes saveHubROM(const prylsavecoordinator::SaveReconciliationSelection& selection) const;
    [[noreturn]] static void failSaveHubPort(prylsavecoordinator::SaveReconciliationError::Case failure);

    bool joinedNuzlocke() const { return m_core.joined && m_core.joined->profile.nuzlocke(); }

    // The hub's reactions.
    void presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot);
    void savePolicyChanged(prylservices::QuorServices::SavePolicy policy);
    void serviceSessionWillChange();

    PlayerCore& m_core;
    PlayerStage& m_stage;
    GameFrameSource& m_frames;
    PlayerEnvironment& m_environment;
    Surroundings m_surroundings;
};

} // namespace quorhost
