/*
 * Builds nuzlocke records that agree with each other. An encounter made here carries a fixed
 * personality and trainer ID, and the capture records take their encounter's ID and write those
 * two numbers into the party record they hold, so an intent and a finalized capture of one
 * encounter match.
 */
#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Values the nuzlocke tests build their records from.
namespace nuzlocketest {

inline const std::string fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
inline const std::string radicalRed = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
inline const std::string profile = "0123456789abcdef0123456789abcdef";
inline const std::string session = "fedcba9876543210fedcba9876543210";
inline const std::string encounterID = "00000000000000000000000000000001";
inline const std::string checkpoint = std::string(64, 'c');

// Runs `action` and expects it to throw the NuzlockeError of `expected`.
template <typename Action> void expectError(prylfeatures::NuzlockeError::Case expected, const Action& action)
{
    // An exception of another type is not caught here and fails the test through GoogleTest.
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const prylfeatures::NuzlockeError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// The same length as `profile` and `session`; distinct hex digits give distinct IDs.
inline std::string identifier(char digit)
{
    return std::string(32, digit);
}

inline prylfeatures::NuzlockeArea area(std::int64_t number, const std::string& rom = fireRed)
{
    return { rom, number, std::nullopt };
}

inline prylfeatures::NuzlockeEncounter encounter(const std::string& id = encounterID,
    prylfeatures::NuzlockeArea where = area(1), std::int64_t line = 1, bool shiny = false)
{
    return { id, std::move(where), { 0x11223344, 0x55667788, false }, line, line, shiny };
}

// A party record that starts with the encounter's personality value and trainer ID, least significant byte
// first.
inline std::vector<std::uint8_t> partyRecord(
    const prylfeatures::NuzlockePokemonID& pokemon, std::size_t size = 100)
{
    // The loop writes bytes 0 to 7, so `size` must be at least 8; the rest keeps the filler.
    // Personality 0x11223344 becomes 44 33 22 11, followed by trainer ID 0x55667788 as 88 77 66
    // 55.
    std::vector<std::uint8_t> record(size, 0x2f);
    for (int byte = 0; byte < 4; ++byte) {
        record[byte] = static_cast<std::uint8_t>(pokemon.personality >> (8 * byte));
        record[4 + byte] = static_cast<std::uint8_t>(pokemon.otID >> (8 * byte));
    }
    return record;
}

inline prylfeatures::NuzlockeCaptureIntent intent(const prylfeatures::NuzlockeEncounter& of)
{
    return { "capture_intent", of.id, checkpoint, partyRecord(of.pokemon), std::vector<std::uint8_t>(13, 1),
        0xdeadbeef, 7 };
}

// Uses the same checkpoint and party record as intent() does for this encounter.
inline prylfeatures::NuzlockeCaptureFinalized finalized(const prylfeatures::NuzlockeEncounter& of)
{
    return { "capture_finalized", of.id, checkpoint, partyRecord(of.pokemon), { "party", 2, std::nullopt } };
}

} // namespace nuzlocketest
