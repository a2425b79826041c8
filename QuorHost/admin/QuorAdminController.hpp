#pragma once

#include "QuorHost/lobby/LobbyControllers.hpp"
#include "QuorHost/player/admin/AdminNativeScope.hpp"

#include "Platform/SettingsStore.hpp"
#include "Platform/TakeTurns.hpp"
#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylRuntime/session/CheatCodeProgram.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylServices/admin/ServiceAdminClient.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorhost {

class PlayerModel;

// The operator console of one running character: the operator's access, the roster, the audit log,
// moderation, announcements, and the private tools that edit the operator's own game through the running
// game's player model. Every character's console also polls for the encounter gifts operators queue for it.
// Every request goes to "/v3/admin" through the console's own client, one at a time. Main thread only; no
// operation throws to its caller: results and failures land in `message` and the published lists.
class QuorAdminController : public QObject, public LobbyAdminConsole {
    Q_OBJECT
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")
    QML_ELEMENT
    QML_UNCREATABLE("The lobby builds the console of the running character.")
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(QVariantList players READ playerRows NOTIFY changed)
    Q_PROPERTY(bool hasNextPlayer READ hasNextPlayer NOTIFY changed)
    Q_PROPERTY(QVariantList events READ eventRows NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY changed)
    Q_PROPERTY(QVariantList species READ speciesRows NOTIFY changed)
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY changed)
    Q_PROPERTY(bool xpPreferred READ xpPreferred NOTIFY changed)
    Q_PROPERTY(QString xpStatus READ xpStatusText NOTIFY changed)
    // The running game; null once it is gone.
    Q_PROPERTY(quorhost::PlayerModel* nativePlayer READ nativePlayer NOTIFY changed)

public:
    using Purpose = prylservices::ServiceAdminNativeRequest::Purpose;
    using Moderation = prylservices::ServiceAdminAction::Moderation;
    using Scope = prylservices::ServiceAdminAction::Scope;

    // What the console uses besides the service: the user defaults that keep the 5× experience preference,
    // and the makers of its own HTTPS client and clock (new ones per console).
    struct Environment {
        std::shared_ptr<platform::SettingsStore> defaults;
        std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()> http;
        std::function<std::shared_ptr<prylnetwork::SpeechScheduler>()> clock;
    };

    // Throws the client's error for a server profile or login session it rejects.
    QuorAdminController(prylservices::ServiceProfile server, prylservices::ServiceLoginSession login,
        std::string actor, std::weak_ptr<LobbyGame> nativePlayer, ControllerCurrency current,
        Environment environment);
    ~QuorAdminController() override;

    // "quor.admin.xp5." then origin, path prefix, account and character id joined with "|".
    static std::string xpPreferenceKey(const prylservices::ServiceProfile& server,
        const prylservices::ServiceLoginSession& login, const std::string& actor);

    bool isCurrent() const override { return m_current(); }
    bool isAdmin() const;
    bool supports(const std::string& capability) const;
    bool supportsNative(Purpose purpose) const;

    PlayerModel* nativePlayer() const;
    const std::optional<prylservices::ServiceAdminStatus>& access() const { return m_access; }
    const std::vector<prylservices::ServiceAdminPlayer>& players() const { return m_players; }
    const std::vector<prylservices::ServiceAdminEvent>& events() const { return m_events; }
    const std::optional<std::string>& nextPlayer() const { return m_nextPlayer; }
    const std::optional<prylservices::ServiceAdminAction>& pending() const { return m_pending; }
    const std::optional<prylservices::ServiceEncounterGift>& pendingEncounterGift() const
    {
        return m_pendingEncounterGift;
    }
    const std::vector<prylfeatures::GameAdminSpecies>& species() const { return m_species; }
    const std::vector<prylfeatures::GameAdminItem>& items() const { return m_items; }
    bool busy() const { return m_busy; }
    const std::string& message() const { return m_message; }
    bool xpPreferred() const { return m_xpPreferred; }
    std::string xpStatus() const;

    void setActive(bool on);
    void close() override;

    QCoro::Task<> loadAccess();
    QCoro::Task<> loadPlayers(bool more);
    QCoro::Task<> loadAudit();
    QCoro::Task<> moderate(
        Moderation action, prylservices::ServiceAdminPlayer player, Scope scope, std::string reason);
    QCoro::Task<> retryPending();
    void discardPending();
    QCoro::Task<> announce(std::string text, std::optional<int> shutdownMinutes, bool cancel);
    QCoro::Task<> runValidationCommands() { co_return; }

    // The private tools.
    QCoro::Task<> loadNativeCatalog();
    QCoro::Task<> armEncounter(int species, int level, bool shiny);
    QCoro::Task<> giveNaturalShiny(prylservices::ServiceAdminPlayer player);
    QCoro::Task<> setBattleTool(prylruntime::BattleAdminKind kind, bool enabled);
    QCoro::Task<> addItem(int item, int quantity);
    QCoro::Task<> applyCodes(prylruntime::CheatCodeFormat format, std::string text);
    QCoro::Task<> retryNativeSave();

    // The screen's calls: each starts its operation and returns at once. Rows are the maps of `players`.
    Q_INVOKABLE bool supportsCapability(const QString& capability) const;
    // "cheat_codes", "spawn_item", "next_wild_encounter", "next_catch", "battle_xp5".
    Q_INVOKABLE bool supportsNativeTool(const QString& purpose) const;
    Q_INVOKABLE void startLoadingPlayers(bool more);
    Q_INVOKABLE void startLoadingAudit();
    Q_INVOKABLE void startLoadingNativeCatalog();
    // `action` "ban", "unban", "mute" or "unmute"; `scope` "account" or "profile".
    Q_INVOKABLE void startModeration(
        const QString& action, const QVariantMap& player, const QString& scope, const QString& reason);
    Q_INVOKABLE void startRetryingPending();
    Q_INVOKABLE void closePending() { discardPending(); }
    // `minutes` 0 sends no countdown.
    Q_INVOKABLE void startAnnouncement(const QString& text, int minutes, bool cancel);
    Q_INVOKABLE void startNaturalShinyGift(const QVariantMap& player);
    // `kind` "next_catch" or "battle_xp5".
    Q_INVOKABLE void startBattleTool(const QString& kind, bool enabled);
    Q_INVOKABLE void startAddingItem(int item, int quantity);
    Q_INVOKABLE void startArmingEncounter(int species, int level, bool shiny);
    // `format` "gameSharkV12", "actionReplayV3", "codeBreaker" or "raw".
    Q_INVOKABLE void startApplyingCodes(const QString& format, const QString& text);
    Q_INVOKABLE void startRetryingNativeSave();
    Q_INVOKABLE void cancelEncounter();

    // The screen's rules for its inputs: the rows (maps of `players`, `items` or `species`) whose name
    // contains the search, ignoring case (all of them for an empty search); a reason or announcement of 1 to
    // 280 characters that is not blank; a code text that is not blank and at most 8,192 bytes in UTF-8.
    Q_INVOKABLE QVariantList filtered(const QVariantList& rows, const QString& search) const;
    Q_INVOKABLE bool acceptableText(const QString& text) const;
    Q_INVOKABLE bool acceptableCodes(const QString& text) const;

