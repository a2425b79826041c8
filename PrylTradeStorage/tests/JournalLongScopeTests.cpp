#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// A journal reads a long scope's files and decodes them ahead of its ledger, on other threads where the
// process may use more than one core. Whatever is wrong in the files, it must refuse what a plain pass,
// one file after another, meets first.
namespace {

namespace fs = std::filesystem;
using pryltradestorage::JournalRecord;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalError;
using LongScopeCase = TradeJournalError::Case;

// Past the files the read keeps ahead of the ledger.
constexpr std::size_t longScopeRecords = 150;

const journalstory::Journal& longScope()
{
    static const journalstory::Journal journal = journalstory::replannedTrade(longScopeRecords);
    return journal;
}

// The helpers are public here for the table's damages.
class LongScopeTest : public journaltests::TradeJournalFolderTest {
public:
    void SetUp() override { putRevisions(longScope().files()); }

    fs::path revisionPath(std::uint64_t revision) const
    {
        return scopeFolder() / pryltradestorage::JournalDisk::revisionName(revision);
    }
    void replaceRevision(std::uint64_t revision, const journaltests::Bytes& bytes) const
    {
        journaltests::put(revisionPath(revision), bytes);
    }
};

// Ways to damage one revision file.
using LongScopeDamage = void (*)(const LongScopeTest&, std::uint64_t revision);

// A byte of the payload changed: the digest no longer fits.
void flipLastByte(const LongScopeTest& test, std::uint64_t revision)
{
    journaltests::Bytes bytes = journaltests::contents(test.revisionPath(revision));
    bytes.back() ^= 0x01;
    test.replaceRevision(revision, bytes);
}

void openToOthers(const LongScopeTest& test, std::uint64_t revision)
{
    fs::permissions(test.revisionPath(revision), fs::perms::group_read, fs::perm_options::add);
}

void removeRecord(const LongScopeTest& test, std::uint64_t revision)
{
    fs::remove(test.revisionPath(revision));
}

// The same record with a space after its first colon, sealed with the digest of that text.
void resealWithASpace(const LongScopeTest& test, std::uint64_t revision)
{
    const journaltests::Bytes bytes = journaltests::contents(test.revisionPath(revision));
    std::string json(bytes.begin() + pryltradestorage::JournalFrame::headerBytes, bytes.end());
    json.insert(json.find(':') + 1, " ");
    test.replaceRevision(revision,
        pryltradestorage::JournalFrame::seal(
            JournalRecord::magic, journaltests::Bytes(json.begin(), json.end())));
}

// The same record of another player's journal.
void moveToAnotherScope(const LongScopeTest& test, std::uint64_t revision)
{
    JournalRecord record = JournalRecord::decode(journaltests::contents(test.revisionPath(revision))).record;
    record.scope.playerID = "player-z";
    test.replaceRevision(revision, record.encoded().file);
}

// A record in its place in the chain whose event may not follow the one before.
void putOutOfTurn(const LongScopeTest& test, std::uint64_t revision)
{
    JournalRecord record = JournalRecord::decode(journaltests::contents(test.revisionPath(revision))).record;
    record.event = journalstory::collected();
    test.replaceRevision(revision, record.encoded().file);
}

struct LongScopeDamageCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, LongScopeDamage>> damages;
    LongScopeCase refusal;
};

void PrintTo(const LongScopeDamageCase& damageCase, std::ostream* out)
{
    *out << damageCase.name;
}

