/*
 * Turns a stream of samples into at most one reason to save per call. observe compares each sample
 * with a baseline taken at the last save (time, counter, digests), and the caller reports back
 * through attemptStarted and then attemptFailed or completed. While an attempt is in flight,
 * observe still tracks battles but returns no reason. A changed identity or a clock running
 * backwards discards all state, a pending leaving request included.
 */
#include "PrylFeatures/savedrivers/GameAutoSaveScheduler.hpp"

#include <algorithm>
#include <cmath>

namespace prylfeatures {
namespace {

constexpr int maximumFailures = 6;
constexpr double backOffBase = 30.0;
constexpr double backOffCap = 180.0;

} // namespace

std::string_view rawValue(GameAutoSaveReason reason)
{
    switch (reason) {
    case GameAutoSaveReason::periodic:
        return "periodic";
    case GameAutoSaveReason::battle:
        return "battle";
    case GameAutoSaveReason::story:
        return "story";
    case GameAutoSaveReason::leaving:
        return "leaving";
    }
    return {};
}

std::optional<GameAutoSaveReason> gameAutoSaveReason(std::string_view raw)
{
    for (auto reason : { GameAutoSaveReason::periodic, GameAutoSaveReason::battle, GameAutoSaveReason::story,
             GameAutoSaveReason::leaving })
        if (rawValue(reason) == raw)
            return reason;
    return std::nullopt;
}

void GameAutoSaveScheduler::takeBaseline(const GameAutoSaveSample& sample, double now)
{
    lastSaveAt = now;
    counter = sample.saveCounter;
    story = sample.storyDigest;
    progress = sample.progressDigest;
    wasInBattle = sample.inBattle;
    battlePending = false;
    sawNewGame = sample.newGame;
    battleEndedAtFrame.reset();
}

bool GameAutoSaveScheduler::backOffElapsed(double now) const
{
    if (failures == 0)
        return true;
    if (!lastAttempt)
        return false;
    // The wait is 30 * 2^failures seconds up to the cap: 60 after one failure, 120 after two, 180
    // from the third on.
    return now - *lastAttempt >= std::min(backOffBase * std::pow(2.0, failures), backOffCap);
}

std::optional<GameAutoSaveReason> GameAutoSaveScheduler::observe(
    const GameAutoSaveSample& sample, double now, bool mayStart)
{
    if (!std::isfinite(now) || now < 0)
        return std::nullopt;
    if (!scope || *scope != sample.identity || (lastTime && now < *lastTime)) {
        reset();
        scope = sample.identity;
    }
    lastTime = now;
    if (sample.replaying)
        return std::nullopt;
    // The first sample counts as just saved, so the gaps and the periodic interval run from here.
    if (!lastSaveAt) {
        takeBaseline(sample, now);
        lastObservedFrame = sample.frameSequence;
        return std::nullopt;
    }
    // With no attempt in flight, a moved counter means a save happened outside the scheduler's
    // control, so this sample becomes the baseline. During an attempt the change is expected and
    // left to completed.
    if ((!counter || *counter != sample.saveCounter) && !m_attemptInFlight) {
        takeBaseline(sample, now);
        failures = 0;
    }
    if (sample.newGame && !sawNewGame)
        failures = 0;
    sawNewGame = sample.newGame;
    if (wasInBattle && !sample.inBattle) {
        battlePending = true;
        battleEndedAtFrame = sample.frameSequence;
    }
    wasInBattle = sample.inBattle;
    lastObservedFrame = sample.frameSequence;
    if (m_attemptInFlight || !mayStart || !sample.readyToSave())
        return std::nullopt;

    // Battle wins over story and story over periodic. A leaving request bypasses the back-off and
    // the gaps in this block.
    if (!leavingAt) {
        const double elapsed = now - *lastSaveAt;
        if (!backOffElapsed(now))
            return std::nullopt;
        if (battlePending && elapsed >= afterBattleGap)
            return GameAutoSaveReason::battle;
        if (story && sample.storyDigest && *story != *sample.storyDigest && elapsed >= afterStoryGap)
            return GameAutoSaveReason::story;
        if (elapsed >= periodicInterval)
            return GameAutoSaveReason::periodic;
        return std::nullopt;
    }
    // With leavingAt at 1000, frame 1179 may still start a save and 1180 may not. The first
    // comparison keeps the unsigned subtraction from wrapping.
    if (sample.frameSequence >= *leavingAt && sample.frameSequence - *leavingAt > maximumLeavingFrames - 1)
        return std::nullopt;
    return hasUnsavedProgress(sample) ? std::optional(GameAutoSaveReason::leaving) : std::nullopt;
}

void GameAutoSaveScheduler::attemptStarted(double now)
{
    m_attemptInFlight = true;
    lastAttempt = now;
}

void GameAutoSaveScheduler::attemptFailed()
{
    m_attemptInFlight = false;
    failures = std::min(failures + 1, maximumFailures);
}

void GameAutoSaveScheduler::completed(const GameAutoSaveSample& sample, double now)
{
    if (!scope || *scope != sample.identity)
        return;
    // Copied before takeBaseline overwrites them, because the saved sample may be older than the
    // latest one observed.
    const auto rememberedFrame = lastObservedFrame;
    const bool rememberedInBattle = wasInBattle;
    const auto rememberedBattleEnd = battleEndedAtFrame;
    takeBaseline(sample, now);
    lastObservedFrame = sample.frameSequence;
    failures = 0;
    leavingAt.reset();
    m_attemptInFlight = false;
    if (rememberedFrame && sample.frameSequence < *rememberedFrame) {
        lastObservedFrame = rememberedFrame;
        wasInBattle = rememberedInBattle;
        // A save of frame 500 does not cover a battle that ended at frame 510, so that battle
        // stays pending.
        if (rememberedBattleEnd && sample.frameSequence < *rememberedBattleEnd) {
            battlePending = true;
            battleEndedAtFrame = rememberedBattleEnd;
        }
    }
}

bool GameAutoSaveScheduler::hasUnsavedProgress(const GameAutoSaveSample& sample) const
{
    // Whatever cannot be compared, such as a missing digest, counts as unsaved.
    return sample.newGame || !scope || *scope != sample.identity || !progress || !sample.progressDigest
        || *progress != *sample.progressDigest;
}

bool GameAutoSaveScheduler::leavingOpportunityExpired(std::uint64_t frame) const
{
    return leavingAt && frame >= *leavingAt && frame - *leavingAt >= maximumLeavingFrames;
}

} // namespace prylfeatures
