#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace prylfeatures {

// Every byte read from memory with its address, merged into ascending runs of consecutive addresses.
// Throws CommandValidationError for a run outside work RAM; limits are the caller's.
std::vector<prylcore::RAMExpectation> guardRuns(const std::map<std::uint32_t, std::uint8_t>& record);

// A reader over one captured frame that remembers every byte it hands out, so that a key script built
// from what was read can be refused when any of those bytes changed before it runs.
class RecordingReader {
public:
    explicit RecordingReader(
        const prylcore::MemorySnapshot& memory, std::map<std::uint32_t, std::uint8_t> guarded = {});

    // Each throws the snapshot's SnapshotError for a read outside one captured region, recording nothing.
    std::vector<std::uint8_t> bytes(std::uint32_t address, std::int64_t count);
    std::uint8_t byte(std::uint32_t address);
    std::uint16_t half(std::uint32_t address);
    std::uint32_t word(std::uint32_t address);

    const std::map<std::uint32_t, std::uint8_t>& guarded() const { return m_guarded; }
    const prylcore::MemorySnapshot& memory() const { return *m_memory; }

private:
    const prylcore::MemorySnapshot* m_memory;
    std::map<std::uint32_t, std::uint8_t> m_guarded;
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
