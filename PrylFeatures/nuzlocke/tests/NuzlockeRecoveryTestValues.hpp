#pragma once

#include "PrylCore/tests/NuzlockeSamples.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A run's native checkpoints and the saves rebuilt from them, for the recovery store's tests.
namespace nuzlocketest {

inline const std::string ownerToken = identifier('a');

inline prylfeatures::NuzlockeBinding runBinding()
{
    return prylfeatures::NuzlockeBinding::make(profile, session, 1);
}

// The native event numbered `sequence` on `rom`.
inline prylcore::NuzlockeNativeEvent nativeEvent(std::uint64_t sequence, const std::string& rom = fireRed)
{
    prylcore::NuzlockeNativeEvent event = prylcoretests::sampleEvent();
    event.sequence = sequence;
    event.rom = rom;
    return event;
}

// The checkpoint of `event`, made with the seed of the run of `binding` for its ROM.
inline prylcore::NuzlockeNativeCheckpoint nativeCheckpoint(
    const prylcore::NuzlockeNativeEvent& event, const prylfeatures::NuzlockeBinding& binding = runBinding())
{
    prylcore::NuzlockeNativeCheckpoint checkpoint = prylcoretests::sampleCheckpoint();
    checkpoint.rom = event.rom;
    checkpoint.nativeGeneration = event.nativeGeneration;
    checkpoint.eventSequence = event.sequence;
    checkpoint.battleSerial = event.battleSerial;
    checkpoint.kind = event.kind;
    checkpoint.data[0] = static_cast<std::uint8_t>(event.sequence);
    checkpoint.seed = binding.seed(event.rom);
    return checkpoint;
}

// The save the game rebuilds from `checkpoint` of `event`: one save further.
inline prylcore::NuzlockeNativeRecoveredSave rebuiltSave(
    const prylcore::NuzlockeNativeEvent& event, const prylcore::NuzlockeNativeCheckpoint& checkpoint)
{
    prylcore::NuzlockeNativeRecoveredSave save = prylcoretests::sampleRecoveredSave();
    save.nativeGeneration = event.nativeGeneration;
    save.eventSequence = event.sequence;
    save.battleSerial = event.battleSerial;
    save.saveCounter = checkpoint.saveCounter + 1u;
    return save;
}

// Runs `action` and expects it to throw the NuzlockeRecoveryError of `expected`.
template <typename Action>
void expectRecoveryError(prylfeatures::NuzlockeRecoveryError::Case expected, const Action& action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const prylfeatures::NuzlockeRecoveryError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

} // namespace nuzlocketest
