#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <vector>

namespace prylfeatures {

// A reader over one captured frame that remembers every byte it hands out, so that a key script built
// from what was read can be refused when any of those bytes changed before it runs. What was read is kept
// as ascending runs of consecutive addresses with their bytes, merged as reads overlap or touch.
class RecordingReader {
public:
    explicit RecordingReader(const prylcore::MemorySnapshot& memory);

    // Each throws the snapshot's SnapshotError for a read outside one captured region, recording nothing.
    std::vector<std::uint8_t> bytes(std::uint32_t address, std::int64_t count);
    std::uint8_t byte(std::uint32_t address);
    std::uint16_t half(std::uint32_t address);
    std::uint32_t word(std::uint32_t address);

    // How many distinct bytes were read.
    std::size_t guardedBytes() const;
    // What was read, one expectation per run. Throws CommandValidationError for a run outside work RAM;
    // limits are the caller's.
    std::vector<prylcore::RAMExpectation> guardRuns() const;
    const prylcore::MemorySnapshot& memory() const { return *m_memory; }

private:
    struct Run {
        std::uint32_t start;
        std::vector<std::uint8_t> bytes;
        std::uint64_t end() const { return start + static_cast<std::uint64_t>(bytes.size()); }
    };
    void record(std::uint32_t address, const std::vector<std::uint8_t>& read);

    const prylcore::MemorySnapshot* m_memory;
    std::vector<Run> m_runs;
};

// The save driver's and the idle read's reader.
class SaveGuardReads : public RecordingReader {
public:
    using RecordingReader::RecordingReader;

    // Throws FireRedAutoSaveError.unsafeWorld for no byte, more than 4,096 bytes or more than 32 runs.
    std::vector<prylcore::RAMExpectation> expectations() const;
};

// The runtime accepts at most this many guarded bytes and runs.
inline constexpr std::size_t maximumGuardBytes = 4096;
inline constexpr std::size_t maximumGuardRuns = 32;

// The trainer ID bytes as a lineage: "%02x" each, in memory order.
std::string lineageText(const std::vector<std::uint8_t>& trainerId);

} // namespace prylfeatures
