/*
 * Tests the journal folder of one owner on a real file system: appending, replay, compaction,
 * recovery after a stopped write, and refusal of damage. Records come from nextRecord, reach the
 * folder through appendRecords or place, and are read back by readLedger under the owner's lock.
 * readLedger without an argument makes a new disk object, so what it finds comes from the files. A
 * read can itself change the folder, since it creates a missing journal and finishes leftovers it
 * can prove whole, so the order of reads and checks matters.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ordinarytests::TestForms;
using pryltradestorage::JournalHead;
using pryltradestorage::OrdinarySaveBytes;
using pryltradestorage::OrdinarySaveCheckpoint;
using pryltradestorage::OrdinarySaveDisk;
using pryltradestorage::OrdinarySaveRecord;
using pryltradestorage::TradeJournalError;
using DiskLedger = pryltradestorage::OrdinarySaveLedger<TestForms>;
using ErrorCase = TradeJournalError::Case;

// An owner folder under a root of its own, with record files of one owner to put into it.
class OrdinaryDiskTest : public testsupport::TemporaryFolderTest {
protected:
    std::string url() const { return journaltests::fileURL(folder() / "OnlineSaves"); }
    fs::path ownerFolder() const { return folder() / "OnlineSaves" / owner.directoryName(); }

    DiskLedger readLedger(const OrdinarySaveDisk& disk) const
    {
        return disk.withLock(owner, [&](int descriptor) { return disk.read<TestForms>(descriptor, owner); });
    }
    DiskLedger readLedger() const { return readLedger(OrdinarySaveDisk(url())); }

    // Appends records as the journal does: read, append, compact after every 32 beyond the checkpoint.
    void appendRecords(std::size_t count, const OrdinarySaveDisk& disk)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // The lock is taken once per record and covers the read, the append and the
            // compaction, so the revision is worked out and written under the same lock.
            disk.withLock(owner, [&](int descriptor) {
                DiskLedger ledger = disk.read<TestForms>(descriptor, owner);
                const OrdinarySaveBytes file = nextRecord();
                // The record is first included in a copy, so one that does not fit the ledger
                // throws before a file is written. The copy's count is also the new revision:
                // after 3 records the next one is written as 4.
                DiskLedger grown = ledger;
                grown.include(file, owner);
                disk.append(file, grown.count, descriptor);
                // With no checkpoint this holds at 32 - 0. After that compactedCount is 32, so 40
                // - 32 = 8 does not compact, and the next time is at 64.
                if (grown.count - grown.compactedCount >= 32)
                    disk.compact(grown, descriptor);
            });
        }
    }
    void appendRecords(std::size_t count) { appendRecords(count, OrdinarySaveDisk(url())); }

    // Uploads prepared and accepted by turns.
    OrdinarySaveBytes nextRecord()
    {
        // Worked out before written is incremented, so both records of a pair get the same number:
        // written 0 and 1 give upload 1 prepared and accepted, 2 and 3 give upload 2. Each call
        // moves the chain on, whether or not the record is ever stored.
        const unsigned upload = static_cast<unsigned>(written / 2 + 1);
        return written++ % 2 == 0 ? chain.prepared(upload) : chain.accepted(upload);
    }

    // Places a private file as the layer writes it.
    void place(const std::string& name, const OrdinarySaveBytes& bytes) const
    {
        journaltests::put(ownerFolder() / name, bytes);
        // Replaces the permissions with read and write for the owner alone; a file that others may
        // read is refused with unsafePath, which would hide the error a test is after.
        fs::permissions(ownerFolder() / name, fs::perms::owner_read | fs::perms::owner_write);
    }

    JournalHead head() const
    {
        // Reads the file directly and not through the disk object, so looking at the head neither
        // repairs it nor rolls it forward.
        return JournalHead::decode(journaltests::contents(ownerFolder() / "HEAD"),
            OrdinarySaveDisk::headMagic, OrdinarySaveDisk::maximumRecords);
    }
    std::vector<std::string> records() const
    {
        std::vector<std::string> found;
        for (const std::string& name : journaltests::names(ownerFolder())) {
            if (name.starts_with("revision-"))
                found.push_back(name);
        }
        return found;
    }
    static std::vector<std::string> revisionNames(std::uint64_t first, std::uint64_t last)
    {
        // Both ends are included: 33 to 40 gives eight names.
        std::vector<std::string> result;
        for (std::uint64_t revision = first; revision <= last; ++revision)
            result.push_back(OrdinarySaveDisk::revisionName(revision));
        return result;
    }

    // Must stay declared before chain, whose initializer uses it.
    const pryltradestorage::OrdinarySaveOwner owner = ordinarytests::sampleOwner();
    ordinarytests::RecordChain chain { owner };
    std::size_t written = 0;
};

TEST_F(OrdinaryDiskTest, ANewOwnerReadsEmptyAndGetsAnEmptyHead)
{
    // This read has to come first, because it creates the folder and the HEAD that the checks
    // below open.
    EXPECT_EQ(readLedger().count, 0u);
    EXPECT_EQ(head(), (JournalHead { owner.storageKey(), 0, std::nullopt }));
    const auto headBytes = journaltests::contents(ownerFolder() / "HEAD");
    // The magic fills the first eight bytes and the content starts at offset 72. At revision 0
    // there is no record to name, so the digest member is left out.
    EXPECT_EQ(std::string(headBytes.begin(), headBytes.begin() + 8), "QUORSHD1");
    EXPECT_EQ(std::string(headBytes.begin() + 72, headBytes.end()).find("digest"), std::string::npos);
    EXPECT_EQ(journaltests::names(ownerFolder()), (std::vector<std::string> { ".lock", "HEAD" }));
}

TEST_F(OrdinaryDiskTest, AppendedRecordsReplayAndTheHeadNamesTheNewest)
{
    appendRecords(5);
    const DiskLedger ledger = readLedger();
    EXPECT_EQ(ledger.count, 5u);
    // Five records are uploads 1 and 2 completed and upload 3 prepared.
    EXPECT_EQ(ledger.snapshot->intent, ordinarytests::intent(3));
    EXPECT_EQ(head(), (JournalHead { owner.storageKey(), 5, ledger.recordDigests.back() }));
    EXPECT_EQ(records(), revisionNames(1, 5));
}

TEST_F(OrdinaryDiskTest, RecordsBeyondTheHeadAreReplayedAndTheHeadRollsForward)
{
    appendRecords(3);
    // Revision 4 is put in place while HEAD still says 3, the state left by a write that stopped
    // after the record's rename.
    place(OrdinarySaveDisk::revisionName(4), nextRecord());
    const DiskLedger ledger = readLedger();
    EXPECT_EQ(ledger.count, 4u);
    EXPECT_EQ(head(), (JournalHead { owner.storageKey(), 4, ledger.recordDigests.back() }));
}

TEST_F(OrdinaryDiskTest, CompactionCondensesEveryThirtyTwoRecordsAndDeletesTheCoveredFiles)
{
    // One short of compaction, so revision 1 still exists as a file and can be kept for later.
    appendRecords(31);
    const OrdinarySaveBytes firstRecord
        = journaltests::contents(ownerFolder() / OrdinarySaveDisk::revisionName(1));
    const DiskLedger before = readLedger();
    // The first of these is record 32 and triggers the checkpoint, which covers 1 to 32; the other
    // eight stay as files.
    appendRecords(9);
    EXPECT_EQ(records(), revisionNames(33, 40));
    const DiskLedger ledger = readLedger();
    EXPECT_EQ(ledger.count, 40u);
    EXPECT_EQ(ledger.compactedCount, 32u);
    EXPECT_EQ(ledger.operationOrder.size(), 20u);
    EXPECT_EQ(ledger.recordDigests.size(), 40u);
    EXPECT_EQ(
        std::vector(ledger.recordDigests.begin(), ledger.recordDigests.begin() + 31), before.recordDigests);
    EXPECT_EQ(head().revision, 40u);

    // A covered file that pruning missed is checked against the checkpoint, then deleted; another one is
    // refused.
    place(OrdinarySaveDisk::revisionName(1), firstRecord);
    EXPECT_EQ(readLedger().count, 40u);
    EXPECT_EQ(records(), revisionNames(33, 40));
    // A whole record under the wrong number: revision 2 holds the bytes of revision 1, so it
    // cannot match what the checkpoint has for 2.
    place(OrdinarySaveDisk::revisionName(2), firstRecord);
    EXPECT_EQ(journaltests::journalErrorOf([&] { readLedger(); }).errorCase(), ErrorCase::corruptJournal);
}

// A write stopped at a stage: the append of one record after `base` records (the 32nd triggers compaction).
struct OrdinaryStageCase {
    const char* name;
    pryltradestorage::OrdinarySaveWriteStage stage;
    // With 1 the append writes record 2 and no compaction follows; with 31 it writes record 32, so
    // the checkpoint stages are reached.
    std::size_t base;
    bool replayRefused; // the leftover cannot be proven whole
};

using Stage = pryltradestorage::OrdinarySaveWriteStage;
// The refused stages are those that leave a temporary file empty or partly written. Once the file
// is synced, the next read can finish the work, so the new record is expected to be there. At
// headPartialWrite record 2 already has its final name, yet the unfinished head still stops the
// read.
const OrdinaryStageCase ordinaryStageCases[] = {
    { "temporaryCreated", Stage::temporaryCreated, 1, true },
    { "partialWrite", Stage::partialWrite, 1, true },
    { "fileSynced", Stage::fileSynced, 1, false },
    { "beforeRename", Stage::beforeRename, 1, false },
    { "renamed", Stage::renamed, 1, false },
    { "directorySynced", Stage::directorySynced, 1, false },
    { "headPartialWrite", Stage::headPartialWrite, 1, true },
    { "headFileSynced", Stage::headFileSynced, 1, false },
    { "headRenamed", Stage::headRenamed, 1, false },
    { "headDirectorySynced", Stage::headDirectorySynced, 1, false },
    { "checkpointPartialWrite", Stage::checkpointPartialWrite, 31, true },
    { "checkpointFileSynced", Stage::checkpointFileSynced, 31, false },
    { "checkpointRenamed", Stage::checkpointRenamed, 31, false },
    { "checkpointDirectorySynced", Stage::checkpointDirectorySynced, 31, false },
    { "checkpointPruned", Stage::checkpointPruned, 31, false },
};

class OrdinaryWriteFault : public OrdinaryDiskTest, public testing::WithParamInterface<OrdinaryStageCase> {
protected:
    void SetUp() override { appendRecords(GetParam().base); }

    void appendStopping(const std::function<void()>& action)
    {
        // The callback sees the stages as they are passed and acts at the chosen one; the base
        // records were written in SetUp without it.
        appendRecords(1, OrdinarySaveDisk(url(), [&](Stage reached) {
            if (reached == GetParam().stage)
                action();
        }));
    }

    // After reopening, the journal holds the records before the write or with it, never a third state;
    // a leftover it cannot prove whole stops it and nothing is changed.
    void expectOldOrNew() const
    {
        const std::size_t base = GetParam().base;
        if (GetParam().replayRefused) {
            const auto before = journaltests::names(ownerFolder());
            EXPECT_EQ(
                journaltests::journalErrorOf([&] { readLedger(); }).errorCase(), ErrorCase::recoveryRequired);
            EXPECT_EQ(journaltests::names(ownerFolder()), before);
            // The stopped record may already be in place: after headPartialWrite there are 2 files
            // for a base of 1, after temporaryCreated just 1.
            EXPECT_GE(records().size(), base);
            return;
        }
        // The first read may finish a leftover; the second must find the same state with nothing
        // left to do.
        for (int pass = 0; pass < 2; ++pass) {
            const DiskLedger ledger = readLedger();
            EXPECT_EQ(ledger.count, base + 1);
            EXPECT_EQ(head(), (JournalHead { owner.storageKey(), base + 1, ledger.recordDigests.back() }));
            const bool compacted = base + 1 == 32;
            EXPECT_EQ(ledger.compactedCount, compacted ? 32u : 0u);
            EXPECT_EQ(records(), compacted ? std::vector<std::string>() : revisionNames(1, base + 1));
            for (const std::string& name : journaltests::names(ownerFolder()))
                EXPECT_TRUE(name == ".lock" || name == "HEAD" || name == "CHECKPOINT"
                    || name.starts_with("revision-"))
                    << name;
        }
    }
};

TEST_P(OrdinaryWriteFault, AnErrorAtTheStageLeavesTheOldOrTheNewJournal)
{
    // A type of its own cannot be mistaken for a journal error, and the test fails if the stage is
    // not reached. The refused stages expect recoveryRequired here too, so unwinding must leave
    // the unfinished file where it is.
    struct Injected { };
    EXPECT_THROW(appendStopping([] { throw Injected {}; }), Injected);
    expectOldOrNew();
}

TEST_P(OrdinaryWriteFault, DyingAtTheStageLeavesTheOldOrTheNewJournal)
{
    // _exit ends the child process without running destructors, so no cleanup in the code can
    // help. The parent's chain and written do not advance; what carries over is the files.
    EXPECT_EXIT(appendStopping([] { _exit(3); }), testing::ExitedWithCode(3), "");
    expectOldOrNew();
}

INSTANTIATE_TEST_SUITE_P(EveryStage, OrdinaryWriteFault, testing::ValuesIn(ordinaryStageCases),
    [](const testing::TestParamInfo<OrdinaryStageCase>& info) { return info.param.name; });

// Damage done to a folder of three records, and the error the next read gives without changing a file.
struct OrdinaryDamage {
    const char* name;
    // Naming the class here also declares it, which is needed because the fixture in turn takes
    // this struct as its parameter.
    std::function<void(class OrdinaryDamagedFolder&)> damage;
    ErrorCase expected;
};

// The damage functions are not members of the fixture, so the protected helpers they use are made
// public here.
class OrdinaryDamagedFolder : public OrdinaryDiskTest, public testing::WithParamInterface<OrdinaryDamage> {
public:
    using OrdinaryDiskTest::nextRecord;
    using OrdinaryDiskTest::ownerFolder;
    using OrdinaryDiskTest::place;
};

using OrdinaryDamageTest = OrdinaryDamagedFolder;

TEST_P(OrdinaryDamageTest, IsRefusedAndNothingIsOverwritten)
{
    appendRecords(3);
    GetParam().damage(*this);
    const auto before = journaltests::names(ownerFolder());
    std::vector<OrdinarySaveBytes> contents;
    for (const std::string& name : before)
        contents.push_back(journaltests::contents(ownerFolder() / name));
    EXPECT_EQ(journaltests::journalErrorOf([&] { readLedger(); }).errorCase(), GetParam().expected);
    // Stops the test on a difference, because the loop below opens the files by their old names.
    ASSERT_EQ(journaltests::names(ownerFolder()), before);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(journaltests::contents(ownerFolder() / before[i]), contents[i]) << before[i];
}

void renameIn(
    const OrdinaryDamagedFolder&, const fs::path& folder, std::uint64_t revision, const std::string& name)
{
    fs::rename(folder / OrdinarySaveDisk::revisionName(revision), folder / name);
}

OrdinarySaveBytes halfOf(const OrdinarySaveBytes& bytes)
{
    return { bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2) };
}

// Two different names in the upper-case form that is recognised as a pending record; the
// lower-case form is refused as corruptJournal in the table.
const std::string pendingA = ".pending-0F6B2D7E-3C55-4B8A-9C61-7A1E2F3D4B5C";
const std::string pendingB = ".pending-1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D";

// The folder holds upload 1 prepared and accepted and upload 2 prepared, so nextRecord gives
// revision 4. Damage to the head or to installed records, and names out of form, give
// corruptJournal; leftovers that do not fit the journal give recoveryRequired; another owner's
// data gives wrongScope; and permissions or stray files give unsafePath.
INSTANTIATE_TEST_SUITE_P(Table, OrdinaryDamageTest,
    testing::Values(OrdinaryDamage { "headMissing",
                        [](OrdinaryDamagedFolder& t) { fs::remove(t.ownerFolder() / "HEAD"); },
                        ErrorCase::corruptJournal },
        OrdinaryDamage { "headBeyondTheRecords",
            [](OrdinaryDamagedFolder& t) { fs::remove(t.ownerFolder() / OrdinarySaveDisk::revisionName(3)); },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "headOfAnotherOwner",
            [](OrdinaryDamagedFolder& t) {
                // The digest is wrong as well, so wrongScope shows that the owner's mismatch is
                // the one reported.
                t.place("HEAD",
                    JournalHead {
                        ordinarytests::sampleOwner("account-2").storageKey(), 3, std::string(64, 'e') }
                        .encoded(OrdinarySaveDisk::headMagic));
            },
            ErrorCase::wrongScope },
        OrdinaryDamage { "headNamingAnotherDigest",
            [](OrdinaryDamagedFolder& t) {
                t.place("HEAD",
                    JournalHead { ordinarytests::sampleOwner().storageKey(), 3, std::string(64, 'e') }
                        .encoded(OrdinarySaveDisk::headMagic));
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "tradeHead",
            [](OrdinaryDamagedFolder& t) {
                // Leaves out headMagic, so the head is encoded with the default magic, which the
                // read refuses.
                t.place("HEAD",
                    JournalHead { ordinarytests::sampleOwner().storageKey(), 0, std::nullopt }.encoded());
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "truncatedRecord",
            [](OrdinaryDamagedFolder& t) {
                const fs::path file = t.ownerFolder() / OrdinarySaveDisk::revisionName(2);
                // Half a record under its final name is corruptJournal, whereas half of one under
                // a pending name, further down, is recoveryRequired.
                t.place(OrdinarySaveDisk::revisionName(2), halfOf(journaltests::contents(file)));
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "gap",
            [](OrdinaryDamagedFolder& t) {
                renameIn(t, t.ownerFolder(), 3, OrdinarySaveDisk::revisionName(4));
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "nineteenDigits",
            [](OrdinaryDamagedFolder& t) {
                renameIn(t, t.ownerFolder(), 3, "revision-0000000000000000003.journal");
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "twentyOneDigits",
            [](OrdinaryDamagedFolder& t) {
                renameIn(t, t.ownerFolder(), 3, "revision-000000000000000000003.journal");
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "plusSign",
            [](OrdinaryDamagedFolder& t) {
                // A sign and 19 digits fill the same 20 places as a proper number, so counting
                // characters alone would let this name through.
                renameIn(t, t.ownerFolder(), 3, "revision-+0000000000000000003.journal");
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "numberZero",
            [](OrdinaryDamagedFolder& t) {
                renameIn(t, t.ownerFolder(), 3, OrdinarySaveDisk::revisionName(0));
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "beyondTheRecordLimit",
            [](OrdinaryDamagedFolder& t) {
                renameIn(t, t.ownerFolder(), 3, OrdinarySaveDisk::revisionName(100001));
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "lowerCasePendingName",
            [](OrdinaryDamagedFolder& t) {
                t.place(".pending-0f6b2d7e-3c55-4b8a-9c61-7a1e2f3d4b5c", t.nextRecord());
            },
            ErrorCase::corruptJournal },
        OrdinaryDamage { "recordOfAnotherOwner",
            [](OrdinaryDamagedFolder& t) {
                ordinarytests::RecordChain other(ordinarytests::sampleOwner("account-2"));
                t.place(OrdinarySaveDisk::revisionName(4), other.prepared(1));
            },
            ErrorCase::wrongScope },
        OrdinaryDamage { "twoPendingRecords",
            [](OrdinaryDamagedFolder& t) {
                // Taken once and placed twice, since a second call would give revision 5. Even
                // identical copies are refused.
                const OrdinarySaveBytes next = t.nextRecord();
                t.place(pendingA, next);
                t.place(pendingB, next);
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "pendingRecordBesideHeadIntent",
            [](OrdinaryDamagedFolder& t) {
                // Both files are whole, but a record gets its final name before the head is
                // written, so one stopped write does not leave both.
                t.place(pendingA, t.nextRecord());
                t.place(".head-pending", journaltests::contents(t.ownerFolder() / "HEAD"));
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "checkpointIntentBesidePendingRecord",
            [](OrdinaryDamagedFolder& t) {
                t.place(pendingA, t.nextRecord());
                t.place(".checkpoint-pending", journaltests::contents(t.ownerFolder() / "HEAD"));
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "pendingRecordOfALaterRevision",
            [](OrdinaryDamagedFolder& t) {
                // Skips revision 4, so the pending record is the fifth and does not follow on from
                // the three in the folder.
                t.nextRecord();
                t.place(pendingA, t.nextRecord());
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "halfAPendingRecord",
            [](OrdinaryDamagedFolder& t) { t.place(pendingA, halfOf(t.nextRecord())); },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "checkpointIntentOfAnotherLedger",
            [](OrdinaryDamagedFolder& t) {
                // A whole checkpoint, but of one record where the folder has three, so installing
                // it would not give the same ledger.
                DiskLedger shorter;
                ordinarytests::RecordChain chain(ordinarytests::sampleOwner());
                shorter.include(chain.prepared(1), ordinarytests::sampleOwner());
                t.place(".checkpoint-pending", OrdinarySaveCheckpoint::make(shorter).encoded());
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "headIntentOfAnotherHead",
            [](OrdinaryDamagedFolder& t) {
                t.place(".head-pending",
                    JournalHead { ordinarytests::sampleOwner().storageKey(), 2, std::string(64, 'e') }
                        .encoded(OrdinarySaveDisk::headMagic));
            },
            ErrorCase::recoveryRequired },
        OrdinaryDamage { "recordOthersMayRead",
            [](OrdinaryDamagedFolder& t) {
                fs::permissions(t.ownerFolder() / OrdinarySaveDisk::revisionName(1), fs::perms::others_read,
                    fs::perm_options::add);
            },
            ErrorCase::unsafePath },
        OrdinaryDamage { "strayFileInTheRoot",
            [](OrdinaryDamagedFolder& t) {
                // The file lies beside the owner folder, not in it, and still stops the read.
                journaltests::put(t.ownerFolder().parent_path() / "notes.txt", {});
            },
            ErrorCase::unsafePath }),
    [](const testing::TestParamInfo<OrdinaryDamage>& info) { return info.param.name; });

TEST_F(OrdinaryDiskTest, AWholeCheckpointIntentOfTheLedgerIsInstalled)
{
    appendRecords(3);
    DiskLedger ledger = readLedger();
    // Three records are far below the 32 that trigger compaction: an intent is installed because
    // it matches the ledger, and the files it covers are then deleted.
    place(".checkpoint-pending", OrdinarySaveCheckpoint::make(ledger).encoded());
    const DiskLedger after = readLedger();
    EXPECT_EQ(after.compactedCount, 3u);
    EXPECT_EQ(after.count, 3u);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(
        journaltests::names(ownerFolder()), (std::vector<std::string> { ".lock", "CHECKPOINT", "HEAD" }));
}

TEST_F(OrdinaryDiskTest, TheLocksOfAProcessThatDiedDoNotBlock)
{
    appendRecords(2);
    const OrdinarySaveDisk disk(url());
    // The child ends while it holds the lock, so the read below succeeds only if the lock goes
    // with the process; the .lock file staying behind does not mean it is held.
    EXPECT_EXIT(disk.withLock(owner, [](int) { _exit(4); }), testing::ExitedWithCode(4), "");
    EXPECT_EQ(readLedger().count, 2u);
}

TEST_F(OrdinaryDiskTest, ARootThatIsALinkIsRefused)
{
    // The target is a real, empty directory, so the refusal is due to the link and not to a
    // missing folder.
    fs::create_directory(folder() / "elsewhere");
    fs::create_directory_symlink(folder() / "elsewhere", folder() / "OnlineSaves");
    EXPECT_EQ(journaltests::journalErrorOf([&] { readLedger(); }).errorCase(), ErrorCase::unsafePath);
}

} // namespace
