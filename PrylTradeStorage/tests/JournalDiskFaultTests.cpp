/*
 * Interrupts the append of a second journal record at each write stage, once by an exception and
 * once by ending the process, and checks what is left on disk. The expected files come from the
 * shared `stageCases` table, so one fixture serves all stages. Each test first compares the folder
 * with the table and then replays the journal, in that order, because a replay may finish the
 * interrupted write and change the files. A second, smaller suite makes a flush fail and checks
 * the reported step and error number.
 */
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using journaltests::Bytes;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalHead;
using pryltradestorage::JournalWriteStage;
using pryltradestorage::TradeJournalError;

using journaltests::Pending;
using journaltests::StageCase;
using journaltests::stageCases;

class JournalWriteFault : public testsupport::TemporaryFolderTest,
                          public testing::WithParamInterface<StageCase> {
protected:
    // Revision 1 is written without a fault callback, so the interrupted write has a complete
    // record and HEAD to fall back on. Its bytes have to equal `first`, against which the tests
    // compare.
    void SetUp() override
    {
        JournalDisk(url()).withLock(scope, [&](int descriptor) {
            JournalDisk(url()).append(journaltests::recordFile(scope, 1), 1, descriptor);
        });
    }
    std::string url() const { return journaltests::fileURL(folder() / "Trades"); }
    fs::path scopeFolder() const { return folder() / "Trades" / scope.directoryName(); }

    // Appends revision 2 with `action` run at the stage under test.
    void appendStopping(const std::function<void()>& action) const
    {
        // The callback runs at every stage the append reaches, but `action` runs just at the one
        // under test; earlier stages complete normally.
        const JournalDisk journal(url(), [&](JournalWriteStage reached) {
            if (reached == GetParam().stage)
                action();
        });
        journal.withLock(scope, [&](int descriptor) { journal.append(second, 2, descriptor); });
    }

    // For a half-written file the size is divided rounding down: of 7 bytes, the first 3 are
    // expected. `none` would fall into the default branch, so callers rule it out first.
    Bytes expectedPending(Pending pending, const Bytes& whole) const
    {
        switch (pending) {
        case Pending::empty:
            return {};
        case Pending::half:
            return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        default:
            return whole;
        }
    }

    // The folder holds exactly the state of the stage; the locks are free and a fresh journal reopens it.
    void expectStateOfStage() const
    {
        const StageCase& expected = GetParam();
        std::vector<std::string> expectedNames { ".lock", "HEAD", JournalDisk::revisionName(1) };
        if (expected.revisionPublished)
            expectedNames.push_back(JournalDisk::revisionName(2));
        if (expected.head != Pending::none)
            expectedNames.push_back(".head-pending");
        std::vector<std::string> present;
        std::optional<std::string> pendingRecord;
        // The rest of a `.pending-` name is not known to the test, so that file is taken out of
        // the list and checked by its contents instead.
        for (const std::string& name : journaltests::names(scopeFolder())) {
            if (name.starts_with(".pending-"))
                pendingRecord = name;
            else
                present.push_back(name);
        }
        // Sorting gives byte order, for instance ".head-pending", ".lock", "HEAD", then the
        // revisions. `present` is not sorted here and relies on `names` returning that order.
        std::ranges::sort(expectedNames);
        EXPECT_EQ(present, expectedNames);

        // A failed ASSERT leaves just this helper; the calling test still goes on to the replay
        // check.
        ASSERT_EQ(pendingRecord.has_value(), expected.record != Pending::none);
        if (pendingRecord)
            EXPECT_EQ(journaltests::contents(scopeFolder() / *pendingRecord),
                expectedPending(expected.record, second));
        EXPECT_EQ(journaltests::contents(scopeFolder() / JournalDisk::revisionName(1)), first);
        if (expected.revisionPublished)
            EXPECT_EQ(journaltests::contents(scopeFolder() / JournalDisk::revisionName(2)), second);

        // The pending head is compared with the head for revision 2, while HEAD itself has to name
        // revision 1 until the stage at which the table says it advanced.
        const JournalHead newHead { scope.storageKey(), 2, digestOf(second) };
        if (expected.head != Pending::none)
            EXPECT_EQ(journaltests::contents(scopeFolder() / ".head-pending"),
                expectedPending(expected.head, newHead.encoded()));
        const JournalHead head = JournalHead::decode(journaltests::contents(scopeFolder() / "HEAD"));
        const JournalHead oldHead { scope.storageKey(), 1, digestOf(first) };
        EXPECT_EQ(head, expected.headAdvanced ? newHead : oldHead);

        // Runs with the leftovers still in place: a lock kept by the interrupted write would block
        // here, and leftovers alone must not prevent locking.
        EXPECT_NO_THROW(JournalDisk(url()).withLock(scope, [](int) {}));
    }

    pryltradestorage::JournalLedger replay() const
    {
        const JournalDisk journal(url());
        return journal.withLock(
            scope, [&](int descriptor) { return journal.read(descriptor, scope, std::nullopt); });
    }

    // After reopening, the journal reads as before the write or after it, never a third state, and a
    // leftover it cannot prove whole stops it without anything being changed.
    void expectReplayAfterStage() const
    {
        // A refused replay must leave the evidence alone, so the names are compared before and
        // after the attempt.
        if (GetParam().replayRefused) {
            const auto before = journaltests::names(scopeFolder());
            EXPECT_EQ(journaltests::journalErrorOf([&] { replay(); }).errorCase(),
                TradeJournalError::Case::recoveryRequired);
            EXPECT_EQ(journaltests::names(scopeFolder()), before);
            return;
        }
        // The first pass may have to publish the leftover record and advance HEAD; the second
        // shows that the repaired folder reads the same. Both expect two records, so a write that
        // is not refused has to be completed, not rolled back.
        for (int pass = 0; pass < 2; ++pass) {
            const pryltradestorage::JournalLedger ledger = replay();
            EXPECT_EQ(ledger.count, 2);
            EXPECT_EQ(ledger.lastDigest(), digestOf(second));
            EXPECT_EQ(journaltests::names(scopeFolder()),
                (std::vector<std::string> {
                    ".lock", "HEAD", JournalDisk::revisionName(1), JournalDisk::revisionName(2) }));
            EXPECT_EQ(JournalHead::decode(journaltests::contents(scopeFolder() / "HEAD")),
                (JournalHead { scope.storageKey(), 2, digestOf(second) }));
            EXPECT_EQ(journaltests::contents(scopeFolder() / JournalDisk::revisionName(2)), second);
        }
    }

    static std::string digestOf(const Bytes& record) { return journaltests::recordDigest(record); }

    // Declaration order matters: `first` is built from `scope`, and `second` from both, since it
    // carries the digest of `first`.
    const pryltradestorage::TradeJournalScope scope = journaltests::sampleScope();
    const Bytes first = journaltests::recordFile(scope, 1);
    const Bytes second = journaltests::recordFile(scope, 2, 301, journaltests::recordDigest(first));
};

