#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"
#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/display/GameFrameSource.hpp"
#include "QuorHost/display/ScreenFrames.hpp"
#include "QuorHost/ferry/FerrySource.hpp"
#include "QuorHost/lobby/QuorFerryAccountAccess.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/PlayerEnvironment.hpp"
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/admin/AdminNativeScope.hpp"
#include "QuorHost/player/admin/NuzlockeAdminGrants.hpp"
#include "QuorHost/player/follower/FollowerTalkReader.hpp"
#include "QuorHost/player/library/GameListModel.hpp"
#include "QuorHost/player/meeting/PrylInteractionChoice.hpp"
#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"
#include "QuorHost/player/opening/GameFile.hpp"
#include "QuorHost/player/presentation/HandheldShellTone.hpp"
#include "QuorHost/world/WorldOverlayState.hpp"

#include "PrylCore/GBAKeys.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/LocalSaveStore.hpp"
#include "PrylRuntime/session/CheatCodeProgram.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationClaim.hpp"
#include "PrylServices/PresenceChat.hpp"
#include "PrylServices/QuorServices.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace prylfeatures {
class GameAdminSession;
}

namespace quorhost {

class PlayerAdminTools;
class PlayerAssembly;
class PlayerChat;
class PlayerDisplayLink;
class PlayerPlayback;
class PlayerCharacterSettings;
class PlayerRenewal;
class PlayerControlledGameplay;
class PlayerInput;
class PlayerPresentation;
class PlayerFollowerArt;
class PlayerFollowerTalk;
class PlayerLibrary;
class PlayerFerry;
class PlayerNuzlockeRun;
class PlayerMeetings;
class PlayerGameMenu;
class PlayerOpening;
class PlayerSaves;
class PrylInteractionController;

// The model of one running game: the library beside it, opening a game, playback following the player's
// wish and the window's activity, the input gate, and the picture handed to the display each tick.
// Main thread only.
class PlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app creates the player model.")
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool showingLibrary READ showingLibrary NOTIFY showingLibraryChanged)
    Q_PROPERTY(bool enteringAdventure READ enteringAdventure NOTIFY enteringAdventureChanged)
    Q_PROPERTY(bool menuPresented READ menuPresented NOTIFY menuPresentedChanged)
    Q_PROPERTY(bool libraryBusy READ libraryBusy NOTIFY libraryBusyChanged)
    Q_PROPERTY(
        QString libraryMessage READ libraryMessage WRITE setLibraryMessage NOTIFY libraryMessageChanged)
    // Whether the library's message says what went wrong (a refused import, a failed removal).
    Q_PROPERTY(bool libraryMessageIsError READ libraryMessageIsError NOTIFY libraryMessageChanged)
    Q_PROPERTY(QString selectedGameID READ selectedGameID NOTIFY selectedGameIDChanged)
    Q_PROPERTY(QString saveStatus READ saveStatus NOTIFY saveStatusChanged)
    Q_PROPERTY(
        bool readAloudEnabled READ readAloudEnabled WRITE setReadAloudEnabled NOTIFY readAloudEnabledChanged)
    Q_PROPERTY(bool followPokemonEnabled READ followPokemonEnabled WRITE setFollowPokemonEnabled NOTIFY
            followPokemonEnabledChanged)
    Q_PROPERTY(bool extendedViewEnabled READ extendedViewEnabled WRITE setExtendedViewEnabled NOTIFY
            extendedViewEnabledChanged)
    Q_PROPERTY(QColor shellColor READ shellColor NOTIFY shellToneChanged)
    Q_PROPERTY(quorhost::GameListModel* games READ gameList CONSTANT)
    Q_PROPERTY(bool readyToQuit READ readyToQuit NOTIFY readyToQuitChanged)
    // The running game has produced no frame for a while (see PlayerPlayback): its session is abandoned, and
    // the player may leave it or quit, neither of which waits for it.
    Q_PROPERTY(bool gameUnresponsive READ gameUnresponsive NOTIFY gameUnresponsiveChanged)
    // The window is visible, not minimised, and its session unlocked.
    Q_PROPERTY(bool sceneActive READ sceneActive NOTIFY sceneActiveChanged)
    Q_PROPERTY(bool chatExpanded READ chatExpanded WRITE setChatExpanded NOTIFY chatChanged)
    Q_PROPERTY(int chatUnread READ chatUnread NOTIFY chatChanged)
    Q_PROPERTY(QString chatNotice READ chatNotice NOTIFY chatChanged)
    Q_PROPERTY(bool chatAvailable READ chatAvailable NOTIFY chatChanged)
    Q_PROPERTY(QString serverBanner READ serverBanner NOTIFY chatChanged)
    Q_PROPERTY(QString chatChannel READ chatChannelName NOTIFY chatChanged)
    Q_PROPERTY(bool serverMaintenance READ serverMaintenance NOTIFY chatChanged)
    Q_PROPERTY(QString maintenanceText READ maintenanceNotice CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool autosaving READ autosaving NOTIFY autosavingChanged)
    Q_PROPERTY(bool adminRecoveryPending READ adminRecoveryPending NOTIFY adminRecoveryChanged)
    Q_PROPERTY(QString adminEncounterStatus READ adminEncounterStatus NOTIFY adminControlsChanged)
    Q_PROPERTY(QString adminCatchStatus READ adminCatchStatus NOTIFY adminControlsChanged)
    Q_PROPERTY(bool adminXPEnabled READ adminXPEnabled NOTIFY adminControlsChanged)
    Q_PROPERTY(quint64 adminXPApplications READ adminXPApplications NOTIFY adminControlsChanged)
    Q_PROPERTY(bool battlePresented READ battlePresented NOTIFY battlePresentedChanged)
    Q_PROPERTY(bool followerArtAvailable READ followerArtAvailable NOTIFY followerArtChanged)
    Q_PROPERTY(QString followerArtStatus READ followerArtStatus NOTIFY followerArtChanged)
    // What became of the last "Read Screen Now" when nothing could be heard; empty otherwise.
    Q_PROPERTY(QString readingNotice READ readingNotice NOTIFY readingNoticeChanged)
    Q_PROPERTY(bool usesNativePokemonFollower READ usesNativePokemonFollower NOTIFY loadedChanged)
    // A notice of the region's geography policy shown over the game; empty when none shows.
    Q_PROPERTY(QString regionTravelNotice READ regionTravelNotice NOTIFY regionTravelNoticeChanged)
    // The game menu's notice, trade peers and character-bound rows, and the area tracker.
    Q_PROPERTY(QString saveExitNotice READ saveExitNoticeText NOTIFY saveExitNoticeChanged)
    Q_PROPERTY(
        QVariantList crossRegionTradePeers READ crossRegionTradePeerList NOTIFY crossRegionTradePeersChanged)
    Q_PROPERTY(bool joined READ joined NOTIFY joinedProfileChanged)
    Q_PROPERTY(bool joinedNuzlocke READ joinedNuzlocke NOTIFY joinedProfileChanged)
    Q_PROPERTY(QVariantList ferryDestinations READ ferryDestinations NOTIFY joinedProfileChanged)
    Q_PROPERTY(QString areaTrackerMessage READ areaTrackerMessage NOTIFY areaTrackerChanged)
    Q_PROPERTY(bool areaTrackerLoading READ areaTrackerLoading NOTIFY areaTrackerChanged)
    // The meeting menu: whether it is open, the met player's name, its information lines (the money
    // label, then the notice), whether it takes choices yet, and whether trading may be offered.
    Q_PROPERTY(bool prylInteractionOpen READ prylInteractionOpen NOTIFY prylInteractionChanged)
    Q_PROPERTY(QString prylInteractionName READ prylInteractionName NOTIFY prylInteractionChanged)
    Q_PROPERTY(QStringList prylInteractionInfo READ prylInteractionInfo NOTIFY prylInteractionChanged)
    Q_PROPERTY(bool prylInteractionReady READ prylInteractionReady NOTIFY prylInteractionChanged)
    Q_PROPERTY(bool prylInteractionAllowsTrade READ prylInteractionAllowsTrade NOTIFY joinedProfileChanged)
    // How to answer the incoming trade request the player left to play on; empty while there is none.
    Q_PROPERTY(QString leftTradeRequestLine READ leftTradeRequestLine NOTIFY prylInteractionChanged)
    // How the other player ended a trade (declined, withdrew, left), or what became of one, once its menu
    // closed: each word in turn, for a while after the screen first shows it.
    Q_PROPERTY(QString tradeWordLine READ tradeWordLine NOTIFY prylInteractionChanged)
    // Set by the screen: whether it shows the word's line now, uncovered. Only then does the word's time run.
    Q_PROPERTY(
        bool tradeWordInSight READ tradeWordInSight WRITE setTradeWordInSight NOTIFY prylInteractionChanged)
    // The frames of the window the screen is drawn in (see PlayerMeetings::screenFrames).
    Q_PROPERTY(quorhost::ScreenFrames* screenFrames READ screenFrames CONSTANT)

