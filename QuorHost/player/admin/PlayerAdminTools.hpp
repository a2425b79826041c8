#pragma once

#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/admin/AdminBattleLease.hpp"
#include "QuorHost/player/admin/AdminNativeScope.hpp"
#include "QuorHost/player/admin/AdminWatch.hpp"
#include "QuorHost/player/admin/NuzlockeAdminGrants.hpp"

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/CheatCodeProgram.hpp"
#include "PrylRuntime/session/NextWildEncounterPermit.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylServices/admin/ServiceAdminReply.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace prylfeatures {
class GameAdminSession;
}

namespace quorhost {

// The operator's private tools over the own game: edits applied once and saved (with the save recovery an
// edit left unsaved), the leased controls (the next wild encounter, encounter gifts, the next catch and 5x
// experience), and the Radical Red switch. At most one private edit holds the game at a time. Main thread. A
// QObject only so that a coroutine resuming after the tools went with their model can tell.
class PlayerAdminTools : public QObject {
public:
    // What the model's own state says of who holds the game.
    struct PlayerStanding {
        bool loaded = false;
        bool menuPresented = false;
        bool busy = false;
        bool saving = false;
        bool autosaving = false;
        // An automatic save's task, or a save's, is in flight.
        bool autosaveRunning = false;
        bool saveRunning = false;
        bool audioInterruptionPending = false;
        bool importerPresented = false;
        // A meeting's menu is over the game.
        bool meetingOpen = false;
        // A trade's driver holds the game as a controlled guest.
        bool controlledGuest = false;
        bool wantsPlayback = false;
        bool paused = false;
        bool showingLibrary = false;
    };

    // What the tools need of the rest of the model.
    struct Surroundings {
        std::function<PlayerStanding()> standing;
        // The device's uptime in seconds, on which automatic saves are timed.
        std::function<double()> uptime;
        std::function<void(bool)> setBusy;
        std::function<void(bool)> setPaused;
        std::function<void(bool)> setAutosaving;
        std::function<void(const QString&)> setMessage;
        std::function<void(const QString&)> setSaveStatus;
        // Whether the game is to play once nothing else holds it.
        std::function<void(bool)> setWantsPlayback;
        // The game's save admission closes until playback is reconciled again.
        std::function<void()> withholdSaveAdmission;
        // An edit takes the game: the meeting detector and the companions stop.
        std::function<void()> quietGame;
        std::function<QCoro::Task<>()> reconcilePlayback;
        // The game saves itself as it does on leaving, seen by `observer`; whether the save succeeded.
        std::function<QCoro::Task<bool>(prylfeatures::GameAutoSaveSession observer, QUuid token)> saveGame;
        // Stores the battery save the session holds, if any.
        std::function<QCoro::Task<bool>()> storePendingSave;
        // The published controls (encounter and catch status, 5x experience) changed.
        std::function<void()> controlsChanged;
        // Whether save recovery is pending changed.
        std::function<void()> recoveryChanged;
    };

    PlayerAdminTools(const PlayerCore& core, Surroundings surroundings);
    ~PlayerAdminTools();

    // A private edit holds the game.
    bool editing() const { return m_adminNativeScope != nullptr; }
    // A private edit or its save recovery holds the game.
    bool holdsGame() const { return editing() || m_adminRecoveryPending; }
    // The edit in force can no longer finish: it is revoked, and its owner removes it.
    void revokeEdit();
    // The load `token` completed the save `image`: for an edit applied in it, the save its synchronisation
    // must show, by the digest the service's head carries (of the game's bytes, never of a clock with them).
    void noteCompletedSave(const QUuid& token, const prylruntime::ValidatedSaveImage& image);
    // The game's save admission closes: the edit in force is revoked, and the controls and the Radical Red
    // switch, which hold for one stretch of play, end; the console arms or sets them again.
    void closeAdmission();

