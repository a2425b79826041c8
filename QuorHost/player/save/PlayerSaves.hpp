#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/save/BackgroundSaveScope.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveScheduler.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/LocalSaveStore.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace prylfeatures {
struct FireRedAutoSaveDriver;
}

namespace quorhost {

// The player's saves: storing what the running game completes and the hub's synchronisation retry, the
// automatic save the game is made to perform itself, the save before leaving the game, and the save started
// when the window goes inactive. A QObject only so that its coroutines can tell whether it still exists.
class PlayerSaves : public QObject {
public:
    // What the app gives the save on leaving the foreground and the automatic saves.
    struct Environment {
        // Whether the game of a cartridge can be made to save itself before the window goes inactive; empty:
        // the save drivers' own list.
        std::function<bool(const std::string& romSHA1)> supportsBackgroundSave;
        // How long that save may take before it is given up.
        std::chrono::milliseconds backgroundSaveLimit;
        // The device's uptime in seconds; empty: the system's.
        std::function<double()> uptime;
    };
    // What the player's screen shows now, and how the game stands.
    struct Screen {
        bool loaded = false;
        bool paused = true;
        bool busy = false;
        bool saving = false;
        bool wantsPlayback = false;
        bool saveAdmissionAllowed = false;
        bool menuPresented = false;
        bool showingLibrary = false;
        bool importerPresented = false;
        bool audioInterruptionPending = false;
        bool meetingOpen = false;
        bool gameUnresponsive = false;
        bool nuzlockeFailure = false;
    };
    using NativeEventHandler = std::function<void(const prylruntime::NativeFrameObservationEvent&)>;
    // What the saves need of the rest of the model.
    struct Surroundings {
        std::function<Screen()> screen;
        // The game takes the player's input now.
        std::function<bool()> acceptsInput;
        std::function<QString()> message;
        std::function<void(const QString&)> setMessage;
        std::function<QString()> saveStatus;
        std::function<void(const QString&)> setSaveStatus;
        // Publishes whether a save is being stored.
        std::function<void(bool)> setSaving;
        std::function<void(bool)> setPaused;
        // The player no longer wants the game to play.
        std::function<void()> withdrawPlayback;
        // The game stops taking saves until playback is reconciled.
        std::function<void()> withholdSaveAdmission;
        // Closes the game's save admission and advances the lifecycle.
        std::function<void()> closeSaveAdmission;
        std::function<QCoro::Task<>()> reconcilePlayback;
        // Takes the held keys from the game; `playsThrough`: only until a reservation ends.
        std::function<void(bool playsThrough)> withdrawKeys;
        // Hands the held keys to the game again.
        std::function<void()> handKeysBack;
        // The meeting detector, whose observation of the game's frames the automatic save follows.
        std::function<void()> stopObservation;
        std::function<QCoro::Task<>(
            prylcore::CartridgeImage rom, std::uint64_t generation, std::string romID)>
            startObservation;
        std::function<void(NativeEventHandler)> observeNativeEvents;
        // The loaded cartridge's save profile and identifier, and the presence publisher's load of it.
        std::function<const prylruntime::GameSaveProfile*()> saveProfile;
        std::function<std::optional<std::string>()> saveROMID;
        std::function<std::optional<WorldPresenceCartridge>()> worldPresenceCartridge;
        std::function<std::shared_ptr<prylruntime::LocalSaveStore>()> localSaves;
        std::function<std::shared_ptr<prylruntime::BatterySaveStore>()> batterySaves;
        // A trade's controlled gameplay holds the game; waits for the battery write it has in flight, if any,
        // however that ends.
        std::function<bool()> controlledGuest;
        std::function<QCoro::Task<>()> controlledWriteFinished;
        // Someone else stores the saves the game makes now: a trade's controlled gameplay, a start the model
        // drives, the save after a geography repair, or a private edit.
        std::function<bool()> othersStoreSaves;
        // A new character's scripted first save or the save after a geography repair runs: the start that
        // made that save resumes the game after it.
        std::function<bool()> resumesItsOwnSave;
        // Takes a battery save as a new character's scripted first save when it is that save of its load;
        // throws when such a save is not the game's first.
        std::function<void(const prylruntime::CompletedBatterySave& battery)> captureFirstSave;
        // The nuzlocke run's owner, none without a run, and whether the run asked for a save.
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        std::function<bool()> nuzlockeSaveNeeded;
        // The private tools follow the game's readiness to save and the saves that hold an edit.
        std::function<void(const prylfeatures::GameAutoSaveSample*, double now)> noteReadiness;
        std::function<void(const QUuid& token, const prylruntime::ValidatedSaveImage& image)>
            noteCompletedSave;
        // A ferry departure holds the game's save it leaves from.
        std::function<bool()> hasHeldFerrySource;
        // The services leave the active scene without reconciling playback themselves.
        std::function<void()> leaveServicesScene;
        std::function<void()> autosavingChanged;
        std::function<void()> saveExitNoticeChanged;
    };

