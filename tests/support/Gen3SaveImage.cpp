/*
 * Assembles save images in one flat byte vector. The writing methods find a sector by slot and
 * position, change it through a span into that vector, and return the image so that calls can be
 * chained. Sealing takes the section id from the footer to choose the checksum's length, so it has
 * to follow any change of id or payload. A section must have been written before setPayload can
 * find it.
 */
#include "tests/support/Gen3SaveImage.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

constexpr std::size_t sectionIdOffset = 4'084;
constexpr std::size_t checksumOffset = 4'086;
constexpr std::size_t signatureOffset = 4'088;
constexpr std::size_t counterOffset = 4'092;

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16)
        | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void writeLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value, int width)
{
    // Lowest byte first: 0x1234 with width 2 is stored as 34 12, and bits above the width are
    // dropped.
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Without this check position 14 of slot 0 would quietly address the first sector of slot 1.
void requireSlotPosition(int slot, int position)
{
    if (slot < 0 || slot > 1 || position < 0 || position >= static_cast<int>(Gen3SaveImage::slotSectors))
        throw std::out_of_range("Gen3SaveImage: no sector at slot " + std::to_string(slot) + " position "
            + std::to_string(position));
}

} // namespace

Gen3SaveImage::Gen3SaveImage(SectionSizes sizes)
    : m_sizes(sizes)
    , m_bytes(imageSize, 0)
{
}

Gen3SaveImage& Gen3SaveImage::writeSlot(int slot, std::uint32_t counter, int rotation)
{
    for (int position = 0; position < static_cast<int>(slotSectors); ++position) {
        // With rotation 3, position 12 holds section 15 % 14 = 1. The remainder is taken unsigned,
        // so rotation must not be negative.
        const auto sectionId = static_cast<std::uint16_t>((position + rotation) % slotSectors);
        writeSector(slot, position, sectionId, counter);
    }
    return *this;
}

Gen3SaveImage& Gen3SaveImage::writeSector(
    int slot, int position, std::uint16_t sectionId, std::uint32_t counter)
{
    const auto bytes = sector(slot, position);
    // Only the low byte of the sum is kept: section 2 in slot 1 with counter 3 starts with 0 + 62
    // + 101 + 39 + 1 = 203. Counters 256 apart therefore give the same payload.
    for (std::size_t i = 0; i < footerOffset; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + sectionId * 31 + slot * 101 + counter * 13 + 1);
    writeLittleEndian(bytes, sectionIdOffset, sectionId, 2);
    writeLittleEndian(bytes, signatureOffset, signature, 4);
    writeLittleEndian(bytes, counterOffset, counter, 4);
    seal(slot, position);
    return *this;
}

Gen3SaveImage& Gen3SaveImage::setPayload(
    int slot, std::uint16_t sectionId, std::size_t offset, std::span<const std::uint8_t> payload)
{
    const int position = positionOf(slot, sectionId);
    if (offset + payload.size() > footerOffset)
        throw std::out_of_range("Gen3SaveImage: payload runs into the sector footer");
    std::ranges::copy(payload, sector(slot, position).begin() + static_cast<std::ptrdiff_t>(offset));
    seal(slot, position);
    return *this;
}

Gen3SaveImage& Gen3SaveImage::breakChecksum(int slot, int position)
{
    const auto bytes = sector(slot, position);
    // Flipping one bit makes the stored checksum differ from its former value, whatever that was.
    // Sealing afterwards would undo the damage.
    writeLittleEndian(bytes, checksumOffset, readU16(bytes, checksumOffset) ^ 0x0001u, 2);
    return *this;
}

Gen3SaveImage& Gen3SaveImage::eraseSignature(int slot, int position)
{
    // With the default sizes the footer lies outside the summed bytes, so the checksum still
    // matches. The section can no longer be found by positionOf.
    writeLittleEndian(sector(slot, position), signatureOffset, 0, 4);
    return *this;
}

Gen3SaveImage& Gen3SaveImage::setCounter(int slot, int position, std::uint32_t counter)
{
    writeLittleEndian(sector(slot, position), counterOffset, counter, 4);
    return *this;
}

Gen3SaveImage& Gen3SaveImage::setSectionId(int slot, int position, std::uint16_t sectionId)
{
    writeLittleEndian(sector(slot, position), sectionIdOffset, sectionId, 2);
    seal(slot, position);
    return *this;
}

std::uint16_t Gen3SaveImage::checksum(std::span<const std::uint8_t> payload, std::uint64_t length)
{
    std::uint32_t sum = 0;
    // Whole words are read, so length should be a multiple of four and lie within the payload. The
    // sum wraps at 32 bits; folding 0x00012345 gives 0x2345 + 1 = 0x2346.
    for (std::size_t offset = 0; offset < length; offset += 4)
        sum += readU32(payload, offset);
    return static_cast<std::uint16_t>(sum + (sum >> 16));
}

std::span<std::uint8_t> Gen3SaveImage::sector(int slot, int position)
{
    requireSlotPosition(slot, position);
    const std::size_t index
        = static_cast<std::size_t>(slot) * slotSectors + static_cast<std::size_t>(position);
    return std::span(m_bytes).subspan(index * sectorSize, sectorSize);
}

int Gen3SaveImage::positionOf(int slot, std::uint16_t sectionId)
{
    for (int position = 0; position < static_cast<int>(slotSectors); ++position) {
        const auto bytes = sector(slot, position);
        // The signature has to be checked too: an unwritten sector is all zeros and would
        // otherwise pass for section 0. If two sectors carry the same id, the first one is taken.
        if (readU32(bytes, signatureOffset) == signature && readU16(bytes, sectionIdOffset) == sectionId)
            return position;
    }
    throw std::invalid_argument(
        "Gen3SaveImage: slot " + std::to_string(slot) + " holds no section " + std::to_string(sectionId));
}

// Ids past 13 have no length of their own; such a sector is sealed as if it held a full footer's worth.
void Gen3SaveImage::seal(int slot, int position)
{
    const auto bytes = sector(slot, position);
    const std::uint16_t sectionId = readU16(bytes, sectionIdOffset);
    const std::uint64_t length = sectionId < slotSectors ? m_sizes[sectionId] : footerOffset;
    writeLittleEndian(bytes, checksumOffset, checksum(bytes, length), 2);
}

} // namespace testsupport
