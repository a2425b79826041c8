#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include <gtest/gtest.h>

namespace {

namespace story = journalstory;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalEvent;
using pryltradestorage::JournalRecord;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalToken;
using CapacityCase = pryltradestorage::TradeJournalError::Case;

// Each of the two cases fills a journal to its limit, the executable's heaviest work: as suites of their own
// they run in different test shards.
using TradeJournalRecordHeadroom = journaltests::TradeJournalFolderTest;
using TradeJournalByteHeadroom = journaltests::TradeJournalFolderTest;

// The head after `files` of the story's scope, the last reservation being `reservationID`; built here
// because every read of such a journal replays all of it.
TradeJournalToken headAfter(const std::vector<journaltests::Bytes>& files, const std::string& reservationID)
{
    return { story::scope().storageKey(), reservationID, files.size(),
        journaltests::recordDigest(files.back()) };
}

// A plan for a later cartridge load needs room for 12 more records: admitted exactly 12 records below the
// limit, refused one record later without writing.
TEST_F(TradeJournalRecordHeadroom, ARecoveryPlanNeedsTwelveRecordsOfRoom)
{
    constexpr std::size_t headroom = 12;
    constexpr std::size_t admitted = JournalDisk::maximumRecords - headroom;
    // The trade up to its plan, then plans of two later loads taking turns.
    story::Journal told;
    told.applyAll({ story::reserved(), story::prepareReserve(), story::completeReserve(), story::requested(),
        story::peerCommitted(), story::prepared() });
    const JournalEvent laterPlans[] { story::reprepared(3), story::reprepared(4) };
    while (told.files().size() < admitted + 1)
        told.apply(laterPlans[told.files().size() % 2]);
    const auto recoveryPlanOnto = [&](std::size_t records) {
        std::filesystem::remove_all(folder() / "Trades");
        const std::vector<journaltests::Bytes> files(
            told.files().begin(), told.files().begin() + static_cast<std::ptrdiff_t>(records));
        putRevisions(files);
        TradeJournal(url()).recordRecoveryPlan(story::redeliveryPlan(),
            std::get<JournalEvent::Reprepared>(story::reprepared().value).recovery, story::scope(),
            headAfter(files, story::firstReservation()));
    };
    recoveryPlanOnto(admitted);
    EXPECT_EQ(revisionFiles().size(), admitted + 1);
    EXPECT_EQ(journaltests::journalErrorOf([&] { recoveryPlanOnto(admitted + 1); }).errorCase(),
        CapacityCase::capacityExceeded);
    EXPECT_EQ(revisionFiles().size(), admitted + 1);
}

// A reservation needs room for 40 more records of the largest size: on a journal of reserved and declined
// trades it is admitted while that room is left and refused, writing nothing, once the last trade took it.
TEST_F(TradeJournalByteHeadroom, AReservationNeedsFortyRecordsOfTheLargestSize)
{
    constexpr std::uint64_t fullBelow
        = JournalDisk::maximumLedgerBytes - 40 * JournalDisk::maximumRecordBytes;
    std::vector<journaltests::Bytes> files;
    std::uint64_t bytes = 0;
    const auto nextRecord = [&] {
        return journaltests::recordFile(story::scope(), files.size() + 1, 0,
            files.empty() ? std::nullopt : std::optional(journaltests::recordDigest(files.back())));
    };
    // Whole trades while the next one still fits below the room.
    for (;;) {
        const auto reserved = nextRecord();
        files.push_back(reserved);
        const auto released = nextRecord();
        if (bytes + reserved.size() + released.size() > fullBelow) {
            files.pop_back();
            break;
        }
        files.push_back(released);
        bytes += reserved.size() + released.size();
    }
    putRevisions(files);
    TradeJournal journal(url());
    const auto reservationOf = [](const journaltests::Bytes& file) {
        return std::get<JournalEvent::Reserved>(JournalRecord::decode(file).record.event.value);
    };
    const auto reserveNext = [&] {
        const auto event = reservationOf(nextRecord());
        return journal.reserve(story::scope(), event.reservationID, event.intent, event.baseline,
            headAfter(files, reservationOf(files[files.size() - 2]).reservationID));
    };
    reserveNext();
    files.push_back(nextRecord());
    ASSERT_EQ(files, revisionFiles());
    // The trade declined: put on disk as the record the journal writes for it, as a call would replay the
    // whole journal once more.
    files.push_back(nextRecord());
    putRevisions(files);
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { reserveNext(); }).errorCase(), CapacityCase::capacityExceeded);
    EXPECT_EQ(revisionFiles().size(), files.size());
}

} // namespace
