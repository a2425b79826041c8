/*
 * Exercises the journal's disk layer against a real temporary folder: its layout and modes,
 * publishing of revisions, accepted root locations and the locks. Nearly all access goes through
 * `withLock`, which opens or creates the folders, takes the root and scope locks and hands its
 * body a descriptor for the scope folder, which `append` then needs. The fixture makes a new
 * JournalDisk on each call, so what carries over between steps is on disk rather than in an
 * object. Later tests add threads and a forked process to show that the locks exclude other
 * writers and end with their holder.
 */
#include "PrylTradeStorage/disk/JournalAppHomeAnchor.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/ChildPipe.hpp"
#include "tests/support/LockWaiters.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using journaltests::Bytes;
using journaltests::journalErrorOf;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalHead;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalScope;

constexpr auto unsafePath = TradeJournalError::Case::unsafePath;

class JournalDiskTest : public testsupport::TemporaryFolderTest {
protected:
    // Two levels below the temporary folder, neither of them made in advance, so tests can check
    // what gets created or put a link in the upper level's place.
    fs::path root() const { return folder() / "Tellurim" / "Trades"; }
    JournalDisk disk() const { return JournalDisk(journaltests::fileURL(root())); }
    fs::path scopeFolder(const TradeJournalScope& scope) const { return root() / scope.directoryName(); }
    const TradeJournalScope scope = journaltests::sampleScope();

    // Takes the lock once for the whole range, both ends included; `first` has to be the next free
    // revision, because an existing one is not replaced.
    void appendRecords(const JournalDisk& journal, std::uint64_t first, std::uint64_t last) const
    {
        journal.withLock(scope, [&](int descriptor) {
            for (std::uint64_t revision = first; revision <= last; ++revision)
                journal.append(journaltests::recordFile(scope, revision), revision, descriptor);
        });
    }
    TradeJournalError::Case lockCase() const
    {
        return journalErrorOf([&] { disk().withLock(scope, [](int) {}); }).errorCase();
    }
};

