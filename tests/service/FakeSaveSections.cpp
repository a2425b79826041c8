/*
 * Finds signed sections in the newest slot of a flash save and reads or rewrites the party and the
 * PC storage there. Readers and writers alike go through sectionBase, which picks the slot by its
 * counter and then searches its sectors for the section id. The writers take the image by value
 * and seal each section they change, so the caller's own image stays as it was even when they give
 * up part-way.
 */
#include "tests/service/FakeSaveSections.hpp"

#include "PrylRuntime/saves/Gen3Flash.hpp"

#include <algorithm>

namespace fakeservice::savesections {
namespace {

namespace gen3 = prylruntime::gen3;

constexpr std::uint16_t partySection = 1;
// The storage loops run from here to the end of the 14 `lengths`, so entries 0 to 4 of that array
// are not read.
constexpr std::uint16_t firstStorageSection = 5;
constexpr std::size_t partyRecordBytes = 100;
constexpr std::size_t partySlots = 6;

bool signedSector(const QByteArray& image, std::size_t sector)
{
    return word(image, sector * gen3::sectorSize + gen3::signatureOffset) == gen3::signature;
}

// The slot whose signed first sector carries the higher counter.
std::optional<std::size_t> newestSlot(const QByteArray& image)
{
    std::optional<std::size_t> newest;
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::size_t first = slot * gen3::slotSectors;
        // Only a slot's first sector is judged here. The comparison is strict, so equal counters
        // keep slot 0.
        if (signedSector(image, first)
            && (!newest
                || word(image, first * gen3::sectorSize + gen3::counterOffset)
                    > word(image, *newest * gen3::slotSectors * gen3::sectorSize + gen3::counterOffset)))
            newest = slot;
    }
    return newest;
}

} // namespace

std::uint32_t word(const QByteArray& image, std::size_t at)
{
    std::uint32_t value = 0;
    // The cast to std::uint8_t keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes. Bytes 34 12 00 00 (hex) give 0x1234.
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(std::uint8_t(image[qsizetype(at + i)])) << (8 * i);
    return value;
}

void putWord(QByteArray& image, std::size_t at, std::uint32_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        image[qsizetype(at + i)] = char((value >> (8 * i)) & 0xFF);
}

std::optional<std::size_t> sectionBase(const QByteArray& image, std::uint16_t id)
{
    // Both slots must fit before any word is read, since `word` checks no bounds itself.
    if (static_cast<std::size_t>(image.size()) < 2 * gen3::slotSectors * gen3::sectorSize)
        return std::nullopt;
    const std::optional<std::size_t> newest = newestSlot(image);
    if (!newest)
        return std::nullopt;
    for (std::size_t sector = *newest * gen3::slotSectors; sector < (*newest + 1) * gen3::slotSectors;
         ++sector) {
        const std::size_t base = sector * gen3::sectorSize;
        if (signedSector(image, sector) && (word(image, base + gen3::sectionIdOffset) & 0xFFFF) == id)
            return base;
    }
    return std::nullopt;
}

void seal(QByteArray& image, std::size_t base, std::size_t checksummed)
{
    // The sum wraps at 32 bits, then its halves are added and the low 16 bits kept: 0x00012345
    // gives 0x0001 + 0x2345 = 0x2346. Whole words are summed, so `checksummed` should be a
    // multiple of four.
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < checksummed; at += 4)
        sum += word(image, base + at);
    putWord(image, base + gen3::checksumOffset, (sum >> 16) + (sum & 0xFFFF), 2);
}

std::optional<QByteArray> party(const QByteArray& image, std::size_t countOffset)
{
    const std::optional<std::size_t> base = sectionBase(image, partySection);
    if (!base)
        return std::nullopt;
    // The stored count is held to six, so a damaged one cannot draw in bytes past the party. A
    // count of 2 gives 200 bytes.
    const std::size_t count = std::min<std::size_t>(word(image, *base + countOffset), partySlots);
    return image.mid(qsizetype(*base + countOffset + 4), qsizetype(count * partyRecordBytes));
}

std::optional<QByteArray> withParty(
    QByteArray image, std::size_t countOffset, const QByteArray& records, std::size_t checksummed)
{
    const std::optional<std::size_t> base = sectionBase(image, partySection);
    if (!base || std::size_t(records.size()) > partySlots * partyRecordBytes)
        return std::nullopt;
    // All six places are rewritten, so a shorter party leaves nothing of the old one: two records
    // are followed by 400 zero bytes.
    QByteArray places(qsizetype(partySlots * partyRecordBytes), '\0');
    places.replace(0, records.size(), records);
    image.replace(qsizetype(*base + countOffset + 4), places.size(), places);
    putWord(
        image, *base + countOffset, static_cast<std::uint32_t>(records.size() / qsizetype(partyRecordBytes)));
    seal(image, *base, checksummed);
    return image;
}

std::optional<QByteArray> storage(const QByteArray& image, const std::array<int, 14>& lengths)
{
    QByteArray bytes;
    for (std::uint16_t section = firstStorageSection; section < lengths.size(); ++section) {
        const auto base = sectionBase(image, section);
        if (!base)
            return std::nullopt;
        bytes.append(image.mid(qsizetype(*base), qsizetype(lengths[section])));
    }
    return bytes;
}

std::optional<QByteArray> withStorage(
    QByteArray image, const QByteArray& bytes, const std::array<int, 14>& lengths)
{
    qsizetype from = 0;
    for (std::uint16_t section = firstStorageSection; section < lengths.size(); ++section) {
        const auto base = sectionBase(image, section);
        const auto length = qsizetype(lengths[section]);
        // Bytes left over after the last section are ignored; too few end the edit with none,
        // dropping the sections already changed in this copy.
        if (!base || from + length > bytes.size())
            return std::nullopt;
        image.replace(qsizetype(*base), length, bytes.mid(from, length));
        seal(image, *base, std::size_t(length));
        from += length;
    }
    return image;
}

} // namespace fakeservice::savesections
