#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/player/PlayerCore.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorhost {

class RecoveryPresenceLease;

// The nuzlocke run of the joined character as the model holds it: the run's owner and its hooks into the
// running game, the recovery of a run that failed or ended, and the run's area record. A QObject so that its
// coroutines and the owner's hooks, which hold it across a suspension, can tell once it is gone.
class PlayerNuzlockeRun : public QObject {
public:
    // The owner a nuzlocke character's run starts with, given by the app's environment.
    using GivenOwner = std::function<std::shared_ptr<QuorNuzlockeOwner>(const JoinedCharacter&)>;
    // The operation a catch under the operator's next-catch control is attributed to.
    using CatchAuthorization = std::function<QCoro::Task<std::string>()>;

    // What the run needs of the rest of the model.
    struct Surroundings {
        // The run failed or ended while the game ran: the game stops taking saves and keys and is paused.
        std::function<void()> holdGame;
        // The run was settled with the service: the game is no longer held.
        std::function<void()> releaseGame;
        // The run is over: the game is put away into the library, its save session inactive.
        std::function<void()> putGameAway;
        std::function<QCoro::Task<>()> reconcilePlayback;
        std::function<void(const QString&)> showMessage;
        // Shown both over the game and in the library.
        std::function<void(const QString&)> announce;
        // The operation of the operator-armed encounter granted for that load and generation, while it has
        // not expired.
        std::function<std::optional<std::string>(const QUuid& token, std::uint64_t generation)>
            grantedEncounter;
        // The game took that load's and generation's granted encounter.
        std::function<void(const QUuid& token, std::uint64_t generation)> encounterUsed;
        // Empty unless the next-catch control is armed in this run.
        std::function<CatchAuthorization()> catchAuthorization;
        // The run answered a native event the game waited on: the held keys are handed to it again.
        std::function<void()> acknowledgeInput;
        std::function<void()> areaTrackerChanged;
    };

    PlayerNuzlockeRun(const PlayerCore& core, std::string bundleIdentifier, GivenOwner givenOwner,
        Surroundings surroundings);
    ~PlayerNuzlockeRun();

    const std::shared_ptr<QuorNuzlockeOwner>& owner() const { return m_owner; }
    // The owner the environment gives a nuzlocke character's run, made once the model's services are built.
    void adoptGivenOwner();
    // Lets go of the run's owner (which the caller has closed or retired); returns it.
    std::shared_ptr<QuorNuzlockeOwner> releaseOwner();
    // The run asked for a save; cleared once the service accepted one.
    bool saveNeeded() const { return m_saveNeeded; }
    void saveAccepted() { m_saveNeeded = false; }
    bool recoveryRunning() const { return m_recoveryRunning; }
    // The last open settled the run's pending checkpoint with the service instead of loading the game.
    bool recoveredAtOpen() const { return m_recoveredAtOpen; }
    void forgetRecoveryAtOpen() { m_recoveredAtOpen = false; }

    // Before a cartridge is loaded for a nuzlocke character: refuses what the rules cannot run, makes the
    // run's owner, settles a checkpoint an interrupted session left (and then refuses the load), and gives
    // the run's randomizer seed; none for any other character.
    QCoro::Task<std::optional<Bytes>> prepareBeforeLoad(prylcore::CartridgeImage rom, std::string romID);
    // Binds a nuzlocke character's run to the loaded game before a start (a new game's, or the continue of a
    // saved one) runs its frames: a seeded game runs none before its run is bound. Nothing for another
    // character.
    QCoro::Task<> bindBeforeStart(std::shared_ptr<prylruntime::EmulatorSession> session);
    // The run that checks and records a save the hub commits to the service: none for a character that
    // plays no nuzlocke run; NuzlockeSessionError when a nuzlocke character's run has no owner.
    std::shared_ptr<QuorNuzlockeOwner> saveCommitOwner() const;
    // The final save of an ended replacement-region run is in: closes the run (a failed close is ignored)
    // and puts the game away into the library. Nothing unless `owner` is still the model's run.
    QCoro::Task<> finishReplacementRun(std::shared_ptr<QuorNuzlockeOwner> owner);

    const std::optional<prylfeatures::NuzlockeServerSnapshot>& areaTrackerSnapshot() const
    {
        return m_areaTrackerSnapshot;
    }
    const QString& areaTrackerMessage() const { return m_areaTrackerMessage; }
    bool areaTrackerLoading() const { return m_areaTrackerLoading; }
    // Loads the run's area record through the nuzlocke owner; one load at a time.
    QCoro::Task<> refreshAreaTracker();

private:
    // The run's own owner for the joined character, its hooks connected to the model; the owner's error
    // when its folder or profile refuses one.
    std::shared_ptr<QuorNuzlockeOwner> makeRunOwner();
    // The run failed or ended while the game ran: the game is held and its pending checkpoint settled.
    void holdRecovery();
    static QCoro::Task<> recoverHeld(QPointer<PlayerNuzlockeRun> self,
        std::shared_ptr<QuorNuzlockeOwner> owner, JoinedCharacter character);
    // The run is over: the hub lets go of the game and the run's owner is dropped.
    void endRun();
    // The run still exists and its model still plays `character`.
    static bool playsCharacter(const QPointer<PlayerNuzlockeRun>& self, const std::string& character);
    // A sender of the run's save actions through the save client, while the same character plays in an
    // active scene (`online`: and the service is online) and `lease`, when given, is live.
    static QuorNuzlockeOwner::SaveTransport saveSender(QPointer<PlayerNuzlockeRun> self,
        std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease);
    static QCoro::Task<pryltrade::ServiceSaveReply> sendSaveAction(QPointer<PlayerNuzlockeRun> self,
        std::string character, bool online, std::shared_ptr<RecoveryPresenceLease> lease,
        pryltrade::ServiceSaveAction action);
    std::shared_ptr<RecoveryPresenceLease> makeRecoveryLease(
        const std::string& rom, const std::string& character);
    // The run owner's hooks into the running game.
    static QCoro::Task<std::optional<std::string>> authorizeCapture(
        QPointer<PlayerNuzlockeRun> self, std::string character, prylcore::NuzlockeNativeEvent event);
    void eventAcknowledged(const prylcore::NuzlockeNativeEvent& event);
    static QCoro::Task<> quarantineDead(QPointer<PlayerNuzlockeRun> self, std::string character,
        std::set<prylfeatures::NuzlockePokemonID> dead, prylruntime::Reservation reservation);
    void setAreaTracker(
        std::optional<prylfeatures::NuzlockeServerSnapshot> snapshot, QString message, bool loading);

    const PlayerCore& m_core;
    const std::string m_bundleIdentifier;
    const GivenOwner m_givenOwner;
    Surroundings m_surroundings;
    std::shared_ptr<QuorNuzlockeOwner> m_owner;
    bool m_saveNeeded = false;
    bool m_recoveryRunning = false;
    bool m_recoveredAtOpen = false;
    std::optional<prylfeatures::NuzlockeServerSnapshot> m_areaTrackerSnapshot;
    QString m_areaTrackerMessage;
    bool m_areaTrackerLoading = false;
};

} // namespace quorhost