    PlayerSaves(const PlayerCore& core, Environment environment, Surroundings surroundings);
    ~PlayerSaves() override;

    // A commit of the pending save runs; one that lets the game play through the upload.
    bool commitRunning() const { return m_saveTask != nullptr; }
    bool savingWhilePlaying() const { return m_savingWhilePlaying; }
    // Published while the game is made to save itself: an automatic save, the save before leaving or a
    // private edit's save.
    bool autosaving() const { return m_autosaving; }
    void setAutosaving(bool value);
    // An automatic save runs; one that lets the player play on while the game saves.
    bool autosaveRunning() const { return m_autoSaveTask != nullptr; }
    bool autosavePlaysThrough() const { return m_autoSavePlaysThrough; }
    // An automatic save holds the game, or the save before leaving asked for one.
    bool autosaveHoldsGame() const
    {
        return (m_autoSaveTask && !m_autoSaveBackgroundWrite) || m_autoSaveLeaving;
    }
    // Gives up the game an automatic save holds, which can no longer run.
    void cancelAutosaveReservation();
    // The reader of the loaded cartridge's save state; none for a game the save drivers cannot drive.
    const std::optional<prylfeatures::GameAutoSaveSession>& autosaveSession() const
    {
        return m_autoSaveSession;
    }
    // A save made outside the automatic save counts as completed on the next sample.
    void markSaveCompleted() { m_autoSaveCompleted = true; }
    // The uptime on which automatic saves are timed.
    double uptime() const;

    // Set when leaving the game stopped because its save could not finish; cleared by the next attempt.
    const std::optional<QString>& saveExitNotice() const { return m_saveExitNotice; }
    // The cartridge is put away: its leaving notice and readiness warning go with it.
    void unloadCartridge();

    // Set while a save started on leaving the foreground runs; it holds its time to run until it ends or is
    // given up.
    bool backgroundSaveRunning() const { return m_backgroundSave != nullptr; }
    bool backgroundExecutionHeld() const { return m_backgroundExecution; }

    // From the per-frame work: stores a save the running game completed, unless someone else stores it.
    void handOffPendingSave();
    // Commits the pending saves on the device and has the hub admit a battery save; false when it failed,
    // the game changed or the hub held it. One commit at a time: later callers get the running one's result.
    // `playing`: the game plays through the upload.
    QCoro::Task<bool> persistPendingSave(bool playing);
    // Resumes a game held paused once the hub's synchronisation retry is due.
    QCoro::Task<> retrySaveSynchronizationIfNeeded();

    // Makes the game save itself through its own SAVE menu or a direct save, proves and stores that save and
    // tells the scheduler; false after any failure, which gives the game back and keeps what was written.
    QCoro::Task<bool> runOrdinaryAutosave(
        prylfeatures::GameAutoSaveReason reason, prylfeatures::GameAutoSaveSession observer, QUuid token);
    // Prepares the reader of a newly loaded cartridge's save state, kept while that load is the owned one.
    QCoro::Task<> prepareAutosaveSession(prylcore::CartridgeImage rom, QUuid token);
    // Decides on every observed frame whether the game should save itself, and starts the save.
    void installAutosaveObservation();

    // The save before leaving: waits for a running automatic save, stores what the session holds and asks
    // the game for one more save; false when leaving must stop.
    QCoro::Task<bool> saveBeforeLeavingGame(bool forceSave);

    // Whether the window going inactive should start a save, and whether the game can make one.
    bool wantsBackgroundSave() const;
    bool supportsBackgroundSave(const std::string& romSHA1) const;
    // The save on leaving the foreground: the save before leaving under a time limit, then the game paused,
    // what it wrote stored and the hub suspended.
    QCoro::Task<> runBackgroundSave();
    QCoro::Task<> waitForBackgroundSave();

private:
    static constexpr const char* notReadyToSaveText
        = "The game is not ready to save. Return to the game, finish any dialogue or battle, then try again.";
    static constexpr const char* unfinishedSaveText
        = "The save did not finish. Return to the game and try again before changing characters.";
    static constexpr const char* progressStillOpenText = "Your current progress is still open";
    static constexpr const char* autosaveRetryText = "Automatic save will retry when the game is ready";

    // Stores the completed save first, else the battery save, and has the hub admit it; throws what failed.
    QCoro::Task<bool> commitPendingSave(std::optional<prylruntime::CompletedGameSave> completed,
        std::optional<prylruntime::CompletedBatterySave> battery, bool playing);
    QCoro::Task<> failPendingSave(std::string reason);
    // Acknowledges the battery save of `digest` while the session still holds exactly that one.
    static QCoro::Task<> acknowledgeBatterySave(
        QPointer<PlayerSaves> saves, std::string digest, std::uint64_t generation);
    // The hub's step once an upload made while playing is journaled: the game runs on with the held keys.
    static QCoro::Task<> continueWhilePlaying(
        QPointer<PlayerSaves> saves, std::string digest, std::uint64_t generation);
    QCoro::Task<> proveCommittedWorld(
        WorldPresenceCartridge cartridge, Bytes save, std::uint64_t generation, bool preservingSaveSession);
    // Stops the sound, the read-aloud and the overlay while the game stands still for a save.
    void quietCompanions();

