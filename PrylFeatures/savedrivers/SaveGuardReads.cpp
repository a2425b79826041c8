#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"

namespace prylfeatures {

namespace {
constexpr std::size_t maximumGuardBytes = 4096;
constexpr std::size_t maximumGuardRuns = 32;
} // namespace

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

SaveGuardReads::SaveGuardReads(
    const prylcore::MemorySnapshot& memory, std::map<std::uint32_t, std::uint8_t> guarded)
    : m_memory(&memory)
    , m_guarded(std::move(guarded))
{
}

std::vector<std::uint8_t> SaveGuardReads::bytes(std::uint32_t address, std::int64_t count)
{
    std::vector<std::uint8_t> read = m_memory->readBytes(address, count);
    for (std::size_t i = 0; i < read.size(); ++i)
        m_guarded[address + static_cast<std::uint32_t>(i)] = read[i];
    return read;
}

std::uint8_t SaveGuardReads::byte(std::uint32_t address)
{
    return bytes(address, 1)[0];
}

std::uint16_t SaveGuardReads::half(std::uint32_t address)
{
    const auto read = bytes(address, 2);
    return static_cast<std::uint16_t>(read[0] | (read[1] << 8));
}

std::uint32_t SaveGuardReads::word(std::uint32_t address)
{
    const auto read = bytes(address, 4);
    return static_cast<std::uint32_t>(read[0]) | (static_cast<std::uint32_t>(read[1]) << 8)
        | (static_cast<std::uint32_t>(read[2]) << 16) | (static_cast<std::uint32_t>(read[3]) << 24);
}

std::vector<prylcore::RAMExpectation> SaveGuardReads::expectations() const
{
    if (m_guarded.empty() || m_guarded.size() > maximumGuardBytes)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    auto runs = guardRuns(m_guarded);
    if (runs.size() > maximumGuardRuns)
        throw FireRedAutoSaveError(FireRedAutoSaveError::Case::unsafeWorld);
    return runs;
}

std::string lineageText(const std::vector<std::uint8_t>& trainerId)
{
    return platform::hexLowercase(trainerId);
}

} // namespace prylfeatures
