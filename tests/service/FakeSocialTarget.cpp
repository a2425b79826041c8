/*
 * Moves one share of a trade through a save image: the party records are read out as one block, a
 * record is replaced, removed or appended there, and the block is written back into the image.
 * When the party cannot be read or the share does not fit, nothing is written and the caller gets
 * none.
 */
#include "tests/service/FakeSocialTarget.hpp"

#include "tests/service/FakeSaveSections.hpp"

namespace fakeservice {
namespace {

constexpr std::size_t targetChecksummedBytes = 3968;
constexpr std::size_t targetCountOffset = 0x34;
constexpr std::size_t targetRecordBytes = 100;
constexpr std::size_t targetPartySlots = 6;

// The party's `records` with the share applied; none when it cannot be.
std::optional<QByteArray> sharedRecords(
    QByteArray records, std::optional<std::size_t> given, const QByteArray& received)
{
    // A block of 300 bytes holds three records, so slots 0 to 2 can be given and slot 3 is
    // refused.
    const auto count = static_cast<std::size_t>(records.size()) / targetRecordBytes;
    if (given && *given >= count)
        return std::nullopt;
    // A swap keeps the count, so it works with six records too; a pure gain needs a free slot.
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

} // namespace

std::optional<QByteArray> socialTarget(
    QByteArray image, std::optional<std::size_t> given, const QByteArray& received)
{
    const std::optional<QByteArray> party = savesections::party(image, targetCountOffset);
    const std::optional<QByteArray> records = party ? sharedRecords(*party, given, received) : std::nullopt;
    if (!records)
        return std::nullopt;
    return savesections::withParty(std::move(image), targetCountOffset, *records, targetChecksummedBytes);
}

} // namespace fakeservice
