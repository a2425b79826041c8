#include "tests/service/FakeSocialTarget.hpp"

#include <algorithm>
#include <cstdint>

namespace fakeservice {
namespace {

constexpr std::size_t targetSectorBytes = 4096;
constexpr std::size_t targetSlotSectors = 14;
constexpr std::size_t targetFooterID = 0xFF4;
constexpr std::size_t targetFooterChecksum = 0xFF6;
constexpr std::size_t targetFooterSignature = 0xFF8;
constexpr std::size_t targetFooterCounter = 0xFFC;
constexpr std::uint32_t targetSignature = 0x08012025;
constexpr std::size_t targetChecksummedBytes = 3968;
constexpr std::uint16_t targetPartySection = 1;
constexpr std::size_t targetPartyOffset = 0x38;
constexpr std::size_t targetCountOffset = 0x34;
constexpr std::size_t targetRecordBytes = 100;
constexpr std::size_t targetPartySlots = 6;
// The PC storage: sections 5 to 13, the current box's number, then 14 boxes of 30 slots whose records are a
// party record's first 80 bytes.
constexpr std::uint16_t targetFirstStorageSection = 5;
constexpr std::size_t targetBoxesOffset = 4;
constexpr std::size_t targetBoxRecordBytes = 80;
constexpr std::size_t targetBoxSlots = 14 * 30;

std::uint32_t targetWord(const QByteArray& image, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(std::uint8_t(image[qsizetype(at + i)])) << (8 * i);
    return value;
}

bool targetSignedSector(const QByteArray& image, std::size_t sector)
{
    return targetWord(image, sector * targetSectorBytes + targetFooterSignature) == targetSignature;
}

// The slot whose signed first sector carries the higher counter.
std::optional<std::size_t> targetNewestSlot(const QByteArray& image)
{
    std::optional<std::size_t> newest;
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::size_t first = slot * targetSlotSectors;
        if (targetSignedSector(image, first)
            && (!newest
                || targetWord(image, first * targetSectorBytes + targetFooterCounter) > targetWord(
                       image, *newest * targetSlotSectors * targetSectorBytes + targetFooterCounter)))
            newest = slot;
    }
    return newest;
}

// The party's `records` with the share applied; none when it cannot be.
std::optional<QByteArray> sharedRecords(
    QByteArray records, std::optional<std::size_t> given, const QByteArray& received)
{
    const auto count = static_cast<std::size_t>(records.size()) / targetRecordBytes;
    if (given && *given >= count)
        return std::nullopt;
    if (given && !received.isEmpty())
        records.replace(qsizetype(*given * targetRecordBytes), qsizetype(targetRecordBytes), received);
    else if (given)
        records.remove(qsizetype(*given * targetRecordBytes), qsizetype(targetRecordBytes));
    else if (!received.isEmpty() && count < targetPartySlots)
        records.append(received);
    else if (!received.isEmpty())
        return std::nullopt;
    return records;
}

// Where the newest slot keeps its signed section `id`; none when it keeps none.
std::optional<std::size_t> targetSectionBase(const QByteArray& image, std::uint16_t id)
{
    if (static_cast<std::size_t>(image.size()) < 2 * targetSlotSectors * targetSectorBytes)
        return std::nullopt;
    const std::optional<std::size_t> newest = targetNewestSlot(image);
    if (!newest)
        return std::nullopt;
    for (std::size_t sector = *newest * targetSlotSectors; sector < (*newest + 1) * targetSlotSectors;
         ++sector) {
        const std::size_t base = sector * targetSectorBytes;
        if (targetSignedSector(image, sector) && (targetWord(image, base + targetFooterID) & 0xFFFF) == id)
            return base;
    }
    return std::nullopt;
}

// Where the newest slot keeps its signed party section; none when it keeps none.
std::optional<std::size_t> targetPartyBase(const QByteArray& image)
{
    return targetSectionBase(image, targetPartySection);
}

// Seals the checksum of the section at `base` again over its first `checksummed` bytes.
void sealTargetSection(QByteArray& image, std::size_t base, std::size_t checksummed)
{
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < checksummed; at += 4)
        sum += targetWord(image, base + at);
    const std::uint16_t folded = std::uint16_t((sum >> 16) + (sum & 0xFFFF));
    image[qsizetype(base + targetFooterChecksum)] = char(folded & 0xFF);
    image[qsizetype(base + targetFooterChecksum + 1)] = char(folded >> 8);
}

// The records of the party that the section at `base` holds, 100 bytes each.
QByteArray targetPartyRecords(const QByteArray& image, std::size_t base)
{
    const std::size_t count
        = std::min<std::size_t>(targetWord(image, base + targetCountOffset), targetPartySlots);
    return image.mid(qsizetype(base + targetPartyOffset), qsizetype(count * targetRecordBytes));
}

