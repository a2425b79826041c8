#pragma once

#include "QuorHost/battle/QuorBattleStage.hpp"
#include "QuorHost/lobby/LobbyControllers.hpp"
#include "QuorHost/support/OwnedWaits.hpp"

#include "Platform/SettingsStore.hpp"
#include "PrylRuntime/session/AudioPlayback.hpp"
#include "PrylRuntime/session/battle/LockstepBattle.hpp"
#include "PrylServices/battle/ServiceBattleClient.hpp"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorhost {

class LobbyGame;
class BattleTicker;
struct BattleTick;

// The link battles of one running game: polls the service once a second for the player's match while
// `run()` runs, sends the control steps (challenge, accept, decline, cancel, leave), holds the player's game
// while a match is under way, runs the battle of a running match and keeps what the battle screens show.
// Main thread only.
class QuorLinkBattleController : public QObject, public QuorBattleController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lobby builds the battle controller of a running game.")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // Retry can change something: a step is pending, or a running match has no battle here yet that a new
    // start could mend.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY canRetryChanged)
    // The shown match: its state ("" without one), this player's slot, the result once it has one.
    Q_PROPERTY(QString matchState READ matchState NOTIFY matchChanged)
    Q_PROPERTY(int slot READ slot NOTIFY matchChanged)
    Q_PROPERTY(QString result READ result NOTIFY matchChanged)
    // The two players' names, the challenger's first.
    Q_PROPERTY(QStringList names READ names NOTIFY matchChanged)
    // The battle page's line for the shown match: the invitation, the result, or how it ended; "" without
    // one.
    Q_PROPERTY(QString status READ status NOTIFY matchChanged)
    Q_PROPERTY(QuorBattleStage* stage READ stage CONSTANT)
    Q_PROPERTY(QuorBattlePicture* picture READ picture CONSTANT)

public:
    using Match = prylservices::ServiceBattleMatch;
    using Action = prylservices::ServiceBattleAction;
    using Reply = prylservices::ServiceBattleReply;

    // What the controller uses of the desktop: the settings that keep the last dismissed match, and the
    // battle's sound output (the system's device when empty).
    struct Environment {
        std::shared_ptr<platform::SettingsStore> settings;
        prylruntime::AudioPlayback::OutputFactory audioOutput;
    };

    // Throws ServiceProfileError(invalidRequest) for a player without a joined character, and the
    // validation's error for an invalid service profile or login session.
    QuorLinkBattleController(prylservices::ServiceProfile server, prylservices::ServiceLoginSession login,
        std::weak_ptr<LobbyGame> player, ControllerCurrency current, Environment environment);
    ~QuorLinkBattleController() override;

    bool visible() const { return m_visible; }
    bool busy() const { return m_busy; }
    QString message() const { return QString::fromStdString(m_message); }
    bool canRetry() const { return m_canRetry; }
    QString matchState() const { return QString::fromStdString(m_match ? m_match->state : ""); }
    int slot() const { return m_match ? int(m_match->slot) : 0; }
    QString result() const { return QString::fromStdString(m_match ? m_match->result.value_or("") : ""); }
    QStringList names() const;
    QString status() const;
    QuorBattleStage* stage() { return &m_stage; }
    QuorBattlePicture* picture() { return &m_picture; }
    const std::optional<Match>& match() const { return m_match; }
    const std::optional<Action>& pending() const { return m_pending; }
    bool held() const { return m_held; }
    // The keys the battle screen holds for the battle.
    std::uint16_t touchMask() const { return m_touchMask; }
    // No poll loop, key exchange or result sending of this controller is still under way.
    bool tasksEnded() const { return *m_tasks == 0; }

    // The poll loop; returns when it ends (stopped, no longer current, or replaced by a newer run).
    QCoro::Task<> run();
    // Ends the current poll loop at its next check, as when the scene stops being active.
    void stopRun();
    // The player screen's scene phase: a new poll loop when it becomes active, the loop's end otherwise.
    Q_INVOKABLE void followScene(bool active);
    QCoro::Task<> challenge(std::string peer) override;
    QCoro::Task<> accept();
    QCoro::Task<> retry();
    QCoro::Task<> close();
    QCoro::Task<> perform(Action action);
    // The on-screen keys held during a battle; only A, B and the four directions pass.
    void touchKeys(std::uint16_t keys);

    // The battle screens' actions.
    Q_INVOKABLE void acceptInvitation();
    Q_INVOKABLE void retryBattle();
    Q_INVOKABLE void closeBattle();
    Q_INVOKABLE void setTouchKeys(int keys) { touchKeys(std::uint16_t(keys)); }

    // The text shown for the service's refusal `code`.
    static std::string describe(const std::string& code);
    // The settings key of the last match the player closed with `profile`.
    static std::string dismissedKey(const std::string& profile) { return "battle-dismissed." + profile; }

