// When the player model lets the game save itself: whether an observed frame counts as the game running,
// beside a save writing in the background and when deciding to save, what else holds a save back, and what
// turns the scheduler's answer into a save now.

#include "QuorHost/player/save/AutosaveDecision.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {
namespace {

using prylruntime::NativeFrameProgression;

// A game running in the foreground with nothing over it.
AutosaveFrameState runningGame()
{
    // Only the flags that must be true for a running game are set; the rest, such as progression,
    // paused and busy, keep the defaults of AutosaveFrameState. The first row below, which changes
    // nothing and expects true twice, is what proves those defaults block neither answer.
    AutosaveFrameState state;
    state.sceneActive = true;
    state.loaded = true;
    state.saveAdmissionAllowed = true;
    state.acceptsInput = true;
    return state;
}

// One change to a running game and the two answers expected for it: besideSave from
// runsBesideAutosave, forDecision from runsForAutosave. Neither follows from the other: a paused
// game gives false and true, a game not accepting keys true and false.
struct FrameCase {
    std::string name;
    std::function<void(AutosaveFrameState&)> change;
    bool besideSave;
    bool forDecision;
};

TEST(AutosaveDecision, WhetherAnObservedFrameCountsAsTheGameRunning)
{
    // Pausing, closed saving, the library, a menu and being busy stop the game from counting as
    // running beside a save, yet leave the decision's answer true. A menu and being busy can still
    // hold the save back later, as mayStartAutosave has its own rows for them.
    const std::vector<FrameCase> cases {
        { "nothing over the game", [](auto&) {}, true, true },
        { "a scripted frame", [](auto& s) { s.progression = NativeFrameProgression::reserved; }, false,
            false },
        { "a frame draining a save", [](auto& s) { s.progression = NativeFrameProgression::saveDrain; },
            false, false },
        { "the scene inactive", [](auto& s) { s.sceneActive = false; }, false, false },
        { "the scene inactive within the background save's time",
            [](auto& s) {
                // The permission changes the decision alone: an inactive scene gives false and
                // false without it, false and true with it.
                s.sceneActive = false;
                s.backgroundSavePermitted = true;
            },
            false, true },
        { "no game loaded", [](auto& s) { s.loaded = false; }, false, false },
        { "paused", [](auto& s) { s.paused = true; }, false, true },
        { "saving closed", [](auto& s) { s.saveAdmissionAllowed = false; }, false, true },
        { "an audio interruption", [](auto& s) { s.audioInterruptionPending = true; }, false, false },
        { "an audio interruption within the background save's time",
            [](auto& s) {
                // As with the inactive scene, the permission outweighs the interruption for the
                // decision, never beside a save.
                s.audioInterruptionPending = true;
                s.backgroundSavePermitted = true;
            },
            false, true },
        { "the file importer shown", [](auto& s) { s.importerPresented = true; }, false, false },
        { "the library shown", [](auto& s) { s.showingLibrary = true; }, false, true },
        { "a menu shown", [](auto& s) { s.menuPresented = true; }, false, true },
        { "busy", [](auto& s) { s.busy = true; }, false, true },
        { "a meeting open", [](auto& s) { s.meetingOpen = true; }, false, false },
        { "a trade controlling the game", [](auto& s) { s.controlledGameplay = true; }, false, false },
        { "keys not accepted", [](auto& s) { s.acceptsInput = false; }, true, false },
        { "keys not accepted while leaving",
            [](auto& s) {
                // Leaving matters to the decision only; beside a save, refused keys make no
                // difference with or without it.
                s.acceptsInput = false;
                s.leaving = true;
            },
            true, true },
    };
    for (const auto& row : cases) {
        // Each row starts from a fresh state, so a flag set by one row can't leak into the next.
        auto state = runningGame();
        row.change(state);
        EXPECT_EQ(runsBesideAutosave(state), row.besideSave) << row.name;
        EXPECT_EQ(runsForAutosave(state), row.forDecision) << row.name;
    }
}

AutosaveStartState freeToSave()
{
    // These two must be true for a save to start. The flags left alone are the ones that hold a
    // save back when set, and the first row below checks that their defaults don't.
    AutosaveStartState state;
    state.running = true;
    state.hubAllows = true;
    return state;
}

// One change to a state free to save, and whether mayStartAutosave then still lets a save start.
struct StartCase {
    std::string name;
    std::function<void(AutosaveStartState&)> change;
    bool mayStart;
};

TEST(AutosaveDecision, WhatHoldsAnAutomaticSaveBack)
{
    const std::vector<StartCase> cases {
        { "nothing", [](auto&) {}, true },
        { "the game not running", [](auto& s) { s.running = false; }, false },
        { "the save hub refusing", [](auto& s) { s.hubAllows = false; }, false },
        { "a save waiting to be stored", [](auto& s) { s.savePending = true; }, false },
        { "a commit running", [](auto& s) { s.commitRunning = true; }, false },
        { "a trade owning the game", [](auto& s) { s.tradeHoldsGame = true; }, false },
        { "saving", [](auto& s) { s.saving = true; }, false },
        { "busy", [](auto& s) { s.busy = true; }, false },
        { "busy while leaving",
            [](auto& s) {
                // Leaving overrides being busy, and a shown menu further down: each refuses alone
                // and allows together with leaving.
                s.busy = true;
                s.leaving = true;
            },
            true },
        { "a menu shown", [](auto& s) { s.menuPresented = true; }, false },
        { "a menu shown while leaving",
            [](auto& s) {
                s.menuPresented = true;
                s.leaving = true;
            },
            true },
        { "a save waiting while leaving",
            [](auto& s) {
                // Leaving doesn't override a save still waiting to be stored, so the exemption
                // must stay limited to busy and the menu.
                s.savePending = true;
                s.leaving = true;
            },
            false },
    };
    for (const auto& row : cases) {
        auto state = freeToSave();
        row.change(state);
        EXPECT_EQ(mayStartAutosave(state), row.mayStart) << row.name;
    }
}

using prylfeatures::GameAutoSaveReason;

// The scheduler's answer, the flags that may override it, and the reason expected from
// autosaveReason. An empty optional means nothing due in scheduled and no save in reason.
struct ReasonCase {
    std::string name;
    std::optional<GameAutoSaveReason> scheduled;
    AutosaveOverrides overrides;
    std::optional<GameAutoSaveReason> reason;
};

TEST(AutosaveDecision, ANuzlockeRunAskingForASaveGetsItAtTheNextReadyFrame)
{
    const auto periodic = std::optional(GameAutoSaveReason::periodic);
    const auto battle = std::optional(GameAutoSaveReason::battle);
    const auto leaving = std::optional(GameAutoSaveReason::leaving);
    // The rows fix a precedence: a forced leave beats a run's request, which beats the scheduler's
    // reason. With periodic scheduled, a run's request yields battle, but periodic stays if
    // readyToSave is left out, since an omitted flag keeps its default. A failed run loses its
    // request and gets no save when nothing is scheduled, yet a forced leave still saves it with
    // leaving.
    const std::vector<ReasonCase> cases {
        { "nothing due", std::nullopt, { .mayStart = true, .readyToSave = true }, std::nullopt },
        { "the scheduler's save", periodic, { .mayStart = true, .readyToSave = true }, periodic },
        { "a run's save at a ready frame", std::nullopt,
            { .mayStart = true, .readyToSave = true, .nuzlockeSaveNeeded = true }, battle },
        { "a run's save replacing the scheduler's reason", periodic,
            { .mayStart = true, .readyToSave = true, .nuzlockeSaveNeeded = true }, battle },
        { "a run's save before the frame is ready", periodic,
            { .mayStart = true, .nuzlockeSaveNeeded = true }, periodic },
        { "a run's save while none may start", std::nullopt,
            { .readyToSave = true, .nuzlockeSaveNeeded = true }, std::nullopt },
        { "a failed run's save", std::nullopt,
            { .mayStart = true, .readyToSave = true, .nuzlockeSaveNeeded = true, .nuzlockeFailure = true },
            std::nullopt },
        { "a forced leave", periodic, { .mayStart = true, .readyToSave = true, .forcedLeaveReady = true },
            leaving },
        { "a run's save on a forced leave", std::nullopt,
            { .mayStart = true, .readyToSave = true, .forcedLeaveReady = true, .nuzlockeSaveNeeded = true },
            leaving },
        { "a forced leave of a failed run", std::nullopt,
            { .mayStart = true,
                .readyToSave = true,
                .forcedLeaveReady = true,
                .nuzlockeSaveNeeded = true,
                .nuzlockeFailure = true },
            leaving },
    };
    // Whole optionals are compared, so a save with the wrong reason fails just as a missing or an
    // unexpected one does.
    for (const auto& row : cases)
        EXPECT_EQ(autosaveReason(row.scheduled, row.overrides), row.reason) << row.name;
}

} // namespace
} // namespace quorhost
