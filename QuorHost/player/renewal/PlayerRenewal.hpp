#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/player/PlayerCore.hpp"

#include "PrylServices/ServiceGameProfile.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace quorhost {

// The joined character's changes while the model lives: the renewal of its credential with its game kept
// loaded, parking the game before another character is joined, and retiring the character the service reset
// or moved. A QObject only so that its coroutines can tell whether it still exists.
class PlayerRenewal : public QObject {
public:
    // What the player's screen shows now.
    struct Screen {
        bool loaded = false;
        bool busy = false;
        bool paused = true;
        bool showingLibrary = false;
        // The game stopped producing frames and its session was abandoned.
        bool gameUnresponsive = false;
        // An automatic save owns the game.
        bool autosaveRunning = false;
    };
    // What renewal and parking need of the rest of the model.
    struct Surroundings {
        std::function<Screen()> screen;
        std::function<void(bool)> setBusy;
        // The player's message: the words of a save before leaving that could not be made.
        std::function<QString()> message;
        std::function<void(bool)> setPaused;
        std::function<void(bool)> setShowingLibrary;
        std::function<void(bool)> setWantsPlayback;
        std::function<void()> closeGameMenu;
        // The game stops taking saves and keys; `advanceLifecycle` also ends the work begun under it.
        std::function<void(bool advanceLifecycle)> closeSaveAdmission;
        // Waits for the save started on leaving the foreground, if one runs.
        std::function<QCoro::Task<>()> waitForBackgroundSave;
        // Stores the saves the game completed; false when they were not stored.
        std::function<QCoro::Task<bool>()> storePendingSave;
        // Leaves the game for the library, saving it first.
        std::function<QCoro::Task<>()> returnToLibrary;
        std::function<QCoro::Task<>()> reconcilePlayback;
        // A private edit holds the game, or its save is still in recovery.
        std::function<bool()> adminHoldsGame;
        // The nuzlocke run's owner; letting go of it returns it.
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> releaseNuzlockeOwner;
        // The failure of the character's nuzlocke run holds the game.
        std::function<void(bool)> setNuzlockeFailure;
        // The joined character takes the renewed profile and expiry.
        std::function<void(const prylservices::ServiceProfileJoin&)> renewCharacter;
        // The model plays for no character any more.
        std::function<void()> dropCharacter;
        // Pushes the character's migration obedience into the running game again.
        std::function<QCoro::Task<>()> applyMigrationObedience;
        std::function<void()> clearCartridgePresentation;
        std::function<void()> stopTradeMonitor;
        // The model's own frame clock stops for good.
        std::function<void()> stopDisplayLink;
    };

    PlayerRenewal(const PlayerCore& core, Surroundings surroundings);
    ~PlayerRenewal() override;

    // The character's credential is renewed while its game stays loaded: the first pauses and settles the
    // game (a waiting save is persisted first), the second installs the renewed credential and resumes.
    QCoro::Task<> pauseForProfileRenewal();
    QCoro::Task<> applyProfileRenewal(
        prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server);

    // Before another character is joined or the character list is shown: saves what must be saved, retires
    // the online session and unloads the cartridge; refuses with a message while something is unfinished.
    QCoro::Task<> parkForProfileSwitch();
    // The parked game lets go of the screen, the save session and the scene.
    void releaseParkedGame();
    // The service reset the character, or moved it to another region or deleted it (`takenAway`): drops it
    // at once, without saving.
    QCoro::Task<> retireAfterServerReset(std::string profileID, bool takenAway);

private:
    const PlayerCore& m_core;
    Surroundings m_surroundings;
};

} // namespace quorhost