public:
    using OwnedCartridge = quorhost::OwnedCartridge;

    static constexpr std::uintmax_t maximumImageBytes = maximumGameFileBytes;

    static constexpr const char* maintenanceText
        = "Server maintenance — your progress is saved. Reconnect in a few minutes.";

    // `storage` holds the credential the game plays under: the joined character's. A game without a
    // character given none plays under no credential, its saves on this computer.
    PlayerModel(PlayerEnvironment environment, std::optional<JoinedCharacter> character = std::nullopt,
        std::shared_ptr<prylservices::ServiceCredentialStorage> storage = nullptr, QObject* parent = nullptr);
    ~PlayerModel() override;

    // Published state.
    bool hasFrame() const { return m_stage.hasFrame(); }
    QString title() const { return m_stage.title(); }
    QString message() const { return m_stage.message(); }
    void setMessage(const QString& message);
    bool loaded() const { return m_stage.loaded(); }
    bool busy() const { return m_stage.busy(); }
    bool paused() const { return m_stage.paused(); }
    bool showingLibrary() const { return m_stage.showingLibrary(); }
    bool enteringAdventure() const { return m_stage.enteringAdventure(); }
    bool menuPresented() const { return m_stage.menuPresented(); }
    QString saveStatus() const { return m_stage.saveStatus(); }
    // How the game is shown (see PlayerPresentation).
    bool readAloudEnabled() const;
    void setReadAloudEnabled(bool enabled);
    bool followPokemonEnabled() const;
    void setFollowPokemonEnabled(bool enabled);
    bool extendedViewEnabled() const;
    void setExtendedViewEnabled(bool enabled);
    const HandheldShellTone& shellTone() const;
    QColor shellColor() const;
    bool readyToQuit() const { return m_stage.readyToQuit(); }
    bool gameUnresponsive() const { return m_stage.gameUnresponsive(); }
    bool chatExpanded() const;
    void setChatExpanded(bool expanded);
    int chatUnread() const;
    QString chatNotice() const;
    QString serverBanner() const;
    bool serverMaintenance() const;
    bool chatAvailable() const;
    QString chatChannelName() const;
    static QString maintenanceNotice() { return QString::fromUtf8(maintenanceText); }
    bool saving() const { return m_stage.saving(); }
    // The player's saves (see PlayerSaves).
    bool autosaving() const;
    // Private-edit save recovery (see PlayerAdminTools).
    bool adminRecoveryPending() const;
    const std::optional<std::string>& adminRecoveryDigest() const;
    // A link battle owns the game (see PlayerMeetings).
    bool battlePresented() const;
    bool followerArtAvailable() const;
    QString followerArtStatus() const;

    // Unpublished state the display, the tests and the app read.
    GameFrameSource& displayFrames() { return m_displayFrames; }
    const WorldOverlayState& worldOverlayState() const { return *m_worldOverlayState; }
    const WorldOverlayCompanion& worldOverlay() const { return *m_core.companions.worldOverlay; }
    const SaveHubCompanion& saveHub() const { return *m_core.companions.saveHub; }
    const FerryCompanion& ferry() const { return *m_core.companions.ferry; }
    QString regionTravelNotice() const;
    // The chat of the presence connection, which the panel reads and sends with.
    PlayerChat& chat() { return *m_chat; }
    const PlayerChat& chat() const { return *m_chat; }
    prylruntime::EmulatorSession& session() { return *m_core.session; }
    bool wantsPlayback() const { return m_stage.wantsPlayback; }
    bool sceneActive() const { return m_core.sceneActive; }
    bool saveAdmissionAllowed() const { return m_stage.saveAdmissionAllowed; }
    std::uint64_t lifecycleGeneration() const { return m_core.lifecycleGeneration; }
    const std::optional<OwnedCartridge>& ownedCartridge() const { return m_core.ownedCartridge; }

    // The operator's private tools (see PlayerAdminTools).
    std::shared_ptr<AdminNativeScope> openAdminNativeScope(std::stop_token cancellation = {});
    void closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope);
    void requireAdminNative(const AdminNativeScope& scope) const;
    QCoro::Task<AdminIdleGame> adminIdle(OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope,
        prylruntime::Reservation reservation);
    QCoro::Task<> finishAdminSave(OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope,
        prylruntime::Reservation reservation);
    QCoro::Task<QString> retryAdminSave();
    QCoro::Task<QString> applyAdminCodes(
        prylruntime::CheatCodeFormat format, std::string text, AdminAuthorize authorize);
    QCoro::Task<QString> applyAdminItem(int item, int quantity, AdminAuthorize authorize);
    QCoro::Task<> armAdminEncounter(int species, int level, bool shiny,
        std::optional<prylservices::ServiceEncounterGift> gift, AdminAuthorize authorize,
        std::stop_token cancellation = {});
    void cancelAdminEncounter();
    bool canAcceptEncounterGift() const;
    QCoro::Task<bool> receiveEncounterGift(
        prylservices::ServiceEncounterGift gift, AdminAuthorize authorize, std::stop_token cancellation = {});
    QCoro::Task<std::optional<prylfeatures::GameAdminSession>> adminCatalog();
    QString adminEncounterStatus() const;
    bool adminEncounterArmed() const;
    bool adminEncounterIsGift() const;
    using NuzlockeEncounterReceipt = quorhost::NuzlockeEncounterReceipt;
    const std::optional<NuzlockeEncounterReceipt>& nuzlockeEncounterReceipt() const;
    QCoro::Task<> armAdminBattle(prylruntime::BattleAdminKind kind, bool resuming, AdminAuthorize authorize,
        std::stop_token cancellation = {});
    void cancelAdminBattle(prylruntime::BattleAdminKind kind);
    void cancelPrivilegedAdminLeases();
    void cancelAllAdminLeases();
    QCoro::Task<> resumeAdminXPIfReady(AdminAuthorize authorize, std::stop_token cancellation = {});
    QString adminCatchStatus() const;
    bool adminXPEnabled() const;
    quint64 adminXPApplications() const;
    using CatchAuthorization = quorhost::CatchAuthorization;
    const CatchAuthorization& nuzlockeCatchAuthorization() const;
    void setRadicalRedAdmin(bool on);
    // The latest frame the game published (see PlayerPlayback).
    const std::optional<prylcore::FrameSnapshot>& frame() const;
    const std::shared_ptr<prylservices::QuorServices>& services() const { return m_core.services; }
    const std::optional<JoinedCharacter>& joinedProfile() const { return m_core.joined; }
    prylservices::PresenceStatus ferryPresenceStatus() const;
    const std::optional<prylservices::ServicePresenceContext>& ferryPresenceContext() const;
    std::uint64_t ferryPresenceRevision() const;
    // The keys on their way to the game (see PlayerInput).
    std::optional<prylcore::GBAKeys> submittedKeys() const;
    std::uint64_t keySubmissionCount() const;
    bool keySubmissionInFlight() const;
    // The gate of the player's input (see PlayerPlayback).
    bool acceptsInput() const;
    bool usesNativePokemonFollower() const;
    bool nuzlockeFailure() const { return m_stage.nuzlockeFailure; }
    // The nuzlocke run (see PlayerNuzlockeRun).
    bool nuzlockeSaveNeeded() const;
    bool nuzlockeRecoveryRunning() const;
    // The save on leaving the foreground (see PlayerSaves).
    bool backgroundSaveRunning() const;
    bool backgroundExecutionHeld() const;
    bool tradeMonitorRunning() const;
    // The model's own frame clock (see PlayerPlayback).
    const PlayerDisplayLink* displayLink() const;
    bool fallbackClockRunning() const;

    // The per-frame work (see PlayerPlayback).
    void tick();
    void setFrame(std::optional<prylcore::FrameSnapshot> frame);
    void sendKeys();
    void setTouchKeys(prylcore::GBAKeys keys);

    // Operations (coroutines on the main thread). Playback and the window's activity (see PlayerPlayback).
    QCoro::Task<> setPlaying(bool playing);
    QCoro::Task<> reconcilePlayback();
    // Opening a game, and the switch between it and the library (see PlayerOpening).
    QCoro::Task<bool> open(std::filesystem::path file);
    QCoro::Task<bool> open(prylcore::CartridgeImage image, QString title);
    QCoro::Task<> returnToGame();
    QCoro::Task<> returnToLibrary();
    QCoro::Task<> setSceneActive(bool active);
    QCoro::Task<> setMenuPresented(bool presented);
    QCoro::Task<> setImporterPresented(bool presented);
    QCoro::Task<> prepareToQuit();

    void closeSaveAdmission(bool advanceLifecycle);
    // The online save hub's controlled gameplay of this model's game (see PlayerControlledGameplay).
    prylsavecoordinator::ControlledGameplayPorts makeControlledGameplayPorts();
    static std::function<prylsavecoordinator::ControlledGameplayPorts()> controlledGameplayPortsPort(
        QPointer<PlayerModel> model);
    static std::function<QCoro::Task<>()> releaseControlledHostPort(QPointer<PlayerModel> model);
    void clearCartridgePresentation();
    void watchForUnresponsiveGame();

    void requestExtendedView(prylcore::ExtendedViewSides sides);
    const prylcore::ExtendedViewSides& extendedViewRequest() const;
    void setExtendedViewPinInsets(const prylcore::ExtendedViewPinInsets& insets);
    QCoro::Task<> readScreenNow();
    QString readingNotice() const;
    // The screen has shown the notice long enough.
    Q_INVOKABLE void dismissReadingNotice();

    // Renewal and parking (see PlayerRenewal).
    QCoro::Task<> pauseForProfileRenewal();
    QCoro::Task<> applyProfileRenewal(
        prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server);
    QCoro::Task<> parkForProfileSwitch();
    void releaseParkedGame();
    QCoro::Task<> retireAfterServerReset(std::string profileID, bool takenAway);

    // The ferries: the lobby's gate and routes, the ferry's account, the durable departure and the ticket
    // menu (see PlayerFerry).
    void setRegionFerryClerk(std::function<bool()> clerk);
    bool regionFerryOffered() const;
    void configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access);
    const std::shared_ptr<QuorFerryAccountAccess>& ferryAccount() const;
    QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> prepareFerryQA(
        prylferry::FerryRegion destination);
    QCoro::Task<prylservices::ferry::ServiceFerryPreparedSource> prepareFerrySource(bool keepSourceHeld);
    QCoro::Task<> discardHeldFerrySource();
    bool hasHeldFerrySource() const;
    bool ferrySourcePreparing() const;
    std::optional<prylfeatures::FerryDestinationRequest> ferryTicketRequest() const;
    bool ferryTicketPickingDestination() const;
    void chooseFerryTransport();
    QCoro::Task<> closeFerryTicket();
    QCoro::Task<bool> takeRegionFerry(std::string destination);
    QCoro::Task<> chooseFerryDestination(std::string wire);
    void refuseFerry(const std::string& text) const;
    void setFerryRoutes(std::function<void(std::string wire)> regionFerry,
        std::function<void(prylferry::FerryRegion)> durableFerry,
        std::function<void(std::string text)> refused);

    // The sound output's loss; the desktop's device changes arrive here (see PlayerAssembly).
    void audioOutputBecameUnavailable();

    // The library beside the running game (see PlayerLibrary).
    bool libraryBusy() const;
    QString libraryMessage() const;
    void setLibraryMessage(const QString& message);
    bool libraryMessageIsError() const;
    void setLibraryError(const QString& message);
    QString selectedGameID() const;
    GameListModel* gameList();
    QCoro::Task<> refreshLibrary();
    QCoro::Task<prylruntime::LibraryGame> importGame(std::filesystem::path file);
    QCoro::Task<> playLibraryGame(prylruntime::LibraryGame game);
    QCoro::Task<> playLibraryGame(prylruntime::LoadedGame loaded);
    QCoro::Task<> playGameFile(std::filesystem::path file);
    QCoro::Task<> renameGame(prylruntime::LibraryGame game, std::string title);
    QCoro::Task<> removeGame(prylruntime::LibraryGame game);
    Q_INVOKABLE void playGameAt(int row);
    Q_INVOKABLE void importFile(const QUrl& file);
    Q_INVOKABLE void renameGameAt(int row, const QString& title);
    Q_INVOKABLE void removeGameAt(int row);

    // Actions of the views.
    Q_INVOKABLE void showLibrary();
    Q_INVOKABLE void resumeGame();
    Q_INVOKABLE void presentMenu(bool presented);
    Q_INVOKABLE void presentImporter(bool presented);
    // A key of the keyboard map (a Qt::Key value) went down or up; answers whether the key is mapped.
    Q_INVOKABLE bool keyboardKey(int qtKey, bool pressed);
    Q_INVOKABLE void windowActivityChanged(bool active);
    // The chat bubbles to draw now: a list of {id, text, x, y}.
    Q_INVOKABLE QVariantList currentChatBubbles() const;
    Q_INVOKABLE void requestExtendedViewSides(int left, int right, int top, int bottom);
    Q_INVOKABLE void requestQuit();

    // The game stage's connection badge and the extended view's pin insets.
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionBadgeText READ connectionBadgeText NOTIFY connectionChanged)
    // The bubble layer exists only while some line of the chat is on the local channel.
    Q_PROPERTY(bool chatHasLocalLines READ chatHasLocalLines NOTIFY chatChanged)
    bool chatHasLocalLines() const;
    QString connectionState() const;
    // Empty while online: no badge.
    QString connectionBadgeText() const;
    // Set while the joined character's credential was refused, lapsed or disconnected and Reconnect Server is
    // what brings the player back into the world; the badge, the chat line and the game menu say it, and a
    // click on the badge reconnects.
    Q_PROPERTY(QString worldSessionNotice READ worldSessionNotice NOTIFY connectionChanged)
    QString worldSessionNotice() const;
    // The service refused or let lapse the joined character's credential, which ended its world session.
    bool worldSessionRefused() const;
    Q_INVOKABLE void setExtendedViewPinInsetValues(int left, int right, int top, int bottom);
    Q_SIGNAL void connectionChanged();
    // The game menu's leaving notice, trade peers and character-bound rows; the nuzlocke area record.
    using CrossRegionTradePeer = quorhost::CrossRegionTradePeer;
    // The leaving notice (see PlayerSaves).
    const std::optional<QString>& saveExitNotice() const;
    QString saveExitNoticeText() const;
    // Recomputed each time the menu opens.
    const std::vector<CrossRegionTradePeer>& crossRegionTradePeers() const;
    QVariantList crossRegionTradePeerList() const;
    bool joined() const { return m_core.joined.has_value(); }
    bool joinedNuzlocke() const { return m_core.joined && m_core.joined->profile.nuzlocke(); }
    // The standard regions other than the character's own, as {region, title}.
    QVariantList ferryDestinations() const;
    // Closes the menu and plays again.
    QCoro::Task<> resumeFromMenu();
    // Link battles (see PlayerMeetings).
    static const std::set<std::string, std::less<>>& battleGames();
    QCoro::Task<bool> prepareBattle();
    QCoro::Task<> finishBattle();
    QCoro::Task<QUrl> battleROMURL(std::string sha);
    // Closes the menu and opens the trade page for a peer that is still offered.
    QCoro::Task<> startCrossRegionTrade(CrossRegionTradePeer peer);
    Q_INVOKABLE void resumeFromMenuAction();
    Q_INVOKABLE void startCrossRegionTradeWith(const QString& peerID);
    // The nuzlocke run's area record (see PlayerNuzlockeRun).
    const std::optional<prylfeatures::NuzlockeServerSnapshot>& areaTrackerSnapshot() const;
    QString areaTrackerMessage() const;
    bool areaTrackerLoading() const;
    const std::shared_ptr<QuorNuzlockeOwner>& nuzlockeOwner() const;
    QCoro::Task<> refreshAreaTracker();
    // Follower artwork (see PlayerFollowerArt).
    QCoro::Task<> importFollowerArt(std::filesystem::path file);
    const std::shared_ptr<const FollowerSpriteBook>& followerArt() const;

    // Meeting other players (see PlayerMeetings).
    const std::optional<PrylInteractionTarget>& prylInteraction() const;
    PrylInteractionPage prylInteractionPage() const;
    bool prylInteractionReady() const;
    const std::optional<QString>& prylInteractionNotice() const;
    bool prylInteractionOpen() const;
    QString prylInteractionName() const;
    // The trade screen's and the exchange's models of the hub's trade side, drawn over the game on the
    // meeting menu's trade and exchange pages; none without it.
    QuorTradeModel* meetingTradeModel() { return m_core.companions.meeting->tradeModel(); }
    prylservices::social::QuorSocialExchangeModel* meetingExchangeModel()
    {
        return m_core.companions.meeting->exchangeModel();
    }
    QStringList prylInteractionInfo() const;
    bool prylInteractionAllowsTrade() const;
    Q_INVOKABLE void choosePrylOption(const QString& id);
    QCoro::Task<> closePrylInteraction();

    // The trade's move question and result (see PlayerMeetings).
    const std::optional<QuorEvolutionMovePrompt>& evolutionMovePrompt() const;
    const std::optional<QString>& evolutionResultMessage() const;
    void setEvolutionResultMessage(std::optional<QString> message);
    QCoro::Task<std::optional<int>> requestEvolutionMove(QuorEvolutionMovePrompt prompt);
    void chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot);
    void cancelEvolutionMove();

    // Talking to the own follower (see PlayerFollowerTalk).
    const std::optional<prylfeatures::FollowerTalkMessage>& followerTalkMessage() const;
    bool followerTalking() const;
    QString followerTalkName() const;
    QStringList followerTalkLines() const;
    QCoro::Task<> closeFollowerTalk();

    // Meeting actions, trades and exchanges other players send, and the trade monitor's round (see
    // PlayerMeetings).
    // Speaks the highlighted option's label while the menu may speak.
    Q_INVOKABLE void announcePrylOption(const QString& label);
    // The player chose an option of the menu over the game, whichever it shows: they read what it showed.
    void notePrylMenuChoice();
    void setBattleChallengeHandler(std::function<void(std::string peerID)> handler);
    void setAccountCharacterSource(std::function<QCoro::Task<std::vector<std::string>>()> source);
    QCoro::Task<> presentIncomingSocial(std::string peerID, std::string name);
    QCoro::Task<> presentIncomingTrade(std::string peerID, std::string name);
    QString leftTradeRequestLine() const;
    // Opens the meeting menu again on the trade request the player left.
    Q_INVOKABLE void answerLeftTradeRequest();
    QString tradeWordLine() const;
    Q_INVOKABLE void dismissTradeWord();
    bool tradeWordInSight() const;
    void setTradeWordInSight(bool inSight);
    ScreenFrames* screenFrames();
    QCoro::Task<> finishTradePresentation(bool exchanged);
    bool tradeMonitorEligible() const;
    QCoro::Task<> pollTradingIfEligible();
    // The online save hub's continue of an admitted game and save after its geography repair (see
    // PlayerControlledGameplay).
    QCoro::Task<bool> continueAdmittedGame(prylsavecoordinator::ReconciledSaveSession session);
    QCoro::Task<> saveLiquidCrystalRelocation(prylsavecoordinator::ReconciledSaveSession session,
        std::shared_ptr<prylruntime::GameSaveObservation> observation);
    bool geographySaveInProgress() const;
    // Closes an ended replacement-region run once its final save is in (see PlayerNuzlockeRun).
    QCoro::Task<> finishReplacementNuzlockeRun(std::shared_ptr<QuorNuzlockeOwner> owner);
    // The online save hub's start of a new character (see PlayerControlledGameplay).
    QCoro::Task<> initializeFreshProfile(prylsavecoordinator::SaveReconciliationSelection selection);
    QCoro::Task<> initializeManagedProfile(prylsavecoordinator::SaveReconciliationSelection selection);
    static const std::set<std::string, std::less<>>& managedIntroGames();
    // Binds a nuzlocke character's run to the loaded game before a start (see PlayerNuzlockeRun).
    QCoro::Task<> bindNuzlockeRunBeforeStart(std::shared_ptr<prylruntime::EmulatorSession> session);
    // The hub's gate of trade preparations and their presentation (see PlayerMeetings).
    bool canPrepareTrade(const prylsavecoordinator::ReconciledSaveSession& session, const std::string& peer,
        bool incoming, bool presented) const;
    QCoro::Task<> presentTradePreparation(prylsavecoordinator::TradePreparationClaim claim);