signals:
    void visibleChanged();
    void busyChanged();
    void messageChanged();
    void canRetryChanged();
    void matchChanged();

private:
    QCoro::Task<Reply> request(Action action, std::shared_ptr<prylservices::ServiceBattleClient> on = {});
    QCoro::Task<> apply(Reply reply);
    QCoro::Task<bool> available();
    QCoro::Task<> hold();
    // Saves and holds the game for a match: false, with the refusal shown, when it could not be held or the
    // controller is gone.
    QCoro::Task<bool> holdForMatch();
    QCoro::Task<> finishClosing();
    Action action(const std::string& name, const std::optional<std::string>& match = std::nullopt) const;
    bool usable() const { return m_active && m_current(); }
    void setMatch(std::optional<Match> match);
    void setVisible(bool visible);
    void setBusy(bool busy);
    void setMessage(std::string message);
    void syncStage();
    void syncRetry();
    // The shown match ended without this device starting or leaving it: the other side left it first.
    bool endedBeforeStartHere(const Match& match) const;

    // The battle of a running match.
    QCoro::Task<> startBattle(Match match);
    void stopBattle();
    void startTicking(std::shared_ptr<prylruntime::LockstepBattle> battle);
    QCoro::Task<> exchange(
        std::shared_ptr<prylruntime::LockstepBattle> battle, Match match, std::uint64_t epoch);
    // The tick's results on the main thread.
    void ticked(const std::shared_ptr<prylruntime::LockstepBattle>& battle, BattleTick tick);
    QCoro::Task<> finishLoop(
        std::string matchID, prylruntime::LockstepBattle::Final final, std::uint64_t epoch);
    QCoro::Task<> leaveAfterStop(std::string matchID);
    // After a start that failed for want of the player's own cartridge: "leave", so that the match ends on
    // both sides, and the failure kept on the page.
    QCoro::Task<> leaveUnstartable(std::string matchID);
    bool showsUnstartable() const { return m_match && m_match->id == m_unstartableMatch; }
    void battleEnded(const std::shared_ptr<prylruntime::LockstepBattle>& battle);
    // The request's reply, or the failure it ended with.
    QCoro::Task<prylservices::ServiceBattleResult> attempt(
        Action action, std::shared_ptr<prylservices::ServiceBattleClient> on = {});
    // After the service refused a step because the match no longer runs: a poll, its reply applied.
    QCoro::Task<> pollAfterRefusal();
    // The exchange's end on such a refusal: that poll, then the battle stopped.
    QCoro::Task<> endExchange(std::shared_ptr<prylruntime::LockstepBattle> battle);

    std::optional<Match> m_match;
    bool m_visible = false;
    bool m_busy = false;
    std::string m_message;
    bool m_canRetry = false;
    QuorBattleStage m_stage;
    QuorBattlePicture m_picture;
    std::shared_ptr<prylservices::ServiceBattleClient> m_client;
    std::shared_ptr<prylservices::ServiceBattleClient> m_stream;
    std::string m_profile;
    std::weak_ptr<LobbyGame> m_player;
    ControllerCurrency m_current;
    Environment m_environment;
    bool m_active = false;
    bool m_held = false;
    std::uint64_t m_runID = 0;
    std::uint64_t m_stoppedRun = 0;
    std::set<std::string> m_dismissed;
    std::set<std::string> m_seenActive;
    std::optional<Action> m_pending;
    std::uint16_t m_touchMask = 0;

    std::shared_ptr<prylruntime::LockstepBattle> m_battle;
    std::optional<std::string> m_battleMatch;
    bool m_starting = false;
    // The match this device could not start for want of its cartridge; it is not started again.
    std::optional<std::string> m_unstartableMatch;
    // The last match whose battle this device opened, or failed to open by itself.
    std::optional<std::string> m_triedMatch;
    // The last match this player declined, withdrew or left.
    std::optional<std::string> m_leftMatch;
    // The last match this controller saw running.
    std::optional<std::string> m_runningMatch;
    std::unique_ptr<BattleTicker> m_ticker;
    // Renewed by every stop; the exchange and finish tasks end at their next check when it changed.
    std::uint64_t m_battleEpoch = 0;
    std::unique_ptr<prylruntime::AudioPlayback> m_audio;
    std::optional<double> m_waitingSince;
    std::optional<std::string> m_finishingMatch;
    std::deque<prylruntime::LockstepBattle::Report> m_reports;
    // Alive with the controller: tasks started on the main thread check it after every suspension.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The long-running tasks under way; each counts itself while its frame lives.
    std::shared_ptr<int> m_tasks = std::make_shared<int>(0);
    // The tasks' rests and replies, ended at once as the controller goes.
    OwnedWaits m_waits;
};

} // namespace quorhost
