#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/PlayerDisplayLink.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

class GameFrameSource;
class PlayerStage;

// Playback of the running game: the player's wish to play reconciled with everything that may hold the game,
// the window's activity, the per-frame work that hands the game's frames to the display, the frame clock
// that runs it while the display does not, and the watch for a game that stopped answering. A QObject only
// so that its coroutines can tell whether it still exists.
class PlayerPlayback : public QObject {
public:
    // What playback needs of the rest of the model.
    struct Surroundings {
        // Advances the lifecycle, so that work begun under the older generation stops; answers the new one.
        std::function<std::uint64_t()> advanceLifecycle;
        // The window's activity changed.
        std::function<void(bool active)> noteSceneActive;
        // The meeting menu is open; a link battle owns the game.
        std::function<bool()> meetingOpen;
        std::function<bool()> battlePresented;
        // The meeting detector's observation of the game's frames.
        std::function<void()> stopMeetingDetector;
        std::function<QCoro::Task<>(
            prylcore::CartridgeImage rom, std::uint64_t generation, std::string romID)>
            startMeetingDetector;
        // The meetings stop detecting, and the ferry and the meetings let go of what an ended lifecycle
        // began.
        std::function<void()> stopMeetingDetection;
        std::function<void()> lifecycleEnded;
        // The follower's message shows; whether it keeps the game; it is retired.
        std::function<bool()> followerTalking;
        std::function<bool()> followerTalkKeeps;
        std::function<void()> retireFollowerTalk;
        // A private edit holds the game; it is revoked; its save is in recovery; the tools' admission closes.
        std::function<bool()> adminEditing;
        std::function<void()> revokeAdminEdit;
        std::function<bool()> adminRecoveryPending;
        std::function<void()> closeAdminAdmission;
        // The saves: a commit lets the game play through; the save on leaving the foreground; the automatic
        // save's hold on the game; storing what the session holds; the save before leaving.
        std::function<bool()> savingWhilePlaying;
        std::function<bool()> backgroundSaveRunning;
        std::function<bool()> wantsBackgroundSave;
        std::function<bool(const std::string& romSHA1)> supportsBackgroundSave;
        std::function<QCoro::Task<>()> runBackgroundSave;
        std::function<QCoro::Task<>()> waitForBackgroundSave;
        std::function<void()> cancelAutosaveReservation;
        std::function<bool()> autosaveHoldsGame;
        std::function<QCoro::Task<bool>()> storePendingSave;
        std::function<QCoro::Task<bool>()> saveBeforeLeaving;
        std::function<void()> handOffPendingSave;
        // The keys: the gamepads are read, the held keys sent, or taken from the game with nothing submitted.
        std::function<void()> readControllers;
        std::function<void()> sendKeys;
        std::function<void()> withdrawKeys;
        // The nuzlocke run's owner, none without a run, and its preparation of a cartridge before it loads.
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        std::function<QCoro::Task<std::optional<Bytes>>(prylcore::CartridgeImage rom, std::string romID)>
            prepareNuzlockeLoad;
        // What a reload of the owned cartridge needs: its battery save, the extended view's painter, the
        // character's migration obedience and the scripted first save's load.
        std::function<std::shared_ptr<prylruntime::BatterySaveStore>()> batterySaves;
        std::function<void(const prylcore::CartridgeImage& rom)> installExtendedViewPainter;
        std::function<QCoro::Task<>()> applyMigrationObedience;
        std::function<void(const QUuid& token)> keepFirstSaveOnlyFor;
        // The menu opening over the game shuts the chat panel and recomputes its trade peers.
        std::function<void()> collapseChat;
        std::function<void()> refreshTradePeers;
    };

    PlayerPlayback(const PlayerCore& core, PlayerStage& stage, GameFrameSource& displayFrames,
        Surroundings surroundings);
    ~PlayerPlayback() override;

    // The game takes the player's input now.
    bool acceptsInput() const;
    QCoro::Task<> setPlaying(bool playing);
    // Brings playback in line with the player's wish, the window and whatever holds the game.
    QCoro::Task<> reconcilePlayback();
    QCoro::Task<> setMenuPresented(bool presented);
    QCoro::Task<> setImporterPresented(bool presented);
    // Saves the running game (the save before leaving) and stops the session; then readyToQuit turns true.
    QCoro::Task<> prepareToQuit();
    // The game stops taking saves and keys; `advanceLifecycle` also ends the work begun under it.
    void closeSaveAdmission(bool advanceLifecycle);
    // Stops the sound, the read-aloud and the overlay.
    void stopCompanions();
    // Hands a loaded cartridge to the display and the companions; `save`: the battery save it was loaded
    // with.
    void bindCartridgePresentation(const OwnedCartridge& cartridge, const std::optional<Bytes>& save);

    // The window's activity (visible, not minimised, session unlocked), not the keyboard focus.
    QCoro::Task<> setSceneActive(bool active);
    // Set while the scene-activity path changes the hub's policy itself and reconciles on its own.
    bool updatingScenePolicy() const { return m_updatingScenePolicy; }
    // The services' scene changes without their policy reaction reconciling playback.
    void setServicesSceneActive(bool active);

    // The per-frame work: persists a waiting battery save, submits the held keys, and hands the next frame
    // to the display.
    void tick();
    // On the event loop's next turn: the wish to play, if still held, is withdrawn and playback reconciled.
    void withdrawPlaybackSoon();
    const std::optional<prylcore::FrameSnapshot>& frame() const { return m_frame; }
    // The presence publisher's load of the owned cartridge.
    const std::optional<WorldPresenceCartridge>& worldPresenceCartridge() const
    {
        return m_worldPresenceCartridge;
    }
    void setFrame(std::optional<prylcore::FrameSnapshot> frame);
    // From the per-frame work: the session's watch, which abandons a game that stopped responding.
    void watchForUnresponsiveGame();

    // The model's own frame clock; none once the character was parked or retired.
    const PlayerDisplayLink* displayLink() const { return m_displayLink.get(); }
    bool fallbackClockRunning() const;
    void retireFrameClock() { m_displayLink.reset(); }
    // The display's refreshes, and the own clock (created paused) while the display does not own the clock,
    // run the per-frame work; after the stop neither does.
    void startFrameWork();
    void stopFrameWork();

private:
    void displayLinkUpdate(double interval, double target);
    void pauseDisplayLink(bool paused);
    void reconcileFallbackClock();
    void reportPlaybackFailures();
    QCoro::Task<> applySceneToCompanions(bool active);
    // Loads the owned cartridge again into a session that no longer holds it.
    QCoro::Task<> reloadMissingNativeCartridge();
    // Proves the saved game of the presence publisher's load from a save image, then hands it over.
    QCoro::Task<> proveSavedWorld(WorldPresenceCartridge loaded, std::optional<Bytes> save);

    const PlayerCore& m_core;
    PlayerStage& m_stage;
    GameFrameSource& m_displayFrames;
    Surroundings m_surroundings;

    std::optional<prylcore::FrameSnapshot> m_frame;
    std::optional<WorldPresenceCartridge> m_worldPresenceCartridge;
    std::unique_ptr<PlayerDisplayLink> m_displayLink;
    bool m_updatingScenePolicy = false;
};

} // namespace quorhost
