/*
 * Extracts the sections of a Gen-3 save from a flash image, accepting it only if exactly one of
 * its two slots is intact and carries the expected counter. Each slot is checked sector by sector,
 * and its data is copied out in section order.
 */
#include "PrylFeatures/nuzlocke/NuzlockeSaveSections.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "VeskCore/patches/SaveSections.hpp"

#include <optional>
#include <utility>

namespace prylfeatures {
namespace {

namespace gen3 = prylruntime::gen3;

// The slot's sections, or nothing as soon as one sector disqualifies it.
std::optional<NuzlockeSaveSections> readSlot(
    std::span<const std::uint8_t> slot, std::uint32_t saveCounter, const NuzlockeSectionLengths& lengths)
{
    NuzlockeSaveSections sections;
    std::array<bool, gen3::slotSectors> seen {};
    for (std::size_t position = 0; position < gen3::slotSectors; ++position) {
        const auto footer = gen3::footer(slot, position);
        const auto id = footer.sectionId;
        // The range test must precede `seen[id]`, which it keeps in bounds. As each ID is below
        // the sector count and none repeats, a slot that passes has filled every section.
        if (id >= gen3::slotSectors || seen[id] || footer.signature != gen3::signature
            || footer.counter != saveCounter)
            return std::nullopt;
        const auto sector = slot.subspan(position * gen3::sectorSize, gen3::sectorSize);
        // Length and destination follow the section ID, not the position: a first sector with ID 5
        // uses `lengths[5]` and lands in `sections[5]`. A length may not exceed the sector size.
        const auto data = sector.first(lengths[id]);
        if (veskcore::nuz_section_checksum(data) != gen3::read16(sector, gen3::checksumOffset))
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
    // The slices below need an image of full size.
    requireNuzlocke(image.size() == gen3::imageSize);
    const auto slotBytes = gen3::slotSectors * gen3::sectorSize;
    auto first = readSlot(image.first(slotBytes), saveCounter, lengths);
    auto second = readSlot(image.subspan(slotBytes, slotBytes), saveCounter, lengths);
    // True for exactly one readable slot; none and two are both refused.
    requireNuzlocke(first.has_value() != second.has_value());
    return first ? std::move(*first) : std::move(*second);
}

} // namespace prylfeatures