    bool mayContinueOrdinaryAutosave(const QUuid& token, std::uint64_t lifecycle) const;
    // A run that gave up gives the game back as it found it: the start menu `driver` opened is closed, under
    // the run's input reservation or, where that was taken away, under a new one. Never throws.
    QCoro::Task<> closeMenuLeftOpen(prylfeatures::FireRedAutoSaveDriver& driver, QUuid token);
    void prepareGameForAutosave(bool playsThrough);
    // Waits while a direct save writes on its own and the player plays on.
    QCoro::Task<> awaitBackgroundWrite(
        QUuid token, std::uint64_t request, std::chrono::steady_clock::time_point deadline);
    void observeOrdinaryAutosave(const prylruntime::NativeFrameObservationEvent& event);
    // Hands a new game standing in the overworld to the save hub; false when the game was stopped because
    // the hub could not prepare it.
    bool observeNewCampaign(
        const prylfeatures::GameAutoSaveSample& sample, const prylcore::NativeMemoryCapture& capture);
    void startOrdinaryAutosave(prylfeatures::GameAutoSaveReason reason);
    QCoro::Task<> runAutosaveTask(std::shared_ptr<QPromise<bool>> task,
        prylfeatures::GameAutoSaveReason reason, prylfeatures::GameAutoSaveSession observer, QUuid token);

    // The leaving handshake on a deciding frame; true when the frame's work ends there.
    bool answerLeaveRequest(const prylfeatures::GameAutoSaveSample& sample);
    // The save before leaving: asks the observation for one more save and waits for it.
    QCoro::Task<bool> requestLeavingSave(bool forceSave, OwnedCartridge cartridge);
    bool leavingSaveMayWait(const QUuid& token) const;
    void withdrawLeaveRequest();
    // Leaving stopped before the save could start or finish: says why and keeps the notice in the menu.
    void refuseLeaving(const QString& status, const QString& message);
    void setSaveExitNotice(std::optional<QString> notice);
    // Whether a refusal to leave, or a message that may be one, shows.
    bool showsLeavingRefusal() const;
    // The game of `token` is idle and may save again: a refusal to leave that said it could not save no
    // longer holds, and its texts go.
    void retireLeavingRefusals(const QUuid& token);

    // The save on leaving the foreground still holds its time for the owned cartridge.
    bool permitsBackgroundSave() const;
    void expireBackgroundSave(const QUuid& id);
    void endBackgroundExecution();

    const PlayerCore& m_core;
    const Environment m_environment;
    Surroundings m_surroundings;

    // Set while a commit runs; later callers wait for its result.
    std::shared_ptr<QPromise<bool>> m_saveTask;
    bool m_savingWhilePlaying = false;

    prylfeatures::GameAutoSaveScheduler m_autoSaveScheduler;
    prylruntime::Reservation m_autoSaveReservation;
    bool m_autoSavePlaysThrough = false;
    bool m_autoSaveBackgroundWrite = false;
    bool m_autoSavePlayedThrough = false;
    bool m_autoSaveCompleted = false;
    // The reader of the loaded cartridge's save state; none for a game the save drivers cannot drive.
    std::optional<prylfeatures::GameAutoSaveSession> m_autoSaveSession;
    // Set while an automatic save runs; finished with its result.
    std::shared_ptr<QPromise<bool>> m_autoSaveTask;
    bool m_autosaving = false;

    // The leave request: set by the save before leaving, answered by the autosave observation or its task.
    bool m_autoSaveLeaving = false;
    bool m_autoSaveLeaveRequested = false;
    bool m_autoSaveLeaveDone = false;
    bool m_autoSaveForceBeforeLeave = false;
    std::optional<bool> m_autoSaveLeaveResult;
    // The game on that cartridge token could not save when the player tried to leave.
    struct SaveReadinessWarning {
        QUuid cartridge;
    };
    std::optional<SaveReadinessWarning> m_saveReadinessWarning;
    std::optional<QString> m_saveExitNotice;

    // Set while a save started on leaving the foreground runs; finished when it ends.
    std::shared_ptr<QPromise<void>> m_backgroundSave;
    std::optional<BackgroundSaveScope> m_backgroundSaveScope;
    std::unique_ptr<QTimer> m_backgroundSaveWatchdog;
    // Held from the start of a save on leaving the foreground until it ends or is given up.
    bool m_backgroundExecution = false;
};

} // namespace quorhost
