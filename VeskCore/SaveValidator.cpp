/*
 * Checks a save image and reports which of its two slots is intact and current. The arguments are
 * checked before the image is read; then the counters of all signed sectors are gathered and the
 * newest is chosen. A slot passes if its 14 sectors all carry that counter, hold every section
 * once and match their checksums.
 */
#include "VeskCore/VeskSave.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t sectorSize = 4096;
constexpr std::size_t slotSectors = 14;
constexpr std::size_t examinedSectors = 2 * slotSectors;
constexpr std::size_t sectionIdOffset = 0xFF4;
constexpr std::size_t checksumOffset = 0xFF6;
constexpr std::size_t signatureOffset = 0xFF8;
constexpr std::size_t counterOffset = 0xFFC;
constexpr std::uint32_t saveSignature = 0x08012025;
constexpr std::uint64_t smallestSectionSize = 4;
// 4084 is 0xFF4, the offset of the section id, so a checksum never runs into the sector's footer.
constexpr std::uint64_t largestSectionSize = 4084;

std::uint16_t readU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

struct Sector {
    const std::uint8_t* bytes;

    std::uint16_t sectionId() const { return readU16(bytes + sectionIdOffset); }
    std::uint16_t storedChecksum() const { return readU16(bytes + checksumOffset); }
    bool isSigned() const { return readU32(bytes + signatureOffset) == saveSignature; }
    std::uint32_t counter() const { return readU32(bytes + counterOffset); }

    // length must be a multiple of 4, as whole words are read. The sum wraps at 32 bits and its
    // halves are then added: 0x00012345 gives 0x2346.
    std::uint16_t checksum(std::uint64_t length) const
    {
        std::uint32_t sum = 0;
        for (std::size_t offset = 0; offset < length; offset += 4)
            sum += readU32(bytes + offset);
        return static_cast<std::uint16_t>(sum + (sum >> 16));
    }
};

Sector sectorAt(const std::uint8_t* image, std::size_t index)
{
    return Sector { image + index * sectorSize };
}

bool isValidSectionSize(std::uint64_t size)
{
    return size >= smallestSectionSize && size <= largestSectionSize && size % 4 == 0;
}

// Counters wrap: c is at least as new as d when c - d, read as a signed 32-bit value, is not negative.
bool isAtLeastAsNew(std::uint32_t c, std::uint32_t d)
{
    // Across the wrap, c = 1 and d = 0xFFFFFFFF differ by 2, so c is newer.
    return static_cast<std::int32_t>(c - d) >= 0;
}

bool slotPasses(
    const std::uint8_t* image, std::size_t slot, std::uint32_t counter, const std::uint64_t* sizes)
{
    std::array<bool, slotSectors> seen {};
    for (std::size_t position = 0; position < slotSectors; ++position) {
        const Sector sector = sectorAt(image, slot * slotSectors + position);
        if (!sector.isSigned() || sector.counter() != counter)
            return false;
        const std::uint16_t id = sector.sectionId();
        // The range test comes first because id indexes both seen and sizes. Fourteen sectors with
        // distinct ids below 14 must cover every section, in whatever order they lie.
        if (id >= slotSectors || seen[id])
            return false;
        seen[id] = true;
        if (sector.checksum(sizes[id]) != sector.storedChecksum())
            return false;
    }
    return true;
}

VeskSaveValidationResult refusal(std::int32_t status)
{
    return { status, 0, -1 };
}

} // namespace

extern "C" VeskSaveValidationResult vesk_save_validate(const std::uint8_t* image, std::size_t image_length,
    const std::uint64_t* section_sizes, std::size_t section_size_count)
{
    if (!image || !section_sizes)
        return refusal(VESK_SAVE_NULL_ARGUMENT);
    if (image_length != VESK_SAVE_IMAGE_SIZE)
        return refusal(VESK_SAVE_BAD_IMAGE_LENGTH);
    if (section_size_count != VESK_SAVE_SECTION_COUNT)
        return refusal(VESK_SAVE_BAD_SECTION_SIZES);
    for (std::size_t id = 0; id < VESK_SAVE_SECTION_COUNT; ++id) {
        if (!isValidSectionSize(section_sizes[id]))
            return refusal(VESK_SAVE_BAD_SECTION_SIZES);
    }

    std::array<std::uint32_t, examinedSectors> counters {};
    std::size_t counterCount = 0;
    for (std::size_t index = 0; index < examinedSectors; ++index) {
        const Sector sector = sectorAt(image, index);
        if (sector.isSigned())
            counters[counterCount++] = sector.counter();
    }
    if (counterCount == 0)
        return refusal(VESK_SAVE_NO_SIGNATURE);

    for (std::size_t a = 0; a < counterCount; ++a) {
        for (std::size_t b = 0; b < counterCount; ++b) {
            // Counters exactly half the range apart, such as 0 and 0x80000000, give a negative
            // difference both ways, so neither would be newer.
            if (counters[a] - counters[b] == 0x80000000u)
                return refusal(VESK_SAVE_UNORDERED_COUNTERS);
        }
    }

    const std::uint32_t* newest = nullptr;
    for (std::size_t a = 0; a < counterCount && !newest; ++a) {
        bool newestSoFar = true;
        for (std::size_t b = 0; b < counterCount && newestSoFar; ++b)
            newestSoFar = isAtLeastAsNew(counters[a], counters[b]);
        if (newestSoFar)
            newest = &counters[a];
    }
    // Order on a circle can loop: of 0, 0x60000000 and 0xC0000000 each is older than the next and
    // the last is older than the first, so no counter is newest.
    if (!newest)
        return refusal(VESK_SAVE_UNORDERED_COUNTERS);

    // An intact slot with an older counter is not accepted as a fallback. If both slots pass, slot
    // 0 is reported.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (slotPasses(image, slot, *newest, section_sizes))
            return { VESK_SAVE_VALID, *newest, static_cast<std::int64_t>(slot) };
    }
    return refusal(VESK_SAVE_NO_INTACT_SLOT);
}
