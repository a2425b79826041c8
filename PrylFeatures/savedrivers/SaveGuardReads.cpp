/*
 * Passes reads through to a memory snapshot and turns what was read into RAM expectations. The
 * byte, half and word readers all go through bytes, which hands its result to record; that keeps
 * the runs sorted, with a gap between neighbours, as its binary searches require.
 * SaveGuardReads::expectations applies the limits before handing the runs out. The reader stores
 * only a pointer, so the snapshot must outlive it.
 */
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"

#include <algorithm>
#include <iterator>

namespace prylfeatures {

RecordingReader::RecordingReader(const prylcore::MemorySnapshot& memory)
    : m_memory(&memory)
{
}

std::vector<std::uint8_t> RecordingReader::bytes(std::uint32_t address, std::int64_t count)
{
    std::vector<std::uint8_t> read = m_memory->readBytes(address, count);
    if (!read.empty())
        record(address, read);
    return read;
}

void RecordingReader::record(std::uint32_t address, const std::vector<std::uint8_t>& read)
{
    // Computed in 64 bits so that a read ending at the top of the address space does not wrap to
    // 0.
    const std::uint64_t end = address + static_cast<std::uint64_t>(read.size());
    // The first run that ends at or after the read's start, and the first that starts after its end: the
    // runs between overlap or touch the read and become one with it.
    const auto first = std::ranges::lower_bound(m_runs, std::uint64_t { address }, {}, &Run::end);
    const auto last = std::ranges::upper_bound(
        first, m_runs.end(), end, {}, [](const Run& run) { return std::uint64_t { run.start }; });
    // Nothing overlaps or touches the read, and inserting at first keeps the order.
    if (first == last) {
        m_runs.insert(first, Run { address, read });
        return;
    }
    // With runs 0x100-0x103 and 0x108-0x10B, reading four bytes at 0x104 touches both, and the
    // three become one 12-byte run at 0x100.
    Run merged { std::min(first->start, address), {} };
    const std::uint64_t mergedEnd = std::max(end, std::prev(last)->end());
    merged.bytes.resize(static_cast<std::size_t>(mergedEnd - merged.start));
    for (auto run = first; run != last; ++run)
        std::ranges::copy(run->bytes, merged.bytes.begin() + (run->start - merged.start));
    // The snapshot does not change, so bytes read twice are the same bytes.
    std::ranges::copy(read, merged.bytes.begin() + (address - merged.start));
    *first = std::move(merged);
    m_runs.erase(std::next(first), last);
}

std::size_t RecordingReader::guardedBytes() const
{
    // Runs never overlap, so the sum counts each address once.
    std::size_t total = 0;
    for (const Run& run : m_runs)
        total += run.bytes.size();
    return total;
}

std::vector<prylcore::RAMExpectation> RecordingReader::guardRuns() const
{
    std::vector<prylcore::RAMExpectation> runs;
    runs.reserve(m_runs.size());
    for (const Run& run : m_runs)
        runs.emplace_back(run.start, run.bytes);
    return runs;
}

std::uint8_t RecordingReader::byte(std::uint32_t address)
{
    return bytes(address, 1)[0];
}

std::uint16_t RecordingReader::half(std::uint32_t address)
{
    const auto read = bytes(address, 2);
    return static_cast<std::uint16_t>(read[0] | (read[1] << 8));
}

std::uint32_t RecordingReader::word(std::uint32_t address)
{
    const auto read = bytes(address, 4);
    // The bytes are little-endian. Widening before the shift keeps a top byte of 0x80 or more out
    // of the sign bit of an int.
    return static_cast<std::uint32_t>(read[0]) | (static_cast<std::uint32_t>(read[1]) << 8)
        | (static_cast<std::uint32_t>(read[2]) << 16) | (static_cast<std::uint32_t>(read[3]) << 24);
}

std::vector<prylcore::RAMExpectation> SaveGuardReads::expectations() const
{
    const std::size_t guarded = guardedBytes();
    // Zero is refused too, since an empty list of expectations would guard nothing.
    if (guarded == 0 || guarded > maximumGuardBytes)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    auto runs = guardRuns();
    if (runs.size() > maximumGuardRuns)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    return runs;
}

std::string lineageText(const std::vector<std::uint8_t>& trainerId)
{
    return platform::hexLowercase(trainerId);
}

} // namespace prylfeatures