signals:
    void changed();

private:
    QVariantList playerRows() const;
    bool hasNextPlayer() const { return m_nextPlayer.has_value(); }
    QVariantList eventRows() const;
    QString messageText() const { return QString::fromStdString(m_message); }
    bool hasPending() const { return m_pending.has_value(); }
    QVariantList speciesRows() const;
    QVariantList itemRows() const;
    QString xpStatusText() const { return QString::fromStdString(xpStatus()); }

    QCoro::Task<prylservices::ServiceAdminReply> send(prylservices::ServiceAdminAction action);
    void report(const std::exception_ptr& failure);
    bool usable() const { return m_active && m_current(); }
    void setBusy(bool busy);
    void setMessage(std::string message);
    void setXPPreferred(bool preferred);
    void observe(PlayerModel* player);

    bool beginNativeAction(Purpose purpose);
    QCoro::Task<prylservices::ServiceAdminNativeAuthorization> authorizeNative(
        prylservices::ServiceAdminNativeRequest request, bool revalidate);
    AdminAuthorize toolAuthorize();
    void startXPResume();
    void startEncounterDelivery();
    QCoro::Task<> resumeXP(std::stop_token run);
    QCoro::Task<> deliverEncounterGifts(std::stop_token run);
    QCoro::Task<> deliverEncounterGift(std::stop_token run);
    QCoro::Task<prylservices::ServiceAdminNativeAuthorization> claimGift(
        std::string id, prylservices::ServiceAdminNativeRequest request, bool revalidate);
    void stopLoops();

    QPointer<PlayerModel> m_observed;
    std::weak_ptr<LobbyGame> m_nativePlayer;
    std::vector<prylfeatures::GameAdminSpecies> m_species;
    std::vector<prylfeatures::GameAdminItem> m_items;
    std::optional<prylservices::ServiceAdminStatus> m_access;
    std::vector<prylservices::ServiceAdminPlayer> m_players;
    std::vector<prylservices::ServiceAdminEvent> m_events;
    bool m_busy = false;
    std::string m_message;
    std::optional<prylservices::ServiceAdminAction> m_pending;
    std::optional<std::string> m_nextPlayer;
    std::shared_ptr<prylservices::ServiceAdminClient> m_client;
    std::string m_actor;
    ControllerCurrency m_current;
    bool m_active = false;
    platform::TakeTurns m_requestTurns;
    std::string m_xpPreferenceKey;
    std::shared_ptr<platform::SettingsStore> m_defaults;
    bool m_xpPreferred = false;
    // The loops' handles: the stop of the run that may go on, none when none runs. A run's stop is
    // requested when it ends, which also stops the game's work it started. Each sleeps on its own timer, so
    // a released console leaves no sleeping loop behind.
    std::optional<std::stop_source> m_xpResumeTask;
    std::optional<std::stop_source> m_encounterDeliveryTask;
    QTimer m_xpResumeTimer;
    QTimer m_encounterDeliveryTimer;
    std::optional<prylservices::ServiceEncounterGift> m_pendingEncounterGift;
    // Alive with the console: tasks and closures check it after every suspension.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorhost
