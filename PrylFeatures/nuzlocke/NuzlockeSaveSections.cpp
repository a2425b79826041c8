#include "PrylFeatures/nuzlocke/NuzlockeSaveSections.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"

#include <optional>
#include <utility>

namespace prylfeatures {
namespace {

constexpr std::size_t imageSize = 131'072;
constexpr std::size_t sectorSize = 4'096;
constexpr std::size_t slotSectors = 14;
constexpr std::size_t sectionIdOffset = 4'084;
constexpr std::size_t checksumOffset = 4'086;
constexpr std::size_t signatureOffset = 4'088;
constexpr std::size_t counterOffset = 4'092;
constexpr std::uint32_t signature = 0x08012025;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return read16(bytes, offset) | static_cast<std::uint32_t>(read16(bytes, offset + 2)) << 16;
}

std::uint16_t checksum(std::span<const std::uint8_t> data)
{
    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset + 4 <= data.size(); offset += 4)
        sum += read32(data, offset);
    return static_cast<std::uint16_t>((sum + (sum >> 16)) & 0xFFFF);
}

// The slot's sections, or nothing as soon as one sector disqualifies it.
std::optional<NuzlockeSaveSections> readSlot(
    std::span<const std::uint8_t> slot, std::uint32_t saveCounter, const NuzlockeSectionLengths& lengths)
{
    NuzlockeSaveSections sections;
    std::array<bool, slotSectors> seen {};
    for (std::size_t position = 0; position < slotSectors; ++position) {
        const auto sector = slot.subspan(position * sectorSize, sectorSize);
        const auto id = read16(sector, sectionIdOffset);
        if (id >= slotSectors || seen[id] || read32(sector, signatureOffset) != signature
            || read32(sector, counterOffset) != saveCounter)
            return std::nullopt;
        const auto data = sector.first(lengths[id]);
        if (checksum(data) != read16(sector, checksumOffset))
            return std::nullopt;
        seen[id] = true;
        sections[id].assign(data.begin(), data.end());
    }
    return sections;
}

} // namespace

NuzlockeSaveSections readNuzlockeSaveSections(
    std::span<const std::uint8_t> image, std::uint32_t saveCounter, const NuzlockeSectionLengths& lengths)
{
    requireNuzlocke(image.size() == imageSize);
    const auto slotBytes = slotSectors * sectorSize;
    auto first = readSlot(image.first(slotBytes), saveCounter, lengths);
    auto second = readSlot(image.subspan(slotBytes, slotBytes), saveCounter, lengths);
    requireNuzlocke(first.has_value() != second.has_value());
    return first ? std::move(*first) : std::move(*second);
}

} // namespace prylfeatures
