#pragma once

#include "QuorHost/lobby/LobbyControllers.hpp"
#include "QuorHost/lobby/LobbyFerry.hpp"
#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/lobby/LobbyGameLibrary.hpp"
#include "QuorHost/lobby/NuzlockeRecoveryContext.hpp"
#include "QuorHost/lobby/QuorRegionFerryModel.hpp"
#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"

#include "Platform/NetworkPathMonitor.hpp"
#include "PrylFerry/FerryJournal.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylRuntime/library/RegionPatch.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"
#include "PrylServices/ServiceCredentialStorage.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServicePolicyReview.hpp"
#include "PrylServices/ServiceProfileClient.hpp"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::ferry {
class ServiceFerryDeparture;
class ServiceRegionFerryClient;
} // namespace prylservices::ferry

namespace quorhost {

class QuorFerryArrival;

// What the lobby is built over: its folders, keychain, network, library, SoulSilver store and the way a
// joined character's game is made.
struct LobbyEnvironment {
    std::filesystem::path applicationSupport;
    // Names the keychain service of every credential item: the identifier followed by ".services".
    std::string bundleIdentifier;
    // The server used when neither a stored sign-in nor the legacy credential names one.
    std::string defaultServerOrigin = "https://quor.tellurim.app";
    // That server with its own trust (a configured service); absent: the origin above, trusted as the system
    // trusts it.
    std::optional<prylservices::ServiceProfile> defaultServer;
    // One keychain item of the given service and account.
    std::function<std::shared_ptr<prylservices::ServiceCredentialStorage>(
        std::string service, std::string account)>
        credentialStorage;
    std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()> http;
    std::function<std::shared_ptr<prylnetwork::SpeechScheduler>()> clock;
    std::function<std::unique_ptr<platform::NetworkPathMonitor>()> pathMonitor;
    std::shared_ptr<LobbyGameLibrary> library;
    std::shared_ptr<QuorRequiredGameFiles> requiredFiles;
    LobbyGameFactory makeGame;
    // The journeys of travelling characters in place of the lobby's own durable ones; none: joins settle
    // journeys themselves.
    std::shared_ptr<LobbyFerry> ferry;
    // The recovery of ended nuzlocke runs; none: no run can be recovered here.
    NuzlockeRecoveryRunner nuzlockeRecovery;
    // The running game's link-battle and operator controllers; empty ones build none.
    LobbyControllerFactories controllers;
    std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;

    // `defaultServer`, else the default origin's profile. Throws ServiceAccountError::invalidProfile.
    prylservices::ServiceProfile defaultServerProfile() const;
};

// The app's root model: the server and its sign-in, the account's capabilities, security and characters,
// the library's games, connectivity, and the running game of the joined character. Every action that talks
// to the service runs one at a time (`busy`) and shows its failure as one fixed sentence in `message`.
// Main thread only.
class QuorProfileLobbyModel : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")
    QML_ELEMENT
    QML_UNCREATABLE("The app creates the lobby model.")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString message READ messageText WRITE setMessageText NOTIFY messageChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY loginChanged)
    Q_PROPERTY(QString loginName READ loginName NOTIFY loginChanged)
    Q_PROPERTY(QVariantList profiles READ profileList NOTIFY profilesChanged)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedChanged)
    Q_PROPERTY(bool soulSilverAvailable READ soulSilverAvailable NOTIFY gamesChanged)
    Q_PROPERTY(bool legacyAvailable READ legacyAvailable NOTIFY legacyAvailableChanged)
    Q_PROPERTY(bool showingPlayer READ showingPlayer NOTIFY showingPlayerChanged)
    Q_PROPERTY(quorhost::PlayerModel* player READ playerModel NOTIFY playerChanged)
    Q_PROPERTY(bool accountRequirementsPending READ accountRequirementsPending NOTIFY accountChanged)
    Q_PROPERTY(bool policyAcceptancePending READ policyAcceptancePending NOTIFY accountChanged)
    Q_PROPERTY(QString securityMessage READ securityMessageText NOTIFY accountChanged)