    // The scope of a private edit of the operator's own game, run for a task `cancellation` stops; throws
    // EmulatorError (native) when another edit runs or no cartridge is loaded, or when its own check fails at
    // once.
    std::shared_ptr<AdminNativeScope> openAdminNativeScope(std::stop_token cancellation = {});
    // Revokes the scope and, when it is the one in force, removes it.
    void closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope);
    // Throws EmulatorError (native) unless the scope is the one in force, nothing else holds the game and
    // the scope's task has not been stopped.
    void requireAdminNative(const AdminNativeScope& scope) const;
    // With input reserved and the game's own frames paused, steps the game one frame at a time until it is
    // proven standing idle in the overworld. Throws EmulatorError (native) or the session's own error.
    QCoro::Task<AdminIdleGame> adminIdle(OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope,
        prylruntime::Reservation reservation);
    // After an edit reached the game, held under the scope in force and its reservation with the game
    // paused: the game saves itself once idle, and the save counts only once the service is online and the
    // hub holds nothing still waiting to synchronise. Throws EmulatorError (native) or the session's error.
    QCoro::Task<> finishAdminSave(OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope,
        prylruntime::Reservation reservation);

    // A private edit may be in the game's memory without its save confirmed as synchronised: the game stays
    // held until a retry of that save succeeds.
    bool recoveryPending() const { return m_adminRecoveryPending; }
    // The completed save that holds the edit, once known: the save the service must be shown to hold.
    const std::optional<std::string>& recoveryDigest() const { return m_adminRecoveryDigest; }
    // Retries the save of a private edit held in save recovery: synchronises the completed save when it is
    // known, stores a battery save still waiting first, and otherwise has the game save again. Returns the
    // text to show; throws EmulatorError (native) or the failing step's error, recovery staying pending.
    QCoro::Task<QString> retryAdminSave();

    // Private edits of the operator's own game, run from the open game menu of a synchronised game: each
    // change is described exactly, authorised twice through `authorize`, applied once with the game held
    // idle, and saved and synchronised; a change that may be in memory without that save leaves the game in
    // save recovery. Return "Applied once, saved and synchronized."; throw CheatCodeError for a program the
    // parser refuses, GameAdminError for an item the game cannot take, and otherwise EmulatorError (native),
    // the session's error or that of `authorize`.
    QCoro::Task<QString> applyAdminCodes(
        prylruntime::CheatCodeFormat format, std::string text, AdminAuthorize authorize);
    QCoro::Task<QString> applyAdminItem(int item, int quantity, AdminAuthorize authorize);

    // The next wild encounter of the operator's own game, armed from the open game menu: the chosen species
    // at a level, shiny or not, or (species and level 0, shiny) the game's own encounter made shiny. A gift
    // an operator queued for this character arms that natural shiny form without the menu, once the game can
    // take it. Authorised twice through `authorize`, then watched every second until the game starts it, its
    // grant ends or anything else takes hold of the game. Throws NextWildEncounterError (invalidOwner while
    // the game cannot take it, invalidRequest for a bound broken), EmulatorError, ServiceProfileError
    // (sessionChanged for a gift retried on another load) or the error of the session or of `authorize`.
    // Stopping `cancellation` stops the arming at its next step.
    QCoro::Task<> armAdminEncounter(int species, int level, bool shiny,
        std::optional<prylservices::ServiceEncounterGift> gift, AdminAuthorize authorize,
        std::stop_token cancellation = {});
    // Ends the armed encounter, if any; never fails.
    void cancelAdminEncounter();
    // Whether the game is standing ready to take an encounter gift now; changes nothing.
    bool canAcceptEncounterGift() const;
    // Delivers a gift for a task `cancellation` stops; true once it needs no further delivery (armed, or of
    // no use to this character), false when it is to be offered again later. Never throws.
    QCoro::Task<bool> receiveEncounterGift(
        prylservices::ServiceEncounterGift gift, AdminAuthorize authorize, std::stop_token cancellation = {});
    // The running game's species and item catalogue; none without one, or once the cartridge changed.
    QCoro::Task<std::optional<prylfeatures::GameAdminSession>> adminCatalog();
    const QString& encounterStatus() const { return m_adminEncounterStatus; }
    bool encounterArmed() const { return m_adminEncounterPermit != nullptr; }
    bool encounterIsGift() const { return m_adminEncounterIsGift; }
    const std::optional<NuzlockeEncounterReceipt>& nuzlockeEncounterReceipt() const
    {
        return m_nuzlockeEncounterReceipt;
    }
    // The game started the wild encounter of load `token` and `generation`: a receipt granted for it has been
    // used.
    void forgetEncounterReceipt(const QUuid& token, std::uint64_t generation);

