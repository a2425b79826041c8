#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveScheduler.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"

#include <optional>

namespace quorhost {

// The player model's state on one observed frame, as far as the automatic save cares.
struct AutosaveFrameState {
    prylruntime::NativeFrameProgression progression = prylruntime::NativeFrameProgression::autonomous;
    bool sceneActive = false;
    // The save on leaving the foreground still holds its time for this cartridge.
    bool backgroundSavePermitted = false;
    bool loaded = false;
    bool paused = false;
    bool saveAdmissionAllowed = false;
    bool audioInterruptionPending = false;
    bool importerPresented = false;
    bool showingLibrary = false;
    bool menuPresented = false;
    bool busy = false;
    bool meetingOpen = false;
    bool controlledGameplay = false;
    bool acceptsInput = false;
    bool leaving = false;
};

// Whether the game runs freely for the player while an automatic save writes in the background.
bool runsBesideAutosave(const AutosaveFrameState& state);
// Whether the game counts as running when deciding to save; a game the leaving player no longer plays still
// does, so that it can save on the way out.
bool runsForAutosave(const AutosaveFrameState& state);

// What else may hold an automatic save back on a frame.
struct AutosaveStartState {
    bool running = false;
    bool hubAllows = false;
    // A completed game save or battery save waits to be stored.
    bool savePending = false;
    bool commitRunning = false;
    // A trade preparation or controlled trade gameplay owns the game.
    bool tradeHoldsGame = false;
    bool saving = false;
    bool busy = false;
    bool menuPresented = false;
    bool leaving = false;
};

// Busy or under a menu, the game saves only because the player is leaving.
bool mayStartAutosave(const AutosaveStartState& state);

// What may turn the scheduler's answer on a frame into a save now.
struct AutosaveOverrides {
    bool mayStart = false;
    bool readyToSave = false;
    // The player leaves with a save demanded and the request for it is out.
    bool forcedLeaveReady = false;
    bool nuzlockeSaveNeeded = false;
    bool nuzlockeFailure = false;
};

// A nuzlocke run that asks for a save gets one at the next ready frame even when the scheduler sees none
// due; a failed run asks for nothing, as it is held for recovery.
std::optional<prylfeatures::GameAutoSaveReason> autosaveReason(
    std::optional<prylfeatures::GameAutoSaveReason> scheduled, const AutosaveOverrides& overrides);

} // namespace quorhost