public:
    using Profile = prylservices::ServiceGameProfile;
    using Region = prylservices::ServiceGameRegion;

    static constexpr const char* legacyKeychainAccount = "service-profile-v1";

    explicit QuorProfileLobbyModel(LobbyEnvironment environment, QObject* parent = nullptr);
    ~QuorProfileLobbyModel() override;

    // Start-up and connectivity.
    QCoro::Task<> start(bool active);
    void setActive(bool active);
    bool sceneActive() const { return m_sceneActive; }
    QCoro::Task<> refreshAccountAvailability();

    // Sign-in and characters.
    QCoro::Task<> authenticate(
        std::string login, std::string password, bool create, bool useLegacyProof, std::string email);
    QCoro::Task<> select(Profile profile);
    QCoro::Task<> openMovedCharacter();
    bool canDeleteCharacter(const Profile& profile) const;
    QCoro::Task<> deleteCharacter(Profile profile);
    // A listed character this app cannot play, deleted by its id.
    bool canDeleteRefusedCharacter(const prylservices::ServiceRefusedProfile& refused) const;
    QCoro::Task<> deleteRefusedCharacter(std::string id);
    QCoro::Task<> create(std::string username, Region region, bool nuzlocke);
    QCoro::Task<> claimLegacy(Region region);
    std::optional<std::string> nuzlockeJoinIssue(const Profile& profile) const;

    // Playing.
    QCoro::Task<> joinSelected();
    QCoro::Task<> returnToProfiles();
    QCoro::Task<> reconnectProfile();
    QCoro::Task<> logout();

    // Game files. Whether the file was imported: the message says why not, or what an imported file still
    // lacks (a derived game that could not be made, no region whose cartridge it is).
    QCoro::Task<bool> importROM(std::filesystem::path file);
    QCoro::Task<> prepareRegionGames();
    std::vector<prylruntime::RegionPatch> missingPreparedGames() const;
    bool hasRegionFile(Region region) const;
    std::optional<std::string> gameFileRequirement(Region region) const;
    // The region whose cartridge the game is: the first of all regions, those this build hides included.
    static std::optional<Region> gameRegion(const std::string& romSHA1);
    // Said of an imported game that is no region's cartridge.
    static constexpr const char* unsupportedGameText = "This version is not supported for a Quor region.";

    // Account security.
    QCoro::Task<> refreshAccountSecurity();
    QCoro::Task<> requestRecoveryEmail(std::string password, std::string email);
    QCoro::Task<> requestPasswordReset(std::string login, std::string email);
    QCoro::Task<> acceptPolicies(bool termsAccepted, bool privacyAccepted,
        std::optional<prylservices::ServiceBetaEligibility> eligibility,
        prylservices::ServicePolicyReview review);

    // The companions of the game screen: kept while they fit the game and sign-in, rebuilt otherwise.
    std::shared_ptr<QuorBattleController> battles(const std::shared_ptr<LobbyGame>& player);
    std::shared_ptr<LobbyAdminConsole> administration(const std::shared_ptr<LobbyGame>& player);

    // Ferry review and pending travel.
    struct PendingFerryReview {
        QUuid id;
        std::string profile;
        std::shared_ptr<LobbyGame> player;
        std::shared_ptr<LobbyFerryDeparture> departure;
        std::vector<std::uint8_t> destinationROM;
    };
    // The durable ferry from the running game towards a retail region other than the character's: the game
    // is saved and held as the source, and the service's quote for that very destination is shown for
    // review; any other quote is dropped unsent. Refused with FerryError.scopeChanged's text while a review
    // is shown, without ferry travel, a running game or a character, or for another destination.
    QCoro::Task<> runFerryQA(Region destination);
    // Always fails: no journey of the flow is resumed from the lobby.
    QCoro::Task<> resumeFerryQA();
    // The ferry flow's last step before the confirmation sheet: both records, with one id.
    void presentFerryReview(PendingFerryReview pending, ServiceFerryQuoteReview quote);
    QCoro::Task<> cancelFerryReview(QUuid id);
    // Begins the reviewed trip, unless the review, the running game, the character, the server's ferry,
    // the scene or the network changed since it was shown (FerryError::scopeChanged); then arrives in
    // the destination game, reloads the characters and joins again. A failure after the review was taken
    // drops the departure unless its journey is in the journal, which the next join then finishes.
    QCoro::Task<> confirmFerryReview(QUuid id);
    // Asks the ferry service where the selected character's journey stands and reloads the characters; a
    // journey still under way is then finished by joining the character where this server offers ferry
    // travel, and can only wait elsewhere.
    QCoro::Task<> checkPendingTravel();
    bool supportsFerry(
        const std::optional<std::string>& origin, const std::optional<std::string>& pathPrefix) const;
    bool ferryTravelAvailable() const;
    const std::optional<QuorFerryReview>& ferryReview() const { return m_ferryReview; }
    const std::optional<PendingFerryReview>& pendingFerryReview() const { return m_pendingFerryReview; }
    // The character's ferry journal: a folder of "FerryDepartures" (owner-only) in the support folder,
    // named by the SHA-256 of the scope's canonical JSON. Throws the scope's FerryError or the folder's
    // failure.
    // The ferry's access for a server, sign-in and character: current only while the lobby exists, is
    // online and still has that sign-in, server and selected character.
    std::shared_ptr<QuorFerryAccountAccess> ferryAccess(const prylservices::ServiceProfile& server,
        const prylservices::ServiceLoginSession& login, const Profile& profile);
    // The selected character's arrival in its destination game, over its journal once a journey the service
    // knows of is adopted. Throws FerryError.scopeChanged unless a character is selected and the lobby is
    // signed in, in the foreground and online with no loaded game other than a held ferry source (a
    // nuzlocke character also needs its rules and a run that goes on), FerryError.conflict when the
    // journal holds no journey, and the access's and journal's failures.
    QCoro::Task<std::shared_ptr<QuorFerryArrival>> ferryArrivalCoordinator();
    // A departure over the selected character's journal that settles an interrupted journey without a
    // source game, inspected. Throws ServiceFerrySourceError.unavailable unless a character is selected
    // and the lobby is signed in, in the foreground and online with no loaded game.
    QCoro::Task<std::shared_ptr<prylservices::ferry::ServiceFerryDeparture>> ferryRecoveryCoordinator();
    // Whether the region ferry may be offered for the running game's joined character.
    bool regionFerryAvailable() const;
    // The gate a joined game asks before a harbour offers the region ferry: false once the lobby is gone,
    // else regionFerryAvailable while the scene is active and online.
    std::function<bool()> regionFerryGate();
    // The region ferry from the harbour to the destination (a wire name) the player picked: the game is saved
    // and put away and the service's quote shown for review, or a notice says why not. Does nothing while the
    // ferry sheet shows, or without a joined game. Never throws.
    QCoro::Task<> startRegionFerry(std::string destination);
    // The region ferry's boarding from its review: a destination that cannot travel, or a character away
    // from the port, changes nothing; otherwise the sailing progress shows until the character has arrived
    // and its game joins again, or a notice says why it did not sail. Never throws.
    QCoro::Task<> boardRegionFerry(
        QuorRegionFerryReview review, prylservices::ferry::RegionFerryDestination destination);
    // Leaves the region ferry: its sheet closes and `profile`'s game is joined again.
    QCoro::Task<> leaveRegionFerry(Profile profile);
    // The ferry sheet's "Back to the game": a game still on screen plays on as it was, with nothing joined,
    // paused or sent; a game the ferry put away is joined again (leaveRegionFerry with the selected
    // character); with none selected the sheet just closes.
    QCoro::Task<> backToTheGame();
    static std::shared_ptr<prylferry::FerryJournal> ferryJournal(
        const std::filesystem::path& applicationSupport, std::string origin, std::string pathPrefix,
        std::string account, std::string profile);

    // Nuzlocke runs.
    bool nuzlockeCreationAvailable(const std::string& regionWireName) const;
    // Why the creation sheet offers no nuzlocke run for the region: not offered on this server yet, or not
    // for that region, with where it is.
    std::string nuzlockeUnavailableText(const std::string& regionWireName) const;
    bool canRecoverNuzlocke(const Profile& profile) const;
    QCoro::Task<> recoverEndedNuzlocke(Profile profile);
    // The lobby's recovery handler: the character's folder, then the recovery runner.
    QCoro::Task<> finishNuzlockeRecovery(QuorNuzlockeRecoveryContext context);
    std::function<QCoro::Task<>(QuorNuzlockeRecoveryContext)> nuzlockeRecoveryHandler;

    // Community, rankings, friends and private messages.
    QCoro::Task<> loadNuzlockeLeaderboard(bool duringGameplay);
    QCoro::Task<> loadBattleRankings(std::optional<Region> region, bool duringGameplay);
    QCoro::Task<> refreshCommunity(bool duringGameplay);
    QCoro::Task<> refreshSavedStats(bool duringGameplay);
    void selectDirectFriend(std::optional<std::string> friendID);
    QCoro::Task<> refreshFriends(std::string profile);
    QCoro::Task<bool> updateFriend(prylservices::ServiceProfileAction action, std::string profile);
    QCoro::Task<> refreshDirectMessages(std::string profile, std::string friendID);
    QCoro::Task<bool> sendDirectMessage(
        std::string profile, std::string friendID, std::string text, std::string nonce);

    // The lobby text of any failure.
    static std::string describe(std::exception_ptr error);

    // State.
    bool busy() const { return m_busy; }
    bool ready() const { return m_ready; }
    bool online() const { return m_online; }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    const std::optional<prylservices::ServiceLoginSession>& login() const { return m_login; }
    const std::optional<prylservices::ServiceProfile>& server() const { return m_server; }
    const std::vector<Profile>& profiles() const { return m_profiles; }
    // The listed characters this app cannot play, shown apart from the others.
    const std::vector<prylservices::ServiceRefusedProfile>& refusedProfiles() const
    {
        return m_refusedProfiles;
    }
    const std::optional<Profile>& selected() const { return m_selected; }
    void setSelected(std::optional<Profile> profile);
    const std::vector<prylruntime::LibraryGame>& games() const { return m_games; }
    bool soulSilverAvailable() const { return m_soulSilverAvailable; }
    bool legacyAvailable() const { return m_legacyAvailable; }
    bool showingPlayer() const { return m_showingPlayer; }
    const std::shared_ptr<LobbyGame>& player() const { return m_player; }
    const std::optional<prylservices::ServiceAccountCapabilities>& accountCapabilities() const
    {
        return m_accountCapabilities;
    }
    const std::optional<prylservices::ServiceAccountSecurity>& accountSecurity() const
    {
        return m_accountSecurity;
    }
    const std::string& securityMessage() const { return m_securityMessage; }
    // Set while the keychain keeps the stored sign-in only until the app quits.
    std::optional<std::string> keychainNotice() const;
    // The recovery sheet opens on an empty account-security status line.
    void clearSecurityMessage();
    const std::optional<prylservices::ServiceProfileMove>& movedCharacter() const { return m_movedCharacter; }
    std::uint64_t requestRevision() const { return m_requestRevision; }
    std::uint64_t socialRevision() const { return m_socialRevision; }
    const std::optional<prylservices::ServiceNuzlockeLeaderboard>& nuzlockeLeaderboard() const
    {
        return m_nuzlockeLeaderboard;
    }
    const std::string& nuzlockeLeaderboardMessage() const { return m_nuzlockeLeaderboardMessage; }
    bool nuzlockeLeaderboardLoading() const { return m_nuzlockeLeaderboardLoading; }
    const std::optional<prylservices::ServiceBattleRankings>& battleRankings() const
    {
        return m_battleRankings;
    }
    const std::string& battleRankingsMessage() const { return m_battleRankingsMessage; }
    bool battleRankingsLoading() const { return m_battleRankingsLoading; }
    const std::optional<Profile>& battleRankingsProfile() const { return m_battleRankingsProfile; }
    const std::optional<prylservices::ServiceCommunitySnapshot>& community() const { return m_community; }
    const std::string& communityMessage() const { return m_communityMessage; }
    bool communityLoading() const { return m_communityLoading; }
    const std::optional<std::chrono::system_clock::time_point>& savedStatsUpdatedAt() const
    {
        return m_savedStatsUpdatedAt;
    }
    const std::string& savedStatsMessage() const { return m_savedStatsMessage; }
    bool savedStatsLoading() const { return m_savedStatsLoading; }
    const std::optional<prylservices::ServiceFriendsSnapshot>& friends() const { return m_friends; }
    const std::optional<prylservices::ServiceDirectMessages>& directThread() const { return m_directThread; }
    const std::string& socialMessage() const { return m_socialMessage; }
    bool socialBusy() const { return m_socialBusy; }
    const std::optional<std::string>& selectedDirectFriend() const { return m_selectedDirectFriend; }
    const std::shared_ptr<prylservices::ServiceProfileClient>& client() const { return m_client; }
    std::optional<std::string> retainedOwnerLogin() const;
    const std::string& serviceNamespace() const { return m_serviceNamespace; }

    bool accountRequirementsPending() const;
    bool currentPoliciesAccepted() const;
    bool policyAcceptancePending() const;
    std::optional<prylservices::ServicePolicyReview> policyReview() const;

    // Whether this build may create and play nuzlocke characters.
    bool nuzlockeRuntimeReady() const;
    bool nuzlockeCreationAvailable() const;
    // Whether a character folder on this device holds unfinished nuzlocke work of the character.
    bool hasLocalNuzlockeRecovery(const std::string& profileID) const;

    static bool replacementRegionsLaunched();
    static bool testGamesVisible();
    static std::vector<Region> visibleRegions();
    static std::vector<Region> boardRegions();
    static std::vector<Region> creatableRegions();

    // QML-facing reads and actions.
    QString messageText() const { return QString::fromStdString(m_message); }
    void setMessageText(const QString& text) { setMessage(text.toStdString()); }
    bool signedIn() const { return m_login.has_value(); }
    QString loginName() const;
    QVariantList profileList() const;
    QString selectedID() const;
    PlayerModel* playerModel() const;
    QString securityMessageText() const { return QString::fromStdString(m_securityMessage); }
    Q_INVOKABLE void signIn(const QString& login, const QString& password, bool create, bool useLegacyProof,
        const QString& email);
    Q_INVOKABLE void selectProfile(const QString& id);