TEST_P(JournalWriteFault, AnErrorAtTheStagePassesUnchangedAndLeavesThatStagesFiles)
{
    // Not derived from any exception class, so the test fails if the journal wraps or translates
    // the callback's error.
    struct Injected { };
    EXPECT_THROW(appendStopping([] { throw Injected {}; }), Injected);
    expectStateOfStage();
    expectReplayAfterStage();
}

TEST_P(JournalWriteFault, DyingAtTheStageLeavesThatStagesFiles)
{
    // The append runs in a child process working on the same folder. `_exit` skips destructors, so
    // neither the journal nor the fixture tidies up, and the parent then inspects the files as the
    // child left them.
    EXPECT_EXIT(appendStopping([] { _exit(3); }), testing::ExitedWithCode(3), "");
    expectStateOfStage();
    expectReplayAfterStage();
}

INSTANTIATE_TEST_SUITE_P(EveryStage, JournalWriteFault, testing::ValuesIn(stageCases),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// A failed flush of the record or of the folder fails the append with its step and error number.
struct FlushFailure {
    const char* name;
    // The file flush comes first and the folder flush second; each case replaces one with a
    // failing call and keeps the real `fsync` for the other.
    platform::FlushCalls calls;
    std::string operation;
};

// Fails the way `fsync` does, with -1 and `errno` set, so the expected error number is known
// without a faulty disk.
int failFlush(int)
{
    errno = EIO;
    return -1;
}

class JournalFlushFailure : public testsupport::TemporaryFolderTest,
                            public testing::WithParamInterface<FlushFailure> { };

TEST_P(JournalFlushFailure, IsReportedAsIoWithItsStep)
{
    const auto scope = journaltests::sampleScope();
    const JournalDisk journal(journaltests::fileURL(folder() / "Trades"));
    journal.withLock(scope, [&](int descriptor) {
        // Swapped inside the lock, so the folder flushes made by locking itself still succeed, and
        // put back before the body ends so that later code flushes normally.
        const auto original = platform::exchangeFlushCalls(GetParam().calls);
        const TradeJournalError error = journaltests::journalErrorOf(
            [&] { journal.append(journaltests::recordFile(scope, 1), 1, descriptor); });
        platform::exchangeFlushCalls(original);
        EXPECT_EQ(error, TradeJournalError::io(GetParam().operation, EIO));
    });
    // Both flushes come before the head is written, so a failure in either must leave no HEAD.
    EXPECT_FALSE(fs::exists(folder() / "Trades" / scope.directoryName() / "HEAD"));
}

INSTANTIATE_TEST_SUITE_P(Table, JournalFlushFailure,
    testing::Values(FlushFailure { "record", { &failFlush, &::fsync }, "sync journal intent" },
        FlushFailure { "folder", { &::fsync, &failFlush }, "sync journal directory" }),
    [](const testing::TestParamInfo<FlushFailure>& info) { return info.param.name; });

} // namespace
