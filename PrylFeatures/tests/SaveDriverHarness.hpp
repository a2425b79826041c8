#pragma once

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/IdleRead.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures::savedrivertest {

// The idle observation the autosave session would hand out after 30 stable frames.
inline GameAutoSaveObservation readyObservation(
    const ScriptedSaveGame& game, const std::optional<GameAcknowledgedSave>& acknowledgedSave = std::nullopt)
{
    auto observation = readIdle(game.profile, game.profile.sha1, game.memory.snapshot(),
        { ScriptedSaveGame::generation, game.profile.sha1, ScriptedSaveGame::lineage }, game.sequence,
        acknowledgedSave, false);
    observation.sample.stableFrames = GameAutoSaveSample::readyFrames;
    return observation;
}

inline FireRedAutoSaveAction stepOnce(FireRedAutoSaveDriver& driver, const ScriptedSaveGame& game)
{
    return driver.next(
        game.memory.snapshot(), ScriptedSaveGame::generation, game.profile.sha1, game.sequence);
}

// Steps the driver on the game until it awaits completion evidence, running every input as the runtime
// does: only on its frame and only while all of its guards hold. Returns the one key each script pressed.
inline std::vector<prylcore::GBAKeys> driveToEvidence(
    FireRedAutoSaveDriver& driver, ScriptedSaveGame& game, int maximumSteps = 200)
{
    std::vector<prylcore::GBAKeys> pressed;
    for (int i = 0; i < maximumSteps; ++i) {
        const auto action = stepOnce(driver, game);
        const auto* input = std::get_if<FireRedAutoSaveInput>(&action);
        if (!input)
            return pressed;
        EXPECT_EQ(input->expectedFrameSequence, game.sequence);
        if (!game.guardsHold(input->expectations)) {
            ADD_FAILURE() << "a guard of the input no longer holds";
            return pressed;
        }
        prylcore::GBAKeys keys;
        for (const auto& step : input->script.steps())
            keys |= step.keys();
        pressed.push_back(keys);
        game.play(input->script);
        EXPECT_EQ(driver.expectedSequence, game.sequence);
    }
    ADD_FAILURE() << "the drive did not end";
    return pressed;
}

} // namespace prylfeatures::savedrivertest
