#pragma once

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace prylfeatures {

// Makes a running game that was changed from outside write a save of its own: waits frame by frame until
// the game stands idle and unchanged long enough, then saves through the game's own menu.
class GameSaveRecoveryPlanner {
public:
    // Throws FireRedAutoSaveError.wrongIdentity for generation 0, first frame 0 or another ROM than the
    // observer's.
    GameSaveRecoveryPlanner(GameAutoSaveSession observer, std::uint64_t generation, std::string_view romSHA1,
        std::string_view lineage, std::uint32_t saveCounter, std::uint64_t firstFrame,
        std::optional<GameAcknowledgedSave> acknowledgedSave);

    // Throws FireRedAutoSaveError, the snapshot's read errors and CommandValidationError; every failure
    // retires the planner.
    FireRedAutoSaveAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);

    // The save counter of the first idle frame; none before it.
    std::optional<std::uint32_t> saveCounter() const { return m_saveCounter; }
    std::uint64_t expected() const { return m_expected; }
    bool driving() const { return m_driver.has_value(); }

private:
    FireRedAutoSaveAction step(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);
    FireRedAutoSaveAction drive(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);

    GameAutoSaveSession m_observer;
    GameAutoSaveIdentity m_identity;
    std::optional<FireRedAutoSaveDriver> m_driver;
    std::optional<GameAutoSaveObservation> m_first;
    std::uint64_t m_expected = 0;
    bool m_failed = false;
    std::uint32_t m_expectedSaveCounter = 0;
    std::optional<GameAcknowledgedSave> m_acknowledgedSave;
    std::optional<std::uint32_t> m_saveCounter;
};

} // namespace prylfeatures
