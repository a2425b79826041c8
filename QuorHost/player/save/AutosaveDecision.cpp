/*
 * Answers from a snapshot of the game's state whether frames may run beside or for an autosave,
 * whether one may start, and which reason it carries. Nothing is kept between calls.
 */
#include "QuorHost/player/save/AutosaveDecision.hpp"

namespace quorhost {

bool runsBesideAutosave(const AutosaveFrameState& state)
{
    return state.progression == prylruntime::NativeFrameProgression::autonomous && state.sceneActive
        && state.loaded && !state.paused && state.saveAdmissionAllowed && !state.audioInterruptionPending
        && !state.importerPresented && !state.showingLibrary && !state.menuPresented && !state.busy
        && !state.meetingOpen && !state.controlledGameplay;
}

// A permitted background save stands in for an active scene and outweighs a pending audio
// interruption; leaving stands in for accepted input.
bool runsForAutosave(const AutosaveFrameState& state)
{
    const bool playable = state.progression == prylruntime::NativeFrameProgression::autonomous
        && (state.sceneActive || state.backgroundSavePermitted) && state.loaded
        && (!state.audioInterruptionPending || state.backgroundSavePermitted) && !state.importerPresented
        && !state.meetingOpen && !state.controlledGameplay;
    return playable && (state.acceptsInput || state.leaving);
}

bool mayStartAutosave(const AutosaveStartState& state)
{
    // Leaving overrides none of these conditions, only the busy state and the menu below.
    if (!state.running || !state.hubAllows || state.savePending || state.commitRunning || state.tradeHoldsGame
        || state.saving)
        return false;
    if (state.busy && !state.leaving)
        return false;
    return !state.menuPresented || state.leaving;
}

std::optional<prylfeatures::GameAutoSaveReason> autosaveReason(
    std::optional<prylfeatures::GameAutoSaveReason> scheduled, const AutosaveOverrides& overrides)
{
    using prylfeatures::GameAutoSaveReason;
    // A needed save that is not ready keeps the scheduled reason. After a failure, or when no save
    // may start, only a forced leave replaces it.
    if (overrides.nuzlockeSaveNeeded && !overrides.nuzlockeFailure && overrides.mayStart) {
        if (overrides.forcedLeaveReady)
            return GameAutoSaveReason::leaving;
        return overrides.readyToSave ? std::optional(GameAutoSaveReason::battle) : scheduled;
    }
    return overrides.forcedLeaveReady ? std::optional(GameAutoSaveReason::leaving) : scheduled;
}

} // namespace quorhost
