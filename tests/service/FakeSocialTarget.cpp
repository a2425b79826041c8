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

// Where the newest slot keeps its signed party section; none when it keeps none.
std::optional<std::size_t> targetPartyBase(const QByteArray& image)
{
    if (static_cast<std::size_t>(image.size()) < 2 * targetSlotSectors * targetSectorBytes)
        return std::nullopt;
    const std::optional<std::size_t> newest = targetNewestSlot(image);
    if (!newest)
        return std::nullopt;
    for (std::size_t sector = *newest * targetSlotSectors; sector < (*newest + 1) * targetSlotSectors;
         ++sector) {
        const std::size_t base = sector * targetSectorBytes;
        if (targetSignedSector(image, sector)
            && (targetWord(image, base + targetFooterID) & 0xFFFF) == targetPartySection)
            return base;
    }
    return std::nullopt;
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
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < checksummed; at += 4)
        sum += targetWord(image, base + at);
    const std::uint16_t folded = std::uint16_t((sum >> 16) + (sum & 0xFFFF));
    image[qsizetype(base + targetFooterChecksum)] = char(folded & 0xFF);
    image[qsizetype(base + targetFooterChecksum + 1)] = char(folded >> 8);
    return image;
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

std::optional<QByteArray> ferryCandidate(QByteArray target, const QByteArray& source, std::size_t partyLength)
{
    const std::optional<std::size_t> from = targetPartyBase(source);
    const std::optional<std::size_t> into = targetPartyBase(target);
    if (!from || !into)
        return std::nullopt;
    if (partyLength > targetFooterID || partyLength % 4 != 0)
        return std::nullopt;
    return withTargetParty(std::move(target), *into, targetPartyRecords(source, *from), partyLength);
}

} // namespace fakeservice