// `lstat` reports a link itself instead of its target. The mask drops the file type but keeps the
// setuid, setgid and sticky bits: 0100600 becomes 0600, while a stray sticky bit would show up in
// the comparison.
mode_t modeOf(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST_F(JournalDiskTest, LockingMakesThePrivateLayoutAndHandsTheBodyTheScopeFolder)
{
    // Equal inode numbers show that the descriptor refers to the scope folder itself and not to
    // the root or the lock file; 42 shows that the body's result is passed on.
    const int result = disk().withLock(scope, [&](int descriptor) {
        struct stat held {
        }, expected {};
        EXPECT_EQ(::fstat(descriptor, &held), 0);
        EXPECT_EQ(::stat(scopeFolder(scope).c_str(), &expected), 0);
        EXPECT_EQ(held.st_ino, expected.st_ino);
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(
        journaltests::names(root()), (std::vector<std::string> { ".v3-root.lock", scope.directoryName() }));
    EXPECT_EQ(journaltests::names(scopeFolder(scope)), std::vector<std::string> { ".lock" });
    EXPECT_EQ(modeOf(root()), 0700u);
    EXPECT_EQ(modeOf(scopeFolder(scope)), 0700u);
    EXPECT_EQ(modeOf(root() / ".v3-root.lock"), 0600u);
    EXPECT_EQ(modeOf(scopeFolder(scope) / ".lock"), 0600u);
}

TEST_F(JournalDiskTest, AppendPublishesNumberedRevisionsAndAHeadNamingTheLast)
{
    appendRecords(disk(), 1, 2);
    const fs::path folderPath = scopeFolder(scope);
    // The full listing also proves that no pending file survives a completed append. Revision
    // numbers are padded with zeros, so sorting by name sorts by number.
    EXPECT_EQ(journaltests::names(folderPath),
        (std::vector<std::string> { ".lock", "HEAD", "revision-00000000000000000001.journal",
            "revision-00000000000000000002.journal" }));
    const Bytes second = journaltests::recordFile(scope, 2);
    EXPECT_EQ(journaltests::contents(folderPath / "revision-00000000000000000002.journal"), second);
    EXPECT_EQ(modeOf(folderPath / "revision-00000000000000000002.journal"), 0600u);
    EXPECT_EQ(modeOf(folderPath / "HEAD"), 0600u);
    const std::string secondDigest = journaltests::recordDigest(second);
    EXPECT_EQ(JournalHead::decode(journaltests::contents(folderPath / "HEAD")),
        (JournalHead { scope.storageKey(), 2, secondDigest }));
}

TEST_F(JournalDiskTest, OneAppendCostsSixFlushesAndLockingTwo)
{
    // The first append creates the folders and lock files beforehand, so the flushes needed for
    // creating them stay out of the counts below.
    appendRecords(disk(), 1, 1);
    const auto before = platform::durableFileCounters();
    disk().withLock(scope, [&](int) {});
    const auto afterLock = platform::durableFileCounters();
    EXPECT_EQ(afterLock.folderFlushes - before.folderFlushes, 2u);
    EXPECT_EQ(afterLock.fileFlushes, before.fileFlushes);
    // Two file flushes cover the record and the head. Of the six folder flushes, two belong to
    // taking the lock again, as measured above, and four to the append, which gives the append 2 +
    // 4 = 6.
    disk().withLock(
        scope, [&](int descriptor) { disk().append(journaltests::recordFile(scope, 2), 2, descriptor); });
    const auto afterAppend = platform::durableFileCounters();
    EXPECT_EQ(afterAppend.fileFlushes - afterLock.fileFlushes, 2u);
    EXPECT_EQ(afterAppend.folderFlushes - afterLock.folderFlushes, 2u + 4u);
}

TEST_F(JournalDiskTest, AnExistingRevisionIsNeverReplacedAndThePendingFileStays)
{
    appendRecords(disk(), 1, 1);
    const fs::path revisionPath = scopeFolder(scope) / "revision-00000000000000000001.journal";
    const Bytes original = journaltests::contents(revisionPath);
    // The second record differs from the first, so an overwrite would show in the contents. A
    // plain rename would replace the old file silently; EEXIST shows that publishing refuses a
    // taken name.
    const TradeJournalError error = journalErrorOf([&] {
        disk().withLock(scope,
            [&](int descriptor) { disk().append(journaltests::recordFile(scope, 1, 99), 1, descriptor); });
    });
    EXPECT_EQ(error, TradeJournalError::io("publish journal revision", EEXIST));
    EXPECT_EQ(journaltests::contents(revisionPath), original);
    // The refused record was already written in full under its temporary name, and it has to
    // remain there rather than be deleted.
    const auto entries = journaltests::names(scopeFolder(scope));
    EXPECT_EQ(
        std::ranges::count_if(entries, [](const std::string& name) { return name.starts_with(".pending-"); }),
        1);
}

TEST_F(JournalDiskTest, ARecordWithoutAScopeIsRefusedAfterItIsInPlace)
{
    // `append` receives bytes, a number and a descriptor but no scope, so the owner named in HEAD
    // has to come from the record. That is why the failure appears after the revision is published
    // and before HEAD exists.
    const Bytes scopeless = pryltradestorage::JournalFrame::encode("QUORTRD3", { { "revision", 1 } });
    const TradeJournalError error = journalErrorOf(
        [&] { disk().withLock(scope, [&](int descriptor) { disk().append(scopeless, 1, descriptor); }); });
    EXPECT_EQ(error.errorCase(), TradeJournalError::Case::corruptJournal);
    EXPECT_TRUE(fs::exists(scopeFolder(scope) / "revision-00000000000000000001.journal"));
    EXPECT_FALSE(fs::exists(scopeFolder(scope) / "HEAD"));
}

struct RootURLCase {
    const char* name;
    std::string url; // "@" stands for the test's root path
    bool accepted;
};

class JournalRootURL : public JournalDiskTest, public testing::WithParamInterface<RootURLCase> { };

TEST_P(JournalRootURL, OnlyAPlainLocalAbsolutePathIsAccepted)
{
    std::string url = GetParam().url;
    if (const std::size_t at = url.find('@'); at != std::string::npos)
        url.replace(at, 1, root().string());
    // Construction has to succeed even for a bad URL; the refusal is expected at the first use,
    // from locking as well as from `legacyBoundary`.
    const JournalDisk journal(url);
    if (GetParam().accepted) {
        EXPECT_NO_THROW(journal.withLock(scope, [](int) {}));
        EXPECT_TRUE(fs::is_directory(scopeFolder(scope)));
        return;
    }
    EXPECT_EQ(journalErrorOf([&] { journal.withLock(scope, [](int) {}); }).errorCase(), unsafePath);
    EXPECT_EQ(journalErrorOf([&] { journal.legacyBoundary(); }).errorCase(), unsafePath);
}

// The explicit length of 12 keeps the bytes from the NUL onwards; without it the string would end
// at "a" and test an ordinary path.
INSTANTIATE_TEST_SUITE_P(Table, JournalRootURL,
    testing::Values(RootURLCase { "emptyHost", "file://@", true },
        RootURLCase { "absentHost", "file:@", true }, RootURLCase { "localhost", "file://localhost@", true },
        RootURLCase { "otherHost", "file://example.com@", false },
        RootURLCase { "slashAlone", "file:///", false },
        RootURLCase { "dotComponent", "file://@/./x", false },
        RootURLCase { "dotDotComponent", "file://@/../x", false },
        RootURLCase { "nulByte", std::string("file://@/a\0b", 12), false },
        RootURLCase { "notFile", "https://@", false },
        RootURLCase { "relative", "file:relative/path", false }),
    [](const testing::TestParamInfo<RootURLCase>& info) { return info.param.name; });

TEST_F(JournalDiskTest, ALinkOnTheWayToTheRootIsRefusedWithAndWithoutCreating)
{
    // Locking would create missing folders and `legacyBoundary` would not, so both walks are
    // tried. The empty target shows that nothing was created through the link before the refusal.
    fs::create_directories(folder() / "elsewhere");
    fs::create_directory_symlink(folder() / "elsewhere", folder() / "Tellurim");
    EXPECT_EQ(lockCase(), unsafePath);
    EXPECT_EQ(journalErrorOf([&] { disk().legacyBoundary(); }).errorCase(), unsafePath);
    EXPECT_TRUE(fs::is_empty(folder() / "elsewhere"));
}

TEST_F(JournalDiskTest, TheLegacyBoundaryOfAMissingRootIsEmptyAndCreatesNothing)
{
    EXPECT_FALSE(disk().legacyBoundary().requiresRecovery());
    // Checks the upper folder, not just the root, so creating even part of the path would fail.
    EXPECT_FALSE(fs::exists(folder() / "Tellurim"));
}

struct RootEntryCase {
    const char* name;
    std::string entry;
    bool isFolder;
    // `poisoned` is a marker here, not an expected error; no case in the table expects it as a
    // refusal.
    TradeJournalError::Case lockRefusal; // poisoned stands for "accepted"
    bool listedAsLegacy;
};

class JournalRootEntry : public JournalDiskTest, public testing::WithParamInterface<RootEntryCase> { };

TEST_P(JournalRootEntry, IsAcceptedListedOrRefused)
{
    fs::create_directories(root());
    const fs::path entry = root() / GetParam().entry;
    if (GetParam().isFolder)
        fs::create_directory(entry);
    else
        journaltests::put(entry, {});
    // Sets the modes explicitly, 0700 or 0600, so the process umask cannot cause a refusal and the
    // name and kind of the entry decide the result.
    fs::permissions(
        entry, GetParam().isFolder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);

    if (GetParam().lockRefusal == TradeJournalError::Case::poisoned)
        EXPECT_NO_THROW(disk().withLock(scope, [](int) {}));
    else
        EXPECT_EQ(lockCase(), GetParam().lockRefusal);

    // An entry of unknown name or wrong kind stops both calls. A legacy folder stops locking but
    // is listed by `legacyBoundary`, so a caller can still find out what needs recovery.
    if (GetParam().lockRefusal == unsafePath) {
        EXPECT_EQ(journalErrorOf([&] { disk().legacyBoundary(); }).errorCase(), unsafePath);
    } else {
        const auto expected = GetParam().listedAsLegacy ? std::vector<std::string> { GetParam().entry }
                                                        : std::vector<std::string> {};
        EXPECT_EQ(disk().legacyBoundary().scopeDirectoryKeys, expected);
    }
    // A refusal must come before the scope folder is made: for "notes.txt" the folder has to be
    // absent, while for ".v2-root.lock" it may exist.
    EXPECT_FALSE(
        fs::exists(scopeFolder(scope)) && GetParam().lockRefusal != TradeJournalError::Case::poisoned);
}

// The accepted shape is 64 lowercase hexadecimal digits. The table departs from it in one respect
// at a time: 63 digits, capital letters, or a file where a folder belongs.
const std::string hex64(64, 'e');

INSTANTIATE_TEST_SUITE_P(Table, JournalRootEntry,
    testing::Values(RootEntryCase { "strayFile", "notes.txt", false, unsafePath, false },
        RootEntryCase {
            "v2Scope", "v2-" + hex64, true, TradeJournalError::Case::legacyRecoveryRequired, true },
        RootEntryCase { "bareHexScope", hex64, true, TradeJournalError::Case::legacyRecoveryRequired, true },
        RootEntryCase { "v2RootLock", ".v2-root.lock", false, TradeJournalError::Case::poisoned, false },
        RootEntryCase { "otherV3Scope", "v3-" + hex64, true, TradeJournalError::Case::poisoned, false },
        RootEntryCase { "hex63Folder", std::string(63, 'e'), true, unsafePath, false },
        RootEntryCase { "upperHexFolder", "v2-" + std::string(64, 'E'), true, unsafePath, false },
        RootEntryCase { "v3ScopeAsFile", "v3-" + hex64, false, unsafePath, false }),
    [](const testing::TestParamInfo<RootEntryCase>& info) { return info.param.name; });

TEST_F(JournalDiskTest, ALockFileOthersMayReadOrWithASecondLinkIsRefused)
{
    // Locking once creates the lock files that are altered below.
    disk().withLock(scope, [](int) {});
    const fs::path lock = scopeFolder(scope) / ".lock";
    fs::permissions(lock, fs::perms::group_read, fs::perm_options::add);
    EXPECT_EQ(lockCase(), unsafePath);
    // Locking works again once the bit is removed, so the earlier refusal was due to that bit
    // alone.
    fs::permissions(lock, fs::perms::group_read, fs::perm_options::remove);
    EXPECT_NO_THROW(disk().withLock(scope, [](int) {}));
    // The second name lies outside the root, so the root's listing is unchanged and just the link
    // count of the lock file, now 2, can cause the refusal.
    fs::create_hard_link(root() / ".v3-root.lock", folder() / "second-link");
    EXPECT_EQ(lockCase(), unsafePath);
}

TEST_F(JournalDiskTest, AnInvalidScopeIsRefusedBeforeAnythingIsMade)
{
    TradeJournalScope invalid = scope;
    // The capital letter means the origin is not in normal form. The missing root afterwards shows
    // that the scope is checked before any folder is created.
    invalid.origin = "https://Trade.example.net";
    EXPECT_EQ(journalErrorOf([&] { disk().withLock(invalid, [](int) {}); }).errorCase(),
        TradeJournalError::Case::invalidInput);
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(JournalDiskTest, AnErrorOfTheBodyPassesThroughAndReleasesBothLocks)
{
    EXPECT_THROW(
        disk().withLock(scope, [](int) -> int { throw std::logic_error("body"); }), std::logic_error);
    EXPECT_FALSE(testsupport::someoneWaitsForLock(root() / ".v3-root.lock"));
    // Another thread with its own JournalDisk has to get in; if the failed body had left a lock
    // held, `join` would hang here.
    std::atomic<bool> entered = false;
    std::thread other([&] { disk().withLock(scope, [&](int) { entered = true; }); });
    other.join();
    EXPECT_TRUE(entered);
}

TEST_F(JournalDiskTest, AHomeAnchorStartsTheWalkBelowTheResolvedHome)
{
    fs::create_directories(folder() / "real-home");
    fs::create_directory_symlink(folder() / "real-home", folder() / "home-link");
    // "Library" and "Trades" do not exist; opening the anchor resolves the home folder and returns
    // the remaining names for a later walk.
    const std::string below = (folder() / "home-link" / "Library" / "Trades").string();
    auto anchor = pryltradestorage::JournalAppHomeAnchor::open(below, (folder() / "home-link").string());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->descendants, (std::vector<std::string> { "Library", "Trades" }));
    struct stat opened {
    }, real {};
    ASSERT_EQ(::fstat(anchor->folder.get(), &opened), 0);
    ASSERT_EQ(::stat((folder() / "real-home").c_str(), &real), 0);
    EXPECT_EQ(opened.st_ino, real.st_ino);
    // "home-linked" begins with the text "home-link" but is a sibling, not a folder below it, so
    // comparing the paths as plain strings would wrongly match.
    EXPECT_FALSE(pryltradestorage::JournalAppHomeAnchor::open(
        (folder() / "home-linked").string(), (folder() / "home-link").string()));
}

// Each writer counts the published revisions under the locks and appends the next one: without the
// locks two writers would pick the same number and one would fail.
TEST_F(JournalDiskTest, ConcurrentWritersAreSerialisedIntoOneUnbrokenSequence)
{
    constexpr int writers = 4;
    constexpr int appendsEach = 15;
    std::atomic<int> failures = 0;
    const auto appendNext = [&] {
        const JournalDisk journal = disk();
        for (int i = 0; i < appendsEach; ++i) {
            try {
                journal.withLock(scope, [&](int descriptor) {
                    // Probes revision 1, 2 and so on until a name is missing. The result stays
                    // valid until the append because both happen under the same lock.
                    std::uint64_t published = 0;
                    while (fs::exists(scopeFolder(scope) / JournalDisk::revisionName(published + 1)))
                        ++published;
                    journal.append(journaltests::recordFile(scope, published + 1), published + 1, descriptor);
                });
            } catch (const TradeJournalError&) {
                // Counted instead of rethrown, because an exception leaving a thread's function
                // ends the whole process.
                ++failures;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back(appendNext);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const auto entries = journaltests::names(scopeFolder(scope));
    // 4 writers with 15 appends each make 60 revisions; ".lock" and "HEAD" bring the folder to 62
    // entries, so a leftover pending file would also be noticed.
    EXPECT_EQ(entries.size(), std::size_t { writers * appendsEach + 2 });
    EXPECT_EQ(JournalHead::decode(journaltests::contents(scopeFolder(scope) / "HEAD")).revision,
        std::uint64_t { writers * appendsEach });
}

// A process holding the locks blocks another until it dies; its death releases them.
TEST_F(JournalDiskTest, TheLocksOfAProcessThatDiesAreReleased)
{
    // Creates the folders and lock files before the fork, so the two processes compete just for
    // the locks and the root lock file exists to be watched.
    disk().withLock(scope, [](int) {});
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        try {
            disk().withLock(scope, [&](int) {
                ::write(ready[1], "x", 1);
                // `pause` returns after a handled signal, hence the loop; the locks stay held
                // until the parent kills the child.
                for (;;)
                    ::pause();
            });
        } catch (...) {
        }
        ::_exit(1);
    }
    char signal = 0;
    // The byte arrives once the child is inside the body. On a timeout the child is killed and
    // reaped before the test fails, so no process is left holding the locks.
    if (testsupport::readWithin(
            ready[0], &signal, 1, std::chrono::steady_clock::now() + std::chrono::minutes(2))
        != testsupport::PipeRead::value) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        FAIL() << "the lock holder never took the locks";
    }
    std::atomic<bool> done = false;
    std::thread waiter([&] {
        appendRecords(disk(), 1, 1);
        done = true;
    });
    // Waits until the other thread is seen blocked on the root lock. Without this, `done` could be
    // false merely because the thread had not started yet.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return testsupport::someoneWaitsForLock(root() / ".v3-root.lock"); }));
    EXPECT_FALSE(done);
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    // Returns once the waiter has obtained the locks and finished its append, which the existing
    // HEAD confirms.
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(fs::exists(scopeFolder(scope) / "HEAD"));
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