signals:
    void hasFrameChanged();
    void titleChanged();
    void messageChanged();
    void loadedChanged();
    void busyChanged();
    void pausedChanged();
    void showingLibraryChanged();
    void enteringAdventureChanged();
    void menuPresentedChanged();
    // The window's activity (visible, not minimised, session unlocked), not the keyboard focus.
    void sceneActiveChanged(bool active);
    void libraryBusyChanged();
    void libraryMessageChanged();
    void selectedGameIDChanged();
    void saveStatusChanged();
    void readAloudEnabledChanged();
    void followPokemonEnabledChanged();
    void extendedViewEnabledChanged();
    void shellToneChanged();
    void readyToQuitChanged();
    void gameUnresponsiveChanged();
    void chatChanged();
    void savingChanged();
    void autosavingChanged();
    void adminRecoveryChanged();
    void adminControlsChanged();
    void saveExitNoticeChanged();
    void crossRegionTradePeersChanged();
    void joinedProfileChanged();
    void areaTrackerChanged();
    void followerArtChanged();
    void readingNoticeChanged();
    void prylInteractionChanged();
    void followerTalkChanged();
    void ferryTicketChanged();
    void battlePresentedChanged();
    void regionTravelNoticeChanged();
    // Newly pressed gamepad keys (GBAKeys bits) while a menu over the game takes them.
    void handheldKeysPressed(int keys);

