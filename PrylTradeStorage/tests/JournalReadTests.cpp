/*
 * Runs JournalDisk against real files in a temporary folder and checks what a read returns,
 * repairs or refuses. The tests append a chain of linked records, may then edit the scope's folder
 * directly, and read it again. A HEAD one record behind and a complete next pending record are put
 * right by the read itself, while each damage in the table must end in its error with the folder's
 * files unchanged. The last tests hold the byte budget to its exact limit, for a fresh read and
 * for a replay kept from an earlier one.
 */
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using journaltests::Bytes;
using journaltests::journalErrorOf;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalHead;
using pryltradestorage::JournalLedger;
using pryltradestorage::TradeJournalError;

constexpr auto corruptJournal = TradeJournalError::Case::corruptJournal;
constexpr auto recoveryRequired = TradeJournalError::Case::recoveryRequired;

// Writes the file, then leaves it readable and writable by its owner alone. The reader answers a
// record that others may read with unsafePath, so without this step a planted file could be
// refused for its mode instead of its contents.
void writePrivate(const fs::path& path, const Bytes& bytes)
{
    journaltests::put(path, bytes);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Stores the head without checking it against the records, so a test can make the two disagree.
void putHeadIn(const fs::path& scopeFolder, const JournalHead& stored)
{
    writePrivate(scopeFolder / "HEAD", stored.encoded());
}

// Draws a new UUID on each call, so two calls name two different files.
std::string pendingRecordName()
{
    return ".pending-" + platform::randomUuid();
}

// The table's lambdas have no fixture to take a scope from and use this one. It has to equal the
// fixture's `scope`, or a case meant to fail for its digest or revision would plant another
// scope's head or record.
const auto damagedScope = journaltests::sampleScope();

// Each call to disk() makes a new JournalDisk on the same folder, so what one step leaves for the
// next passes through the files and not through a disk object held here.
class JournalReadTest : public testsupport::TemporaryFolderTest {
protected:
    JournalDisk disk() const { return JournalDisk(journaltests::fileURL(folder() / "Trades")); }
    fs::path scopeFolder() const { return folder() / "Trades" / scope.directoryName(); }
    // Takes the scope's lock as appending does, since a read may write too: it creates the first
    // HEAD, advances one that is behind and installs a pending record. The descriptor comes from
    // withLock and is used only inside its callback.
    JournalLedger read(std::uint64_t budget = JournalDisk::maximumLedgerBytes) const
    {
        return disk().withLock(
            scope, [&](int descriptor) { return disk().read(descriptor, scope, std::nullopt, budget); });
    }
    TradeJournalError::Case readCase(std::uint64_t budget = JournalDisk::maximumLedgerBytes) const
    {
        return journalErrorOf([&] { read(budget); }).errorCase();
    }
    // Appends records 1 to `count` of one chain and returns them.
    std::vector<Bytes> appendChain(std::uint64_t count) const
    {
        const std::vector<Bytes> records = journaltests::chainedRecords(scope, count);
        // One hold of the lock covers the whole chain. Vector positions start at 0 and revisions
        // at 1, so for a count of 4 records[3] becomes revision 4.
        disk().withLock(scope, [&](int descriptor) {
            for (std::size_t i = 0; i < records.size(); ++i)
                disk().append(records[i], i + 1, descriptor);
        });
        return records;
    }
    // Decodes the file itself instead of asking the disk, because a read through the disk could
    // change HEAD before the test sees it.
    JournalHead head() const { return JournalHead::decode(journaltests::contents(scopeFolder() / "HEAD")); }

    const pryltradestorage::TradeJournalScope scope = journaltests::sampleScope();
};

TEST_F(JournalReadTest, ANewScopeGetsAnEmptyHeadOnceAndAnEmptyLedger)
{
    const JournalLedger ledger = read();
    EXPECT_EQ(ledger.count, 0);
    EXPECT_EQ(head(), (JournalHead { scope.storageKey(), 0, std::nullopt }));
    // Taken after the first read has written HEAD, so the comparison covers the second read alone,
    // which must find nothing to flush.
    const auto before = platform::durableFileCounters();
    read();
    EXPECT_EQ(platform::durableFileCounters().fileFlushes, before.fileFlushes);
}

TEST_F(JournalReadTest, ReplaysTheChainAndMatchesTheHead)
{
    const auto records = appendChain(3);
    const JournalLedger ledger = read();
    EXPECT_EQ(ledger.count, 3);
    EXPECT_EQ(ledger.lastDigest(), journaltests::recordDigest(records[2]));
    // The ledger counts the bytes of whole record files, the same measure the budget is held
    // against.
    EXPECT_EQ(static_cast<std::size_t>(ledger.byteCount),
        records[0].size() + records[1].size() + records[2].size());
}

TEST_F(JournalReadTest, AHeadOneBehindIsRolledForward)
{
    const auto records = appendChain(2);
    // Puts HEAD back to revision 1 with that record's true digest, as if record 2 had been written
    // and HEAD not yet advanced. The read must count both records and rewrite HEAD for revision 2.
    putHeadIn(scopeFolder(), { scope.storageKey(), 1, journaltests::recordDigest(records[0]) });
    EXPECT_EQ(read().count, 2);
    EXPECT_EQ(head(), (JournalHead { scope.storageKey(), 2, journaltests::recordDigest(records[1]) }));
}

// `damage` receives the scope's folder and the records already appended there, so it can build
// heads and records that are right in all but one respect.
struct DamagedScope {
    const char* name;
    std::function<void(const fs::path& scopeFolder, const std::vector<Bytes>&)> damage;
    TradeJournalError::Case refusal;
};

class JournalDamagedScope : public JournalReadTest, public testing::WithParamInterface<DamagedScope> { };

// Each damage is refused with its error, and the folder is left exactly as it was.
TEST_P(JournalDamagedScope, IsRefusedAndNothingIsChanged)
{
    // The table relies on exactly four records: r[3] is revision 4, the one HEAD names, and only
    // revision 5 could come next.
    const auto records = appendChain(4);
    GetParam().damage(scopeFolder(), records);
    // Taken after the damage and before the read. Comparing names with contents shows a file that
    // was added, removed or rewritten, so a partial repair before the refusal would fail the test.
    std::map<std::string, Bytes> before;
    for (const std::string& name : journaltests::names(scopeFolder()))
        before[name] = journaltests::contents(scopeFolder() / name);
    EXPECT_EQ(readCase(), GetParam().refusal);
    std::map<std::string, Bytes> after;
    for (const std::string& name : journaltests::names(scopeFolder()))
        after[name] = journaltests::contents(scopeFolder() / name);
    EXPECT_EQ(after, before);
}

const auto otherScope = journaltests::sampleScope("player-2");

INSTANTIATE_TEST_SUITE_P(Table, JournalDamagedScope,
    testing::Values(
        DamagedScope { "headBeyondTheRecords",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // HEAD claims revision 5 where the records end at 4. A head behind its records can
                // be advanced, but one ahead of them points to a record that is not there.
                putHeadIn(dir, { damagedScope.storageKey(), 5, journaltests::recordDigest(r[3]) });
            },
            corruptJournal },
        DamagedScope { "headOfAnotherScope",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // Revision and digest both fit record 4, which leaves the storage key as the only
                // reason to refuse.
                putHeadIn(dir, { otherScope.storageKey(), 4, journaltests::recordDigest(r[3]) });
            },
            TradeJournalError::Case::wrongScope },
        DamagedScope { "headWithAnotherDigest",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                putHeadIn(dir, { damagedScope.storageKey(), 4, std::string(64, 'a') });
            },
            corruptJournal },
        DamagedScope { "headNotDecodable",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                writePrivate(dir / "HEAD", Bytes(80, 'x'));
            },
            corruptJournal },
        DamagedScope { "headMissing",
            [](const fs::path& dir, const std::vector<Bytes>&) { fs::remove(dir / "HEAD"); },
            corruptJournal },
        DamagedScope { "gap",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                // Leaves revisions 1, 2 and 4, with HEAD still naming 4.
                fs::remove(dir / JournalDisk::revisionName(3));
            },
            corruptJournal },
        DamagedScope { "truncatedRecord",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                writePrivate(dir / JournalDisk::revisionName(2), Bytes(r[1].begin(), r[1].end() - 1));
            },
            corruptJournal },
        DamagedScope { "recordOfAnotherScope",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // Has the right revision and the true digest of record 1 before it, so only its
                // scope is wrong.
                writePrivate(dir / JournalDisk::revisionName(2),
                    journaltests::recordFile(otherScope, 2, 0, journaltests::recordDigest(r[0])));
            },
            TradeJournalError::Case::wrongScope },
        DamagedScope { "brokenChain",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                // Scope and revision are right here, but the previous digest is not that of record
                // 1.
                writePrivate(dir / JournalDisk::revisionName(2),
                    journaltests::recordFile(damagedScope, 2, 0, std::string(64, 'f')));
            },
            corruptJournal },
        DamagedScope { "tinyRecord",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                writePrivate(dir / JournalDisk::revisionName(4), Bytes(72, 'x'));
            },
            corruptJournal },
        DamagedScope { "zeroRevisionName",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                writePrivate(dir / "revision-00000000000000000000.journal", r[0]);
            },
            corruptJournal },
        DamagedScope { "shortRevisionName",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // The number is a valid revision, but the name lacks the leading zeros that
                // revisionName writes.
                writePrivate(dir / "revision-1.journal", r[0]);
            },
            corruptJournal },
        DamagedScope { "strayName",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                writePrivate(dir / "notes", Bytes(1, 'x'));
            },
            corruptJournal },
        DamagedScope { "lowerCasePendingName",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                std::string name = pendingRecordName();
                // The parameter is unsigned char because std::tolower is undefined for negative
                // values other than EOF.
                std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
                writePrivate(dir / name, r[0]);
            },
            corruptJournal },
        DamagedScope { "twoPendingRecords",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                writePrivate(dir / pendingRecordName(), r[0]);
                writePrivate(dir / pendingRecordName(), r[0]);
            },
            recoveryRequired },
        DamagedScope { "pendingRecordForTheWrongRevision",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // The previous digest fits record 4, but revision 7 cannot follow it.
                writePrivate(dir / pendingRecordName(), journaltests::recordFile(damagedScope, 7, 0, journaltests::recordDigest(r[3])));
            },
            recoveryRequired },
        DamagedScope { "halfWrittenPendingRecord",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // Whole, this would be a fitting revision 5; cutting it in half is what makes it
                // unusable.
                const Bytes next = journaltests::recordFile(damagedScope, 5, 1, journaltests::recordDigest(r[3]));
                writePrivate(dir / pendingRecordName(), Bytes(next.begin(), next.begin() + next.size() / 2));
            },
            recoveryRequired },
        DamagedScope { "pendingRecordBesideAHeadIntent",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // This record fits as revision 5, but with a head intent beside it the read must
                // not install it.
                writePrivate(dir / pendingRecordName(), journaltests::recordFile(damagedScope, 5, 0, journaltests::recordDigest(r[3])));
                writePrivate(dir / ".head-pending", Bytes(80, 'x'));
            },
            recoveryRequired },
        DamagedScope { "headIntentOfAnotherRevision",
            [](const fs::path& dir, const std::vector<Bytes>& r) {
                // The intent is well formed and its digest is true for revision 3, but the journal
                // already stands at 4.
                writePrivate(dir / ".head-pending",
                    JournalHead { damagedScope.storageKey(), 3, journaltests::recordDigest(r[2]) }.encoded());
            },
            recoveryRequired },
        DamagedScope { "recordOthersMayRead",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                fs::permissions(dir / JournalDisk::revisionName(1), fs::perms::others_read, fs::perm_options::add);
            },
            TradeJournalError::Case::unsafePath },
        DamagedScope { "recordAsALink",
            [](const fs::path& dir, const std::vector<Bytes>&) {
                const fs::path record = dir / JournalDisk::revisionName(4);
                // The record's bytes stay reachable through the link, so the refusal is for the
                // link and not for a missing or changed record.
                fs::rename(record, dir / "../elsewhere");
                fs::create_symlink(dir / "../elsewhere", record);
            },
            TradeJournalError::Case::unsafePath }),
    [](const testing::TestParamInfo<DamagedScope>& info) { return info.param.name; });

