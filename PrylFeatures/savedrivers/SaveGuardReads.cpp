#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"

namespace prylfeatures {

std::vector<prylcore::RAMExpectation> guardRuns(const std::map<std::uint32_t, std::uint8_t>& record)
{
    std::vector<prylcore::RAMExpectation> runs;
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;
    for (const auto& [address, value] : record) {
        if (!bytes.empty() && address != start + bytes.size()) {
            runs.emplace_back(start, std::move(bytes));
            bytes.clear();
        }
        if (bytes.empty())
            start = address;
        bytes.push_back(value);
    }
    if (!bytes.empty())
        runs.emplace_back(start, std::move(bytes));
    return runs;
}

RecordingReader::RecordingReader(
    const prylcore::MemorySnapshot& memory, std::map<std::uint32_t, std::uint8_t> guarded)
    : m_memory(&memory)
    , m_guarded(std::move(guarded))
{
}

std::vector<std::uint8_t> RecordingReader::bytes(std::uint32_t address, std::int64_t count)
{
    std::vector<std::uint8_t> read = m_memory->readBytes(address, count);
    for (std::size_t i = 0; i < read.size(); ++i)
        m_guarded[address + static_cast<std::uint32_t>(i)] = read[i];
    return read;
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
    return static_cast<std::uint32_t>(read[0]) | (static_cast<std::uint32_t>(read[1]) << 8)
        | (static_cast<std::uint32_t>(read[2]) << 16) | (static_cast<std::uint32_t>(read[3]) << 24);
}

std::vector<prylcore::RAMExpectation> SaveGuardReads::expectations() const
{
    if (guarded().empty() || guarded().size() > maximumGuardBytes)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    auto runs = guardRuns(guarded());
    if (runs.size() > maximumGuardRuns)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    return runs;
}

std::string lineageText(const std::vector<std::uint8_t>& trainerId)
{
    return platform::hexLowercase(trainerId);
}

} // namespace prylfeatures
