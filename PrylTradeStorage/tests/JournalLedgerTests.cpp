/*
 * Replays encoded journal files through a ledger one at a time and checks both what it accumulates
 * and what it refuses. A story journal turns events into chained record files; the ledger takes
 * them in order, and its totals, latest trade and used ids build up from one include to the next.
 * Most rows of the refusal table damage a copy of the files of two good trades, and a fresh ledger
 * has to throw while replaying the result.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::JournalLedger;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using LedgerFiles = std::vector<std::vector<std::uint8_t>>;

// Files have to come in revision order, since each include is checked against what the earlier
// ones left in the ledger. Without a reservation id, selected stays empty.
JournalLedger ledgerReplayOf(
    const LedgerFiles& files, const std::optional<std::string>& reservationID = std::nullopt)
{
    JournalLedger ledger;
    for (const auto& file : files)
        ledger.include(file, story::scope(), reservationID);
    return ledger;
}

// A collected trade followed by the reservation after it.
const story::Journal& twoTrades()
{
    static const story::Journal journal = [] {
        story::Journal built;
        built.applyAll(story::collectedTrade());
        built.apply(story::reservedAfterCollected());
        return built;
    }();
    return journal;
}

// The first trade aborted before the service saw it, then a reservation on a later save preparing its
// reserve under `operationID`.
LedgerFiles reserveAgainUnder(const std::string& operationID)
{
    story::Journal journal;
    journal.applyAll(story::abortedTrade());
    journal.apply(story::reservedOnLaterSave());
    journal.apply(story::prepareReserveOnLaterSave(operationID));
    return journal.files();
}

TEST(JournalLedger, ReplaysEveryRecordIntoTheLatestTradeAndCountsIt)
{
    const JournalLedger ledger = ledgerReplayOf(twoTrades().files());
    ASSERT_TRUE(ledger.snapshot);
    EXPECT_EQ(*ledger.snapshot, *twoTrades().snapshot());
    EXPECT_EQ(ledger.count, static_cast<std::int64_t>(twoTrades().files().size()));
    std::int64_t bytes = 0;
    for (const auto& file : twoTrades().files())
        bytes += static_cast<std::int64_t>(file.size());
    EXPECT_EQ(ledger.byteCount, bytes);
    EXPECT_EQ(ledger.record, pryltradestorage::JournalRecord::decode(twoTrades().files().back()).record);
    EXPECT_EQ(ledger.lastDigest(), twoTrades().snapshot()->token.digest);
    EXPECT_EQ(
        ledger.reservations, (std::set<std::string> { story::firstReservation(), story::nextReservation() }));
    EXPECT_EQ(ledger.operationIDs.size(), 3u);
    EXPECT_FALSE(ledger.selected);
    EXPECT_EQ(ledger.openTrade(), ledger.snapshot);
}

TEST(JournalLedger, SelectsTheLastStateOfAnEarlierReservation)
{
    // The replay goes on past the first trade: selected keeps that trade's last state, collected,
    // while snapshot moves to the second reservation.
    const JournalLedger ledger = ledgerReplayOf(twoTrades().files(), story::firstReservation());
    ASSERT_TRUE(ledger.selected);
    EXPECT_EQ(ledger.selected->phase, TradeJournalPhase::collected);
    EXPECT_EQ(ledger.snapshot->phase, TradeJournalPhase::reserved);
}

TEST(JournalLedger, AReservationMayNotReuseAnEarlierMutationOrBaselineTransaction)
{
    // A fresh id of the same length is accepted first, which ties the refusals below to the reuse.
    // The first trade was aborted, yet its ids stay taken.
    EXPECT_NO_THROW(ledgerReplayOf(reserveAgainUnder(std::string(32, '7'))));
    for (const std::string& reused : { std::string(32, '1'), std::string(31, 'a') + "0" })
        EXPECT_EQ(
            journaltests::journalErrorOf([&] { ledgerReplayOf(reserveAgainUnder(reused)); }).errorCase(),
            TradeJournalError::Case::corruptJournal)
            << reused;
}

TEST(JournalLedger, RefusesARecordPastTheRecordOrByteLimit)
{
    const auto first = story::Journal().next(story::reserved()).encoded().file;
    JournalLedger full;
    // Sets the total directly instead of replaying 10000 records; the next one would be number
    // 10001.
    full.count = 10000;
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { full.include(first, story::scope(), std::nullopt); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
    JournalLedger heavy;
    // One byte too many: with a first file of 500 bytes the ledger starts at 67108365 and would
    // reach 67108865, past the limit of 67108864.
    heavy.byteCount = 67108864 - static_cast<std::int64_t>(first.size()) + 1;
    EXPECT_EQ(
        journaltests::journalErrorOf([&] { heavy.include(first, story::scope(), std::nullopt); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
    JournalLedger fits;
    // One byte less lands exactly on the limit, which is still allowed.
    fits.byteCount = 67108864 - static_cast<std::int64_t>(first.size());
    EXPECT_NO_THROW(fits.include(first, story::scope(), std::nullopt));
}

TEST(JournalLedger, FirstRecordScopeIsTheScopeOfAValidFirstRecordOnly)
{
    const auto& files = twoTrades().files();
    EXPECT_EQ(JournalLedger::firstRecordScope(files.front()), story::scope());
    // The second file is a valid record, but not one that can open a journal.
    EXPECT_EQ(journaltests::journalErrorOf([&] { JournalLedger::firstRecordScope(files[1]); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
}

struct CorruptedJournalCase {
    const char* name;
    std::function<LedgerFiles(LedgerFiles)> corrupt;
    TradeJournalError::Case refusal = TradeJournalError::Case::corruptJournal;
    pryltradestorage::TradeJournalScope scope = story::scope();
};

class JournalLedgerRefusal : public testing::TestWithParam<CorruptedJournalCase> { };

TEST_P(JournalLedgerRefusal, RefusesTheCorruptedJournal)
{
    // The damage is done outside the error capture, so the expected refusal can only come from the
    // replay.
    const LedgerFiles files = GetParam().corrupt(twoTrades().files());
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        JournalLedger ledger;
        for (const auto& file : files)
            ledger.include(file, GetParam().scope, std::nullopt);
    }).errorCase(),
        GetParam().refusal);
}

// The files of the same journal whose second trade reuses the first reservation id.
LedgerFiles reusedReservation(LedgerFiles)
{
    story::Journal journal;
    journal.applyAll(story::collectedTrade());
    // Copies the event out of its variant; std::get throws if the story ever yields another kind.
    auto event = std::get<JournalEvent::ReservedAfterCollected>(story::reservedAfterCollected().value);
    event.reservationID = story::firstReservation();
    // The id is replaced before the record is encoded, so digests and chain agree and the repeated
    // id is the fault left to find.
    journal.apply(JournalEvent { event });
    return journal.files();
}

// The files with `record` in place of the one at `index`, re-encoded.
std::function<LedgerFiles(LedgerFiles)> ledgerFileRewritten(
    std::size_t index, std::function<void(pryltradestorage::JournalRecord&)> change)
{
    // Captures by value, because the returned function outlives this call's parameters.
    return [=](LedgerFiles files) {
        auto record = pryltradestorage::JournalRecord::decode(files[index]).record;
        change(record);
        // Encoding again gives the changed record a digest that fits, so the replay must object to
        // the changed field and not to a damaged file.
        files[index] = record.encoded().file;
        return files;
    };
}

INSTANTIATE_TEST_SUITE_P(Table, JournalLedgerRefusal,
    testing::Values(CorruptedJournalCase { "gap",
                        [](LedgerFiles files) {
                            // Indexes count from zero: this drops the fourth file, so the fifth
                            // arrives straight after the third.
                            files.erase(files.begin() + 3);
                            return files;
                        } },
        CorruptedJournalCase { "twoRecordsSwapped",
            [](LedgerFiles files) {
                std::swap(files[4], files[5]);
                return files;
            } },
        CorruptedJournalCase { "recordRepeated",
            [](LedgerFiles files) {
                // The second file now comes twice in a row. Passing an element of the same vector
                // is allowed, as insert copes with the aliasing.
                files.insert(files.begin() + 2, files[1]);
                return files;
            } },
        CorruptedJournalCase { "brokenChain",
            ledgerFileRewritten(6, [](auto& record) { record.previousDigest = std::string(64, '0'); }) },
        CorruptedJournalCase { "payloadByteFlipped",
            [](LedgerFiles files) {
                files[2][100] ^= 1;
                return files;
            } },
        CorruptedJournalCase { "recordThatDoesNotFollow",
            [](LedgerFiles) {
                // "requested" straight after the reservation: the reserve was never answered.
                story::Journal journal;
                journal.apply(story::reserved());
                LedgerFiles files = journal.files();
                // The record is made by next to follow the journal's last one, so its place in the
                // chain is right and only the order of events is wrong.
                files.push_back(journal.next(story::requested()).encoded().file);
                return files;
            } },
        CorruptedJournalCase { "reservationIDReused", reusedReservation },
        CorruptedJournalCase { "anotherScope", [](LedgerFiles files) { return files; },
            TradeJournalError::Case::wrongScope, journaltests::sampleScope() }),
    [](const testing::TestParamInfo<CorruptedJournalCase>& info) { return std::string(info.param.name); });

} // namespace