    // Battle controls of the operator's own game, each held as a lease of the service's grant: the next
    // eligible wild catch with one ball succeeds, or battle experience is multiplied by five (renewed while
    // the game stays eligible). Armed from the open game menu, or for 5x experience by its automatic
    // resumption; throws EmulatorError (native) when the game cannot take it or its character changed, or the
    // error of the session or of `authorize`. Stopping `cancellation` stops the arming at its next step.
    QCoro::Task<> armAdminBattle(prylruntime::BattleAdminKind kind, bool resuming, AdminAuthorize authorize,
        std::stop_token cancellation = {});
    void cancelAdminBattle(prylruntime::BattleAdminKind kind);
    // Access without private tools: every control ends but an encounter gift.
    void cancelPrivilegedAdminLeases();
    // The console is off, closed or lost its access: every control ends and the Radical Red switch with them.
    void cancelAllAdminLeases();
    // Arms 5x experience again once the game has settled, at most once every 15 seconds, unless the calling
    // task's `cancellation` has been stopped; never throws.
    QCoro::Task<> resumeAdminXPIfReady(AdminAuthorize authorize, std::stop_token cancellation = {});
    const QString& catchStatus() const { return m_adminCatchStatus; }
    bool xpEnabled() const { return m_adminXPEnabled; }
    quint64 xpApplications() const { return m_adminXPApplications; }
    // Empty unless the next-catch control is armed in a nuzlocke run.
    const CatchAuthorization& nuzlockeCatchAuthorization() const { return m_nuzlockeCatchAuthorization; }
    // The ordinary autosave observation's stamps of a game seen ready to save and seen settled.
    void noteReadiness(const prylfeatures::GameAutoSaveSample* sample, double now);

    // The operator may enter Radical Red's own cheat codes: pushed to a loaded Radical Red game when it
    // changes, and again at each load.
    void setRadicalRedAdmin(bool on);
    void applyRadicalRedAdmin();

private:
    // Whether a private edit may take the game now, from the open game menu unless `menuNeeded` is false;
    // changes nothing.
    bool admitsAdminEdit(bool menuNeeded) const;
    // Nothing else holds the game that an armed control runs in.
    bool keepsAdminControl(const QUuid& token) const;
    // The game plays on undisturbed and untouched by anything else: a gift or a resumption may take it.
    bool gameSettledForAdmin() const;

    // Leaves recovery: the edit's save is synchronised.
    void clearAdminRecovery();
    QCoro::Task<QString> synchronizeAdminSave();
    QCoro::Task<QString> storePendingAdminSave();
    QCoro::Task<QString> saveAdminEditAgain();

    // Guarded edits: cheat codes for one frame, or an item added to the bag.
    struct AdminItemSelection {
        int item = 0;
        int quantity = 0;
    };
    using AdminChange = std::variant<prylruntime::CheatCodeProgram, AdminItemSelection>;
    QCoro::Task<QString> performAdminMutation(AdminChange change, AdminAuthorize authorize);
    QCoro::Task<prylcore::GuardedRAMTransaction> planAdminItem(OwnedCartridge cartridge,
        std::shared_ptr<AdminNativeScope> scope, prylruntime::ReservedEmulatorSnapshot snapshot,
        AdminItemSelection selection);
    QCoro::Task<> runAdminCodesOnce(prylruntime::CheatCodeProgram program,
        std::shared_ptr<AdminNativeScope> scope, prylruntime::ReservedEmulatorSnapshot snapshot,
        double seconds);
    QCoro::Task<> applyAdminTransaction(
        prylcore::GuardedRAMTransaction transaction, std::shared_ptr<AdminNativeScope> scope, double seconds);
    // Ends an edit that failed: everything it held released, the game paused, and save recovery entered when
    // the change may be in the memory of the load still running.
    QCoro::Task<> endFailedAdminEdit(std::shared_ptr<AdminNativeScope> scope);