signals:
    void busyChanged();
    void readyChanged();
    void onlineChanged();
    void messageChanged();
    void loginChanged();
    void profilesChanged();
    void selectedChanged();
    void gamesChanged();
    void legacyAvailableChanged();
    void showingPlayerChanged();
    void playerChanged();
    void accountChanged();
    void communityChanged();
    void sceneActiveChanged();
    void ferryReviewChanged();

private:
    using Action = prylservices::ServiceProfileAction;
    using Reply = prylservices::ServiceProfileReply;
    using Body = std::function<QCoro::Task<>()>;

    // The one frame of a lobby action: nothing while busy; otherwise busy, an empty message, the body, its
    // failure described, and busy cleared.
    QCoro::Task<> perform(Body body);
    // The service answered: a message that said it could not be reached has lost its cause.
    void serviceAnswered();
    // One request through the shared client, with the lobby's reactions to a reset or moved character and
    // to a rejected sign-in.
    QCoro::Task<Reply> request(Action action);
    QCoro::Task<prylservices::ServiceProfileResult> send(Action action);
    QCoro::Task<prylservices::ServiceProfileResult> sendThrough(
        std::shared_ptr<prylservices::ServiceProfileClient> client, Action action);
    // A read-only community request through a client of its own, never signing out on a refusal.
    QCoro::Task<Reply> communityRequest(Action action, bool duringGameplay);
    // A community feed's value; none when the request failed or answered something else (the feed shows
    // its own text for both). Defined beside the feeds, its only callers.
    template <typename Value>
    QCoro::Task<std::optional<Value>> communityFeed(Action action, bool duringGameplay);
    bool feedStillCurrent(const std::string& account, bool duringGameplay) const;
    bool feedMayLoad(bool loading, bool duringGameplay) const;
    void keepFriends(prylservices::ServiceFriendsSnapshot snapshot);
    void clearCommunityState();
    QCoro::Task<> forgetCharacter(const Action& action, prylnetwork::ServiceProfileError failure,
        std::optional<std::string> account, std::uint64_t revision);
    QCoro::Task<> signOutAfterRejection();
    // The running game's world session ended as the service refused its character's credential: where the
    // service no longer holds the character, deleted on another device, the game is left at once as
    // Reconnect Server leaves it then; a credential that lapsed waits for the player's Reconnect Server.
    QCoro::Task<> checkRefusedCharacter();
    // After the game of `left` was parked and the characters listed afresh without it: where the service no
    // longer holds it, deleted on another device, its save is kept as a file and the player told so.
    QCoro::Task<> tellIfDeleted(QuorProfileBinding left);
    // The save the game of a deleted character held, kept as a file; none when it held none or the file
    // could not be written, which the log says.
    std::optional<std::filesystem::path> keepSaveOfDeletedCharacter(const QuorProfileBinding& game);
    void logDeletedCharacter(const std::string& username, const std::string& id, const std::string& code,
        const std::optional<std::filesystem::path>& keptSave);
    bool accountUnchanged(std::uint64_t revision, const std::optional<std::string>& account) const;

    QCoro::Task<> loadProfiles();
    // The running game's way to the account's characters as the service lists them now, which the lobby's
    // list takes too; it throws once the lobby is gone, signed out or another account signed in.
    LobbyGame::AccountCharacterSource accountCharacterSource();
    QCoro::Task<std::vector<std::string>> listAccountCharacters(std::string account);
    // The region ferry's steps: the scene is active and online; a client for the current server and sign-in
    // (RegionFerryError.network without them); the characters reloaded with `selecting` chosen, none when
    // it is gone; the running game put away (its refusal thrown) and the lobby shown.
    bool regionFerryOnline() const;
    std::unique_ptr<prylservices::ferry::ServiceRegionFerryClient> regionFerryClient() const;
    QCoro::Task<> regionFerryReload(std::string selecting);
    QCoro::Task<> regionFerryPark();
    // A joined game's ferry ticket picks, handed to the region ferry or the durable ferry, and its refusals,
    // shown on the ferry's sheet; nothing once the lobby is gone.
    void giveFerryRoutes(LobbyGame& player);
    // The ferry's notice over the game, unless a sheet already shows the step under way.
    void showFerryRefusal(std::string text);
    // The durable ferry towards the destination picked at the harbour: its review, or the ferry's notice
    // over the game saying why not.
    QCoro::Task<> pickDurableFerry(Region destination);
    // Why the running game's character cannot take the durable ferry at all, before anything is prepared.
    std::optional<std::string> durableFerryRefusal() const;
    QCoro::Task<> loadSecurityIfAvailable();
    QCoro::Task<prylruntime::LoadedGame> requireGameFiles(Region region);
    QCoro::Task<bool> soulSilverReady();
    QCoro::Task<> reloadGames();
    std::string legacyTokenForSelectedServer() const;
    void pathChanged(platform::NetworkPathStatus status);
    QCoro::Task<> startAccountRefresh();
    QCoro::Task<> joinBody();
    QCoro::Task<std::optional<FerryRecoveryResponse>> settleJourney(LobbyFerryJourney& journey);
    // The join's ferry steps for the character `id`; a failure is logged, and one that leaves the journey
    // kept says so in place of the general words.
    QCoro::Task<std::optional<FerryRecoveryResponse>> finishSavedJourney(
        LobbyFerryJourney& journey, std::string id);
    // Whether the lobby shows the selected character as travelling.
    bool selectedTravelling() const;
    // Whether the transfer's journey has ended (arrived or cancelled), asked through a ferry client of its
    // own that journals nothing. Throws the client's and the request's failures.
    QCoro::Task<bool> transferTerminal(prylservices::ServiceProfile server,
        prylservices::ServiceLoginSession login, std::string profile, std::string transfer);
    // Opens the character's ferry journal and makes its ferry access; the journey over them: the
    // environment's ferry when it has one, else the lobby's own.
    std::unique_ptr<LobbyFerryJourney> characterJourney(const prylservices::ServiceProfile& server,
        const prylservices::ServiceLoginSession& login, const Profile& profile);
    // After a confirmed trip has begun: the selected character's arrival in its destination game.
    QCoro::Task<> arriveAfterDeparture();
    // After a confirmed trip failed: drops a departure that never left, or, when the journey may have
    // reached the service, lets the held game go and reloads the characters; whether the journey was kept.
    QCoro::Task<bool> settleFailedDeparture(const PendingFerryReview& pending);
    friend class LobbyDurableFerryJourney;
    // Fills an empty journal with the journey the service holds for a travelling character, once both of
    // the service's answers match the character; FerryError.scopeChanged when the lobby moved on or they
    // do not.
    QCoro::Task<> adoptPendingFerryIfNeeded(Profile profile, std::shared_ptr<prylferry::FerryJournal> journal,
        std::shared_ptr<QuorFerryAccountAccess> access);
    // Whether the journal holds a journey under way, read off the main thread.
    static QCoro::Task<bool> unresolvedJourney(std::shared_ptr<prylferry::FerryJournal> journal);
    // No game runs, it is not loaded, or a ferry departure holds it as its source.
    bool runningGameAllowsFerry() const;
    // Signed in, on a server, in the foreground and online.
    bool ferryScopeHolds() const;
    QCoro::Task<> signOutBody();

    void setLogin(std::optional<prylservices::ServiceLoginSession> login);
    void setAccountCapabilities(std::optional<prylservices::ServiceAccountCapabilities> capabilities);
    void setAccountSecurity(std::optional<prylservices::ServiceAccountSecurity> security);
    void setSecurityMessage(std::string text);
    void setProfiles(
        std::vector<Profile> profiles, std::vector<prylservices::ServiceRefusedProfile> refused = {});
    // Takes the character `id` out of both lists.
    void removeListed(const std::string& id);
    bool deletionOpen() const;
    QCoro::Task<> deleteListed(std::string id, std::string username);
    void setBusy(bool value);
    void setReady(bool value);
    void setOnline(bool value);
    void setShowingPlayer(bool value);
    void setPlayer(std::shared_ptr<LobbyGame> player);
    void setGames(std::vector<prylruntime::LibraryGame> games);
    void setSoulSilverAvailable(bool value);
    std::optional<Profile> profileWithID(const std::string& id) const;
    // The journey of a pending durable review to `destination`, as the log names it.
    QString pendingJourney(const PendingFerryReview& pending, const std::string& destination) const;

    LobbyEnvironment m_environment;
    std::string m_serviceNamespace;
    std::shared_ptr<prylservices::ServiceCredentialStorage> m_loginStorage;
    std::shared_ptr<prylservices::ServiceAccount> m_legacy;
    std::unique_ptr<platform::NetworkPathMonitor> m_monitor;

    std::optional<prylservices::ServiceLoginSession> m_login;
    std::optional<prylservices::ServiceAccountCapabilities> m_accountCapabilities;
    std::optional<prylservices::ServiceAccountSecurity> m_accountSecurity;
    std::string m_securityMessage;
    std::vector<Profile> m_profiles;
    std::vector<prylservices::ServiceRefusedProfile> m_refusedProfiles;
    std::optional<Profile> m_selected;
    std::vector<prylruntime::LibraryGame> m_games;
    bool m_soulSilverAvailable = false;
    bool m_busy = false;
    bool m_ready = false;
    bool m_online = false;
    std::string m_message;
    // The message says the service could not be reached: the next answer of the service clears it.
    bool m_messageAwaitsService = false;
    std::optional<prylservices::ServiceProfileMove> m_movedCharacter;
    std::shared_ptr<LobbyGame> m_player;
    bool m_showingPlayer = false;
    bool m_legacyAvailable = false;
    std::shared_ptr<prylservices::ServiceProfileClient> m_client;
    std::optional<prylservices::ServiceProfile> m_server;
    bool m_sceneActive = false;
    bool m_started = false;
    std::uint64_t m_requestRevision = 0;
    std::uint64_t m_socialRevision = 0;
    std::uint64_t m_socialFriendsRevision = 0;
    std::optional<prylservices::ServiceNuzlockeLeaderboard> m_nuzlockeLeaderboard;
    std::string m_nuzlockeLeaderboardMessage;
    bool m_nuzlockeLeaderboardLoading = false;
    std::optional<prylservices::ServiceBattleRankings> m_battleRankings;
    std::string m_battleRankingsMessage;
    bool m_battleRankingsLoading = false;
    std::optional<Profile> m_battleRankingsProfile;
    std::optional<prylservices::ServiceCommunitySnapshot> m_community;
    bool m_communityLoading = false;
    std::string m_communityMessage;
    std::optional<std::chrono::system_clock::time_point> m_savedStatsUpdatedAt;
    std::string m_savedStatsMessage;
    bool m_savedStatsLoading = false;
    std::optional<prylservices::ServiceFriendsSnapshot> m_friends;
    std::optional<prylservices::ServiceDirectMessages> m_directThread;
    std::string m_socialMessage;
    bool m_socialBusy = false;
    bool m_socialRefreshBusy = false;
    std::optional<std::string> m_selectedDirectFriend;
    std::optional<QuorFerryReview> m_ferryReview;
    std::optional<PendingFerryReview> m_pendingFerryReview;
    std::shared_ptr<QuorBattleController> m_battleController;
    std::weak_ptr<LobbyGame> m_battlePlayer;
    std::shared_ptr<LobbyAdminConsole> m_adminController;
    // Ends with the model so that late completions and path reports find nothing to touch.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorhost
