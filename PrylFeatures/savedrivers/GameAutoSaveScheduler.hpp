/*
 * Declares the save reasons, the scheduler that picks one, and the rule for leaving without a save
 * attempt. The scheduler only decides: it performs no save itself and learns the outcome from its
 * caller, so each attemptStarted needs a later attemptFailed or completed, or a reset, before
 * observe can return a reason again.
 */
#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prylfeatures {

enum class GameAutoSaveReason { periodic, battle, story, leaving };

std::string_view rawValue(GameAutoSaveReason reason);
std::optional<GameAutoSaveReason> gameAutoSaveReason(std::string_view rawValue);

// Decides, sample by sample, when an automatic in-game save should start and why. Time is the caller's
// monotonic clock in seconds; frames are the samples' frame sequences.
class GameAutoSaveScheduler {
public:
    static constexpr double periodicInterval = 180.0;
    static constexpr double afterBattleGap = 20.0;
    static constexpr double afterStoryGap = 60.0;
    static constexpr std::uint64_t maximumLeavingFrames = 180;

    // Assigning a fresh scheduler also drops the in-flight flag and any leaving request.
    void reset() { *this = GameAutoSaveScheduler(); }
    std::optional<GameAutoSaveReason> observe(const GameAutoSaveSample& sample, double now, bool mayStart);
    void attemptStarted(double now);
    void attemptFailed();
    void completed(const GameAutoSaveSample& sample, double now);
    bool hasUnsavedProgress(const GameAutoSaveSample& sample) const;
    // Opens the window of maximumLeavingFrames at this sample's frame; a repeated request moves
    // it. Until the request is cleared, observe returns no reason but leaving, even after the
    // window has passed.
    void requestBeforeLeaving(const GameAutoSaveSample& sample) { leavingAt = sample.frameSequence; }
    void cancelBeforeLeaving() { leavingAt.reset(); }
    bool leavingOpportunityExpired(std::uint64_t frame) const;

    bool attemptInFlight() const { return m_attemptInFlight; }
    int failureCount() const { return failures; }

private:
    void takeBaseline(const GameAutoSaveSample& sample, double now);
    bool backOffElapsed(double now) const;

    std::optional<GameAutoSaveIdentity> scope;
    std::optional<double> lastTime;
    std::optional<double> lastSaveAt;
    std::optional<std::uint32_t> counter;
    std::optional<std::string> story;
    std::optional<std::string> progress;
    bool wasInBattle = false;
    bool battlePending = false;
    // Lets completed tell whether a battle ended after the frame that was saved.
    std::optional<std::uint64_t> battleEndedAtFrame;
    std::optional<std::uint64_t> lastObservedFrame;
    bool sawNewGame = false;
    // Sets the back-off and stops rising at 6; a completed save or a new baseline from a moved
    // counter returns it to 0.
    int failures = 0;
    std::optional<double> lastAttempt;
    std::optional<std::uint64_t> leavingAt;
    bool m_attemptInFlight = false;
};

// Whether the player may leave the game without a save attempt.
struct GameAutoSaveLeavingPolicy {
    static bool permitsExitWithoutSaveAttempt(
        bool forceSave, bool freshUnchangedProgress, bool persistenceSucceeded)
    {
        return !forceSave && freshUnchangedProgress && persistenceSucceeded;
    }
};

} // namespace prylfeatures