// `image` with `records` as the party of the section at `base`, whose checksum over its first `checksummed`
// bytes is sealed again.
QByteArray withTargetParty(
    QByteArray image, std::size_t base, const QByteArray& records, std::size_t checksummed)
{
    QByteArray party(qsizetype(targetPartySlots * targetRecordBytes), '\0');
    party.replace(0, records.size(), records);
    image.replace(qsizetype(base + targetPartyOffset), party.size(), party);
    const auto count = static_cast<std::uint32_t>(records.size() / qsizetype(targetRecordBytes));
    for (std::size_t i = 0; i < 4; ++i)
        image[qsizetype(base + targetCountOffset + i)] = char((count >> (8 * i)) & 0xFF);
    sealTargetSection(image, base, checksummed);
    return image;
}

// The PC storage of the newest slot, its sections' payloads (of `lengths`) end to end; none when a section
// is missing.
std::optional<QByteArray> targetStorage(const QByteArray& image, const FerrySaveLayout& lengths)
{
    QByteArray storage;
    for (std::uint16_t section = targetFirstStorageSection; section < lengths.size(); ++section) {
        const auto base = targetSectionBase(image, section);
        if (!base)
            return std::nullopt;
        storage.append(image.mid(qsizetype(*base), qsizetype(lengths[section])));
    }
    return storage;
}

// `image` with `storage` as its PC storage, each section sealed again; none when a section is missing.
std::optional<QByteArray> withTargetStorage(
    QByteArray image, const QByteArray& storage, const FerrySaveLayout& lengths)
{
    qsizetype from = 0;
    for (std::uint16_t section = targetFirstStorageSection; section < lengths.size(); ++section) {
        const auto base = targetSectionBase(image, section);
        const auto length = qsizetype(lengths[section]);
        if (!base || from + length > storage.size())
            return std::nullopt;
        image.replace(qsizetype(*base), length, storage.mid(from, length));
        sealTargetSection(image, *base, std::size_t(length));
        from += length;
    }
    return image;
}

// Whether saves of the layouts `one` and `other` keep their PC storage alike, as the third generation's own
// games do, so that one's storage can be the other's.
bool sharesStorage(const FerrySaveLayout& one, const FerrySaveLayout& other)
{
    return std::equal(one.begin() + targetFirstStorageSection, one.end(),
        other.begin() + targetFirstStorageSection, other.end());
}

// Whether `lengths` can be a save's: each payload a whole number of words within a sector's data.
bool layoutFits(const FerrySaveLayout& lengths)
{
    return std::ranges::all_of(lengths,
        [](int length) { return length > 0 && std::size_t(length) <= targetFooterID && length % 4 == 0; });
}

} // namespace

std::optional<QByteArray> socialTarget(
    QByteArray image, std::optional<std::size_t> given, const QByteArray& received)
{
    const std::optional<std::size_t> base = targetPartyBase(image);
    if (!base)
        return std::nullopt;
    const std::optional<QByteArray> records
        = sharedRecords(targetPartyRecords(image, *base), given, received);
    if (!records)
        return std::nullopt;
    return withTargetParty(std::move(image), *base, *records, targetChecksummedBytes);
}

std::optional<QByteArray> ferryCandidate(
    QByteArray target, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from)
{
    const std::optional<std::size_t> departed = targetPartyBase(source);
    const std::optional<std::size_t> arriving = targetPartyBase(target);
    if (!departed || !arriving || !layoutFits(into) || !layoutFits(from))
        return std::nullopt;
    QByteArray candidate = withTargetParty(std::move(target), *arriving,
        targetPartyRecords(source, *departed), std::size_t(into[targetPartySection]));
    if (!sharesStorage(into, from))
        return candidate;
    const std::optional<QByteArray> storage = targetStorage(source, from);
    if (!storage)
        return std::nullopt;
    return withTargetStorage(std::move(candidate), *storage, into);
}

std::optional<QByteArray> ferryFirstCandidate(
    QByteArray fresh, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from)
{
    if (!layoutFits(into) || !layoutFits(from))
        return std::nullopt;
    if (!sharesStorage(into, from))
        return fresh;
    const std::optional<std::size_t> departed = targetPartyBase(source);
    std::optional<QByteArray> storage = targetStorage(source, from);
    if (!departed || !storage)
        return std::nullopt;
    const QByteArray party = targetPartyRecords(source, *departed);
    const auto slotAt
        = [](std::size_t slot) { return qsizetype(targetBoxesOffset + slot * targetBoxRecordBytes); };
    const auto capacity
        = std::min(targetBoxSlots, (std::size_t(storage->size()) - targetBoxesOffset) / targetBoxRecordBytes);
    std::size_t slot = 0;
    for (qsizetype record = 0; record < party.size(); record += qsizetype(targetRecordBytes)) {
        // The first free slot of the boxes, in order: one whose record is all zero.
        while (slot < capacity
            && std::ranges::any_of(storage->mid(slotAt(slot), qsizetype(targetBoxRecordBytes)),
                [](char byte) { return byte != 0; }))
            ++slot;
        if (slot == capacity)
            return std::nullopt;
        storage->replace(slotAt(slot), qsizetype(targetBoxRecordBytes),
            party.mid(record, qsizetype(targetBoxRecordBytes)));
    }
    return withTargetStorage(std::move(fresh), *storage, into);
}

} // namespace fakeservice