const LongScopeDamageCase longScopeDamages[] = {
    { "aCorruptRecordDeepIn", { { 90, flipLastByte } }, LongScopeCase::corruptJournal },
    { "theLastRecordCorrupt", { { longScopeRecords, flipLastByte } }, LongScopeCase::corruptJournal },
    { "aRecordOthersMayRead", { { 90, openToOthers } }, LongScopeCase::unsafePath },
    { "aNonCanonicalRecordWithItsDigest", { { 90, resealWithASpace } }, LongScopeCase::corruptJournal },
    { "aRecordOfAnotherScope", { { 90, moveToAnotherScope } }, LongScopeCase::wrongScope },
    { "aRecordOutOfTurn", { { 90, putOutOfTurn } }, LongScopeCase::corruptJournal },
    { "aCorruptRecordBeforeOneOthersMayRead", { { 70, flipLastByte }, { 110, openToOthers } },
        LongScopeCase::corruptJournal },
    { "aRecordOthersMayReadBeforeACorruptOne", { { 70, openToOthers }, { 110, flipLastByte } },
        LongScopeCase::unsafePath },
    { "theFirstRecordOthersMayReadBeforeACorruptOne", { { 1, openToOthers }, { 2, flipLastByte } },
        LongScopeCase::unsafePath },
    { "aRecordOfAnotherScopeJustBeforeOneOthersMayRead", { { 70, moveToAnotherScope }, { 71, openToOthers } },
        LongScopeCase::wrongScope },
    { "aRecordOutOfTurnJustBeforeACorruptOne", { { 70, putOutOfTurn }, { 71, flipLastByte } },
        LongScopeCase::corruptJournal },
    { "aRecordOthersMayReadJustBeforeOneOfAnotherScope", { { 70, openToOthers }, { 71, moveToAnotherScope } },
        LongScopeCase::unsafePath },
    { "aNonCanonicalRecordJustBeforeOneOfAnotherScope",
        { { 70, resealWithASpace }, { 71, moveToAnotherScope } }, LongScopeCase::corruptJournal },
    { "aGapBeforeARecordOthersMayRead", { { 70, removeRecord }, { 120, openToOthers } },
        LongScopeCase::corruptJournal },
};

class LongScopeDamaged : public LongScopeTest, public testing::WithParamInterface<LongScopeDamageCase> { };

TEST_P(LongScopeDamaged, IsRefusedWhereAPlainPassMeetsItFirst)
{
    for (const auto& [revision, damage] : GetParam().damages)
        damage(*this, revision);
    TradeJournal journal(url());
    const auto refusal
        = journaltests::journalErrorOf([&] { journal.load(journalstory::scope(), std::nullopt); });
    EXPECT_EQ(refusal.errorCase(), GetParam().refusal);
    // The scan for open trades reads the scope as a load does.
    TradeJournal scanning(url());
    EXPECT_EQ(journaltests::journalErrorOf([&] { scanning.inspectActiveRecovery(); }).errorCase(),
        GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Table, LongScopeDamaged, testing::ValuesIn(longScopeDamages),
    [](const testing::TestParamInfo<LongScopeDamageCase>& info) { return info.param.name; });

TEST_F(LongScopeTest, LoadsTheStateOfItsLastRecord)
{
    TradeJournal journal(url());
    EXPECT_EQ(journal.load(journalstory::scope(), std::nullopt), longScope().snapshot());
    EXPECT_EQ(journal.load(journalstory::scope(), journalstory::firstReservation()), longScope().snapshot());
    const auto open = TradeJournal(url()).inspectActiveRecovery();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front(), *longScope().snapshot());
}

// The budget counts the files in order: the first one past it is refused as too much although a later one
// is corrupt, and a corrupt one before it is refused as corrupt.
TEST_F(LongScopeTest, TheBudgetRunsOutWhereAPlainPassRunsOut)
{
    std::uint64_t firstEighty = 0;
    for (std::size_t index = 0; index < 80; ++index)
        firstEighty += longScope().files()[index].size();
    const pryltradestorage::JournalDisk disk(url());
    const auto refusalWithin = [&](std::uint64_t budget) {
        return journaltests::journalErrorOf([&] {
            disk.withLock(journalstory::scope(),
                [&](int folder) { disk.read(folder, journalstory::scope(), std::nullopt, budget); });
        }).errorCase();
    };
    flipLastByte(*this, 120);
    EXPECT_EQ(refusalWithin(firstEighty), LongScopeCase::capacityExceeded);
    flipLastByte(*this, 60);
    EXPECT_EQ(refusalWithin(firstEighty), LongScopeCase::corruptJournal);
}

} // namespace