TEST_F(JournalReadTest, ACompleteNextPendingRecordIsInstalledAndIncluded)
{
    const auto records = appendChain(2);
    const Bytes next = journaltests::recordFile(scope, 3, 0, journaltests::recordDigest(records[1]));
    writePrivate(scopeFolder() / pendingRecordName(), next);
    EXPECT_EQ(read().count, 3);
    EXPECT_EQ(journaltests::contents(scopeFolder() / JournalDisk::revisionName(3)), next);
    EXPECT_EQ(head(), (JournalHead { scope.storageKey(), 3, journaltests::recordDigest(next) }));
    // The exact count makes the test fail if the installation leaves an additional file behind.
    EXPECT_EQ(journaltests::names(scopeFolder()).size(), 5u);
}

TEST_F(JournalReadTest, TheBudgetCoversExactlyTheBytesOfTheRecords)
{
    const auto records = appendChain(3);
    const std::uint64_t total = records[0].size() + records[1].size() + records[2].size();
    EXPECT_EQ(read(total).count, 3);
    // The limit is inclusive: a budget equal to the total passes and one byte less is refused.
    EXPECT_EQ(readCase(total - 1), TradeJournalError::Case::capacityExceeded);
}

// A replay kept from an earlier read is held to the budget as the files it stands for: the kept records
// alone, and with a record appended since.
TEST_F(JournalReadTest, AKeptReplayIsHeldToTheBudgetAsAFreshRead)
{
    // All four are made up front so that the fourth already links to the third when it is appended
    // later.
    const auto chain = journaltests::chainedRecords(scope, 4);
    disk().withLock(scope, [&](int descriptor) {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            disk().append(chain[i], i + 1, descriptor);
            bytes += chain[i].size();
        }
        // With no earlier replay to start from, this reads the three files and gives the replay
        // that the calls below reuse.
        const auto kept = disk().reread<JournalLedger>(descriptor, scope, std::nullopt);
        // Each call starts from the same `kept`, which still stands for three records even after
        // the fourth is appended.
        const auto reread = [&](std::uint64_t budget) {
            return disk().reread<JournalLedger>(descriptor, scope, kept, budget).ledger.count;
        };
        const auto rereadCase
            = [&](std::uint64_t budget) { return journalErrorOf([&] { reread(budget); }).errorCase(); };
        EXPECT_EQ(reread(bytes), 3);
        EXPECT_EQ(rereadCase(bytes - 1), TradeJournalError::Case::capacityExceeded);
        disk().append(chain[3], 4, descriptor);
        bytes += chain[3].size();
        // The budget must cover all four files, not just the one added since `kept` was made.
        EXPECT_EQ(reread(bytes), 4);
        EXPECT_EQ(rereadCase(bytes - 1), TradeJournalError::Case::capacityExceeded);
    });
}

} // namespace
