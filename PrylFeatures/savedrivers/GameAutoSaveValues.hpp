/*
 * Plain values passed between the session, which fills them, and the scheduler, which compares
 * them. An identity scopes a sample, and an observation adds to a sample the memory state needed
 * to start a save. Equality covers every field, so a change of generation, ROM or lineage alone
 * makes two identities differ.
 */
#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"
#include "PrylFeatures/savedrivers/GameTradeObservation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylfeatures {

// The running game: cartridge generation, ROM and the trainer's lineage.
struct GameAutoSaveIdentity {
    std::uint64_t generation = 0;
    std::string romSHA1;
    std::string lineage;

    bool operator==(const GameAutoSaveIdentity&) const = default;
};

// The game's save-relevant state on one frame.
struct GameAutoSaveSample {
    static constexpr int readyFrames = 30;

    GameAutoSaveIdentity identity;
    std::uint64_t frameSequence = 0;
    std::uint32_t saveCounter = 0;
    bool inBattle = false;
    bool replaying = false;
    bool newGame = false;
    // Empty until digests have been read for this identity.
    std::optional<std::string> storyDigest;
    std::optional<std::string> progressDigest;
    // Consecutive idle frames, held at readyFrames by the session; 0 when the frame was not idle.
    int stableFrames = 0;

    bool readyToSave() const { return stableFrames >= readyFrames; }
    // Changes the counter only; digests, frame and flags stay those of this sample.
    GameAutoSaveSample savedAs(std::uint32_t counter) const
    {
        GameAutoSaveSample copy = *this;
        copy.saveCounter = counter;
        return copy;
    }
    bool operator==(const GameAutoSaveSample&) const = default;
};

// An idle frame with everything a scripted save starts from.
struct GameAutoSaveObservation {
    GameAutoSaveSample sample;
    pryltrade::TradePartyImage party;
    std::vector<prylcore::RAMExpectation> ramExpectations;
    std::uint32_t block1 = 0;
    std::uint32_t block2 = 0;
    std::vector<std::uint8_t> map;
    bool firstSave = false;
    std::optional<GameAcknowledgedSave> acknowledgedSave;

    bool operator==(const GameAutoSaveObservation&) const = default;
};

} // namespace prylfeatures