    // Leased controls: the game taken for arming one, proven idle, with the trainer ID of the admitted save's
    // lineage; none when the lineage gives no 4 bytes, and `identityMatches` false when the idle game's own
    // save is not the admitted one.
    struct AdminControlGame {
        prylruntime::ReservedEmulatorSnapshot snapshot;
        bool identityMatches = false;
        std::optional<Bytes> trainerID;
    };
    QCoro::Task<AdminControlGame> takeGameForControl(
        OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope);
    // An armed control gives the game back to the player: the reservation released, the scope ended.
    QCoro::Task<> returnGameAfterControl(
        std::shared_ptr<prylruntime::EmulatorSession> session, std::shared_ptr<AdminNativeScope> scope);
    // A control that failed while arming: `disarm` and the release each tried whatever the one before did,
    // the scope revoked (which ends what they could not) and the game no longer busy.
    QCoro::Task<> abandonControl(std::shared_ptr<prylruntime::EmulatorSession> session,
        std::shared_ptr<AdminNativeScope> scope,
        std::function<QCoro::Task<>(prylruntime::Reservation)> disarm);
    void setAdminEncounterStatus(const QString& status);
    struct EncounterWatch;
    static QCoro::Task<bool> watchEncounter(QPointer<PlayerAdminTools> tools,
        std::shared_ptr<EncounterWatch> watch, std::shared_ptr<const AdminWatch> task);
    struct BattleWatch;
    static QCoro::Task<bool> watchBattle(QPointer<PlayerAdminTools> tools, std::shared_ptr<BattleWatch> watch,
        std::shared_ptr<const AdminWatch> task);
    static QCoro::Task<bool> renewBattleXP5(QPointer<PlayerAdminTools> tools,
        std::shared_ptr<BattleWatch> watch, std::shared_ptr<const AdminWatch> task, std::uint64_t generation);
    bool ownsAdminBattle(const std::shared_ptr<AdminBattleLease>& lease) const;
    std::shared_ptr<AdminBattleLease>& adminLeaseSlot(prylruntime::BattleAdminKind kind);
    void endAdminBattle(const std::shared_ptr<AdminBattleLease>& lease);
    // The first call answers the arming's own operation; each later one asks the service for a new one.
    static QCoro::Task<std::string> authorizeNuzlockeCatch(QPointer<PlayerAdminTools> tools,
        std::weak_ptr<AdminBattleLease> lease, std::shared_ptr<std::optional<std::string>> firstOperation,
        prylservices::ServiceAdminNativeRequest arming, AdminAuthorize authorize);
    // Stores a published control and announces it, only when it changed.
    template <typename Value> void publishControl(Value& field, Value value)
    {
        if (field == value)
            return;
        field = std::move(value);
        m_surroundings.controlsChanged();
    }
    void setRecoveryPending(bool pending);

    const PlayerCore& m_core;
    Surroundings m_surroundings;
    // At most one private edit holds the game; its owner removes it, whatever revoked it.
    std::shared_ptr<AdminNativeScope> m_adminNativeScope;
    // Private-edit save recovery: the cartridge load that holds the edit and the digest of its completed
    // save. Not kept across launches.
    bool m_adminRecoveryPending = false;
    std::optional<QUuid> m_adminRecoveryToken;
    std::optional<std::string> m_adminRecoveryDigest;

    struct PendingEncounterGiftAttempt {
        std::string gift;
        QUuid token;
        prylservices::ServiceAdminNativeRequest wire;
    };
    QString m_adminEncounterStatus;
    std::shared_ptr<prylruntime::NextWildEncounterPermit> m_adminEncounterPermit;
    std::shared_ptr<AdminWatch> m_adminEncounterTask;
    bool m_adminEncounterIsGift = false;
    std::optional<PendingEncounterGiftAttempt> m_pendingEncounterGiftAttempt;
    std::optional<NuzlockeEncounterReceipt> m_nuzlockeEncounterReceipt;
    std::shared_ptr<AdminBattleLease> m_adminCatchLease;
    std::shared_ptr<AdminBattleLease> m_adminXPLease;
    QString m_adminCatchStatus;
    bool m_adminXPEnabled = false;
    quint64 m_adminXPApplications = 0;
    // Uptimes in seconds; 0: not since the last frame observed.
    double m_adminXPResumeReadyAt = 0;
    double m_adminXPResumeAfter = 0;
    double m_adminXPReadyAt = 0;
    CatchAuthorization m_nuzlockeCatchAuthorization;
    bool m_radicalRedAdminEntitled = false;
};

} // namespace quorhost
