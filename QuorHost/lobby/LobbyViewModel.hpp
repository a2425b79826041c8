#pragma once

#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/lobby/QuorRegionFerryModel.hpp"
#include "QuorHost/lobby/QuorUpdateCheck.hpp"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace quorhost {

class QuorLinkBattleController;
class QuorAdminController;

// What the lobby screens read and start, over the lobby model: its published state as QML values (the
// texts of tiles, details and sheets already built), and each button's operation as one call that starts
// the model's task and returns at once. Main thread only.
class LobbyViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app creates the lobby's view model.")
    // Counts the lobby's changes, so that bindings over the query calls below follow them.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString securityMessage READ securityMessage WRITE setSecurityMessage NOTIFY changed)
    // Empty unless the sign-in can be kept only until the app quits.
    Q_PROPERTY(QString keychainNotice READ keychainNotice NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The login of the signed-in account; empty while signed out.
    Q_PROPERTY(QString signedInLogin READ signedInLogin NOTIFY changed)
    Q_PROPERTY(QString retainedOwnerLogin READ retainedOwnerLogin NOTIFY changed)
    Q_PROPERTY(bool legacyAvailable READ legacyAvailable NOTIFY changed)
    Q_PROPERTY(bool capabilitiesKnown READ capabilitiesKnown NOTIFY changed)
    Q_PROPERTY(bool emailRecovery READ emailRecovery NOTIFY changed)
    Q_PROPERTY(bool signupEmailRequired READ signupEmailRequired NOTIFY changed)
    Q_PROPERTY(bool policiesRequired READ policiesRequired NOTIFY changed)
    Q_PROPERTY(bool characterDeletion READ characterDeletion NOTIFY changed)
    Q_PROPERTY(bool emailVerified READ emailVerified NOTIFY changed)
    Q_PROPERTY(bool accountRequirementsPending READ accountRequirementsPending NOTIFY changed)
    Q_PROPERTY(bool policyAcceptancePending READ policyAcceptancePending NOTIFY changed)
    Q_PROPERTY(bool currentPoliciesAccepted READ currentPoliciesAccepted NOTIFY changed)
    Q_PROPERTY(QVariantMap policyReview READ policyReview NOTIFY changed)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)
    // The listed characters this app cannot play: what can be read of each, why, and whether it may be
    // deleted.
    Q_PROPERTY(QVariantList refusedProfiles READ refusedProfiles NOTIFY changed)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY changed)
    Q_PROPERTY(bool showingPlayer READ showingPlayer NOTIFY changed)
    Q_PROPERTY(quorhost::PlayerModel* player READ player NOTIFY changed)
    Q_PROPERTY(QString movedCharacterTitle READ movedCharacterTitle NOTIFY changed)
    Q_PROPERTY(bool ferryTravelAvailable READ ferryTravelAvailable NOTIFY changed)
    Q_PROPERTY(QVariantMap ferryReview READ ferryReview NOTIFY changed)
    Q_PROPERTY(quorhost::QuorRegionFerryModel* regionFerry READ regionFerry CONSTANT)
    Q_PROPERTY(bool soulSilverAvailable READ soulSilverAvailable NOTIFY changed)
    Q_PROPERTY(QVariantList creatableRegions READ creatableRegions NOTIFY changed)
    Q_PROPERTY(QVariantList visibleRegions READ visibleRegions NOTIFY changed)
    // Every region of visibleRegions has its game in the library: nothing is left to import or prepare.
    Q_PROPERTY(bool regionGamesReady READ regionGamesReady NOTIFY changed)
    Q_PROPERTY(QVariantList games READ games NOTIFY changed)
    Q_PROPERTY(QString prepareGamesTitle READ prepareGamesTitle NOTIFY changed)
    Q_PROPERTY(QVariantList openSourceEntries READ openSourceEntries CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    // The account name rules the account form shows.
    Q_PROPERTY(QString nameRules READ nameRules CONSTANT)
    Q_PROPERTY(quorhost::QuorUpdateCheck* updates READ updates CONSTANT)
    Q_PROPERTY(bool sceneActive READ sceneActive NOTIFY sceneActiveChanged)

public:
    LobbyViewModel(QuorProfileLobbyModel& lobby, QuorUpdateCheck& updates, QObject* parent = nullptr);

    int revision() const { return m_revision; }
    bool busy() const { return m_lobby.busy(); }
    bool ready() const { return m_lobby.ready(); }
    bool online() const { return m_lobby.online(); }
    QString message() const { return QString::fromStdString(m_lobby.message()); }
    void setMessage(const QString& text) { m_lobby.setMessage(text.toStdString()); }
    QString securityMessage() const { return QString::fromStdString(m_lobby.securityMessage()); }
    void setSecurityMessage(const QString& text);
    QString keychainNotice() const { return QString::fromStdString(m_lobby.keychainNotice().value_or("")); }
    bool signedIn() const { return m_lobby.login().has_value(); }
    QString retainedOwnerLogin() const;
    QString signedInLogin() const;
    bool legacyAvailable() const { return m_lobby.legacyAvailable(); }
    bool capabilitiesKnown() const { return m_lobby.accountCapabilities().has_value(); }
    bool emailRecovery() const;
    bool signupEmailRequired() const;
    bool policiesRequired() const;
    bool characterDeletion() const;
    bool emailVerified() const;
    bool accountRequirementsPending() const { return m_lobby.accountRequirementsPending(); }
    bool policyAcceptancePending() const { return m_lobby.policyAcceptancePending(); }
    bool currentPoliciesAccepted() const { return m_lobby.currentPoliciesAccepted(); }
    QVariantMap policyReview() const;
    QVariantList profiles() const;
    QVariantList refusedProfiles() const;
    QVariantMap selected() const;
    bool showingPlayer() const { return m_lobby.showingPlayer(); }
    PlayerModel* player() const { return m_lobby.playerModel(); }
    QString movedCharacterTitle() const;
    bool ferryTravelAvailable() const { return m_lobby.ferryTravelAvailable(); }
    QVariantMap ferryReview() const;
    QuorRegionFerryModel* regionFerry() const { return &QuorRegionFerryModel::shared(); }
    bool soulSilverAvailable() const { return m_lobby.soulSilverAvailable(); }
    QVariantList creatableRegions() const;
    QVariantList visibleRegions() const;
    bool regionGamesReady() const;
    QVariantList games() const;
    QString prepareGamesTitle() const;
    QVariantList openSourceEntries() const;
    QString supportEmail() const;
    QString nameRules() const;
    QuorUpdateCheck* updates() const { return &m_updates; }
    QuorProfileLobbyModel& model() const { return m_lobby; }

    // Start-up and the scene. The scene is active while the app's window shows, not minimised, and the
    // session is not locked (losing focus is not leaving it), as the app tells it; the lobby follows it.
    Q_INVOKABLE void start(bool active);
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    // Sign-in: the legacy proof is offered whenever the lobby can claim a legacy character; the e-mail is
    // sent trimmed. signInFinished follows.
    Q_INVOKABLE void signIn(const QString& login, const QString& password, bool create, const QString& email);
    // Characters.
    Q_INVOKABLE void selectProfile(const QString& id);
    Q_INVOKABLE void showCharacters() { m_lobby.setSelected(std::nullopt); }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshAccountAvailability() { refresh(); }
    // The creation sheet's refresh on opening; availabilityRefreshed follows.
    Q_INVOKABLE void refreshAvailability();
    Q_INVOKABLE void logout() { m_lobby.logout(); }
    Q_INVOKABLE void openMovedCharacter() { m_lobby.openMovedCharacter(); }
    Q_INVOKABLE QString profileUsername(const QString& id) const;
    Q_INVOKABLE void deleteCharacter(const QString& id);
    // creationFinished / claimFinished tell whether the request left the message empty.
    Q_INVOKABLE void createCharacter(const QString& username, const QString& region, bool nuzlocke);
    Q_INVOKABLE void claimLegacy(const QString& region);
    Q_INVOKABLE bool nuzlockeCreationAvailable(const QString& region) const;
    Q_INVOKABLE QString nuzlockeUnavailableText(const QString& region) const;
    Q_INVOKABLE QString gameFileRequirement(const QString& region) const;
    // Playing.
    Q_INVOKABLE void join() { m_lobby.joinSelected(); }
    Q_INVOKABLE void returnToProfiles() { m_lobby.returnToProfiles(); }
    Q_INVOKABLE void reconnectProfile() { m_lobby.reconnectProfile(); }
    // The link-battle controller of the shown game, asked for each time the player screen is built; none
    // without a game of the signed-in account.
    Q_INVOKABLE quorhost::QuorLinkBattleController* battles();
    // The operator console of the running character; null when there is none.
    Q_INVOKABLE quorhost::QuorAdminController* administration();
    // The player screen has gone: the game it showed may end now.
    Q_INVOKABLE void releaseShownGame();
    Q_INVOKABLE void recoverRun(const QString& id);
    Q_INVOKABLE void checkPendingTravel() { m_lobby.checkPendingTravel(); }
    Q_INVOKABLE void cancelFerryReview();
    Q_INVOKABLE void confirmFerryReview();
    // The region ferry's buttons, over the review the sheet shows: board the shown destination named
    // `region`, stay with the reviewed character, or go back to the game (QuorProfileLobbyModel's
    // backToTheGame).
    Q_INVOKABLE void boardRegionFerry(const QString& region);
    Q_INVOKABLE void stayOffRegionFerry();
    Q_INVOKABLE void backFromRegionFerry();
    // Game files: the picked files are imported one after another, stopping at the first failure.
    Q_INVOKABLE void importGameFiles(const QList<QUrl>& files);
    Q_INVOKABLE void prepareRegionGames() { m_lobby.prepareRegionGames(); }
    // Account security; the e-mail addresses are sent trimmed, the password as typed.
    Q_INVOKABLE void refreshAccountSecurity() { m_lobby.refreshAccountSecurity(); }
    Q_INVOKABLE void requestPasswordReset(const QString& login, const QString& email);
    Q_INVOKABLE void requestRecoveryEmail(const QString& password, const QString& email);
    // `eligibility`: 0 adult, 1 minor with a parent's approval, anything else none.
    Q_INVOKABLE void acceptPolicies(bool terms, bool privacy, int eligibility);
    // The open-source notice page of an entry.
    Q_INVOKABLE QString noticeContents(int index) const;

    QCoro::Task<> importFiles(QList<QUrl> files);

signals:
    void changed();
    void signInFinished();
    void creationFinished(bool succeeded);
    void claimFinished(bool succeeded);
    // The signed-in account changed (signing in, out or as another account).
    void accountSwitched();
    // The account's capabilities were replaced.
    void capabilitiesReplaced();
    void availabilityRefreshed();
    void sceneActiveChanged();

private:
    // The region's game is in the library.
    bool regionGameReady(const prylservices::ServiceGameRegion& region) const;
    QCoro::Task<> signInTask(std::string login, std::string password, bool create, std::string email);
    QCoro::Task<> createTask(std::string username, QuorProfileLobbyModel::Region region, bool nuzlocke);
    QCoro::Task<> refreshAvailabilityTask();
    QCoro::Task<> claimTask(QuorProfileLobbyModel::Region region);
    std::optional<QuorProfileLobbyModel::Profile> profile(const QString& id) const;
    void followAccount();

    QuorProfileLobbyModel& m_lobby;
    QuorUpdateCheck& m_updates;
    std::optional<std::string> m_account;
    std::optional<prylservices::ServiceAccountCapabilities> m_capabilities;
    int m_revision = 0;
    bool m_sceneActive = false;
    // The game the player screen shows, kept until the screen has let go of it: the lobby drops its game
    // before it hides the screen.
    std::shared_ptr<LobbyGame> m_shownGame;
};

} // namespace quorhost
