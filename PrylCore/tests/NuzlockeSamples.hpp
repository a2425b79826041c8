/*
 * Builds valid sample records for the tests, each a fresh value that a test may change freely. The
 * event and the checkpoint describe the same moment, so their shared fields must be kept equal;
 * the recovered save stands alone.
 */
#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"

#include <numeric>

namespace prylcoretests {

// Forty lowercase hex digits, the form the records require.
inline const std::string sampleROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// Each byte is one more than the last, so shifted or swapped bytes show up in comparisons. Values
// wrap after 255: counting(600, 7) is back at 0 at index 249.
inline std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

inline prylcore::NuzlockeNativeEvent sampleEvent()
{
    // Designated initialisers must follow the order in which the struct declares its fields.
    // Several values are the largest their field allows, to expose narrowing.
    return {
        .generation = 4,
        .nativeGeneration = 2,
        .sequence = 17,
        .battleSerial = 0xFFFFFFFFFFFFFFFF,
        .rom = sampleROM,
        .kind = prylcore::NuzlockeNativeEvent::Kind::caught,
        .battleFlags = 0x80000004,
        .area = 88,
        .partySlot = 255,
        .partyCount = 6,
        .outcome = 0,
        .sourceKind = 2,
        .sourceScript = 0x081A2B3C,
        .sourceObject = 65535,
        .sourceMapGroup = 3,
        .sourceMapNumber = 41,
        .pokemon = counting(100),
        .party = counting(600, 7),
        .trainer = counting(13, 200),
    };
}

inline prylcore::NuzlockeNativeCheckpoint sampleCheckpoint()
{
    std::vector<std::uint8_t> trainer = counting(13);
    // Counting would leave 8 here, but this byte is a flag that has to be 0 or 1.
    trainer[8] = 1;
    return {
        .data = counting(1000, 3),
        .rom = sampleROM,
        .seed = counting(32, 1),
        .nativeGeneration = 2,
        .eventSequence = 17,
        .battleSerial = 0xFFFFFFFFFFFFFFFF,
        .kind = prylcore::NuzlockeNativeEvent::Kind::caught,
        .saveCounter = 912,
        .baselineSHA256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
        .rngState = 0xDEADBEEF,
        .liquidCrystalFlag = 0xFFFFFFFF,
        .nativeTrainer = trainer,
        .deliveryLocation = 425,
        .terminal = false,
    };
}

inline prylcore::NuzlockeNativeRecoveredSave sampleRecoveredSave()
{
    // Location 0 with a delivered capture shows that zero is a real location and not the same as
    // none.
    return {
        .image = counting(131'072),
        .nativeGeneration = 2,
        .eventSequence = 17,
        .battleSerial = 9,
        .saveCounter = 913,
        .deliveryLocation = 0,
        .terminal = true,
        .captureDelivered = true,
        .originalPokemon = counting(100, 1),
        .deliveredPokemon = counting(100, 2),
    };
}

} // namespace prylcoretests