private:
    PlayerEnvironment m_environment;
    std::shared_ptr<prylruntime::LocalSaveStore> m_saveStore;
    std::shared_ptr<prylruntime::BatterySaveStore> m_batterySaveStore;
    GameFrameSource m_displayFrames;
    // Shared with the emulator session's presentation processor, which draws every published frame with it.
    std::shared_ptr<WorldOverlayState> m_worldOverlayState = std::make_shared<WorldOverlayState>();
    PlayerCore m_core;
    PlayerStage m_stage;
    std::unique_ptr<PlayerChat> m_chat;
    std::unique_ptr<PlayerPlayback> m_playback;
    std::unique_ptr<PlayerOpening> m_opening;
    std::unique_ptr<PlayerAssembly> m_assembly;
    std::unique_ptr<PlayerCharacterSettings> m_characterSettings;
    std::unique_ptr<PlayerRenewal> m_renewal;
    std::unique_ptr<PlayerControlledGameplay> m_controlledGameplay;
    std::unique_ptr<PlayerInput> m_input;
    std::unique_ptr<PlayerPresentation> m_presentation;
    std::unique_ptr<PlayerFollowerArt> m_followerArt;
    std::unique_ptr<PlayerFollowerTalk> m_followerTalk;
    std::unique_ptr<PlayerLibrary> m_library;
    std::unique_ptr<PlayerFerry> m_ferry;
    std::unique_ptr<PlayerNuzlockeRun> m_nuzlocke;
    std::unique_ptr<PlayerAdminTools> m_admin;
    std::unique_ptr<PlayerMeetings> m_meetings;
    std::unique_ptr<PlayerGameMenu> m_menu;
    std::unique_ptr<PlayerSaves> m_saves;
};

} // namespace quorhost
