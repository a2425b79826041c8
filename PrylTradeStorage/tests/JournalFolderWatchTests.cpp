/*
 * Drives one watch through three locked calls on the same scope folder and checks what the third
 * is told. The first call finds an unwatched folder, appends revision 1 and settles it; the second
 * begins unchanged and runs the step of a table row; the third compares the answer of begin with
 * the row. The watch object carries its memory between the calls, so their order matters. In these
 * tests settle takes the revision the call started from and the one it ended at, as in 1 and 2
 * after one append.
 */
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFolderWatch.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// The watch lets a journal skip reading a folder only while nothing but its own settled steps happened
// there; everything else makes the next call read the folder.
namespace {

namespace fs = std::filesystem;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalFolderWatch;

const auto watchedScope = journaltests::sampleScope();

struct WatchCase {
    const char* name;
    // Runs inside a call on the folder at `path`, holding revision 1, after the watch began the call.
    void (*step)(const JournalDisk& disk, int folder, const fs::path& path, JournalFolderWatch& watch);
    // What the next call's `begin` says.
    bool unchanged;
};

void PrintTo(const WatchCase& watchCase, std::ostream* out)
{
    *out << watchCase.name;
}

void appendSecond(const JournalDisk& disk, int folder)
{
    // The chain is built two records long and its second taken, so revision 2 links to the
    // revision 1 that the test body appended from the same helper.
    disk.append(journaltests::chainedRecords(watchedScope, 2)[1], 2, folder);
}

const WatchCase watchCases[] = {
    { "nothingWrittenAndSettled",
        [](const JournalDisk&, int folder, const fs::path&, JournalFolderWatch& watch) {
            watch.settle(folder, 1, 1);
        },
        true },
    { "nothingWrittenButNeverSettled", [](const JournalDisk&, int, const fs::path&, JournalFolderWatch&) {},
        false },
    { "theCallsOwnAppendSettled",
        [](const JournalDisk& disk, int folder, const fs::path&, JournalFolderWatch& watch) {
            appendSecond(disk, folder);
            watch.settle(folder, 1, 2);
        },
        true },
    { "anAppendNeverSettled",
        [](const JournalDisk& disk, int folder, const fs::path&, JournalFolderWatch&) {
            appendSecond(disk, folder);
        },
        false },
    { "anAppendBeyondWhatTheCallSettled",
        [](const JournalDisk& disk, int folder, const fs::path&, JournalFolderWatch& watch) {
            appendSecond(disk, folder);
            // The folder now holds revision 2 while the call vouches for 1 only, so the watch may
            // not take the extra file as the call's own.
            watch.settle(folder, 1, 1);
        },
        false },
    { "anEarlierRevisionReplacedByRenameAsTheCallAppends",
        [](const JournalDisk& disk, int folder, const fs::path& path, JournalFolderWatch& watch) {
            // The replacement is prepared outside the watched folder, so the rename is the only
            // step of the swap that touches it. The append that follows is settled correctly, and
            // that must not hide the swap.
            const fs::path replacement = path.parent_path() / "replacement";
            journaltests::put(replacement, journaltests::contents(path / JournalDisk::revisionName(1)));
            fs::permissions(replacement, fs::perms::owner_read | fs::perms::owner_write);
            fs::rename(replacement, path / JournalDisk::revisionName(1));
            appendSecond(disk, folder);
            watch.settle(folder, 1, 2);
        },
        false },
    { "aRecordIntentLeftBehind",
        [](const JournalDisk&, int folder, const fs::path& path, JournalFolderWatch& watch) {
            journaltests::put(path / (".pending-" + platform::randomUuid()), { 1 });
            watch.settle(folder, 1, 1);
        },
        false },
    { "aRevisionRewrittenInPlace",
        [](const JournalDisk&, int folder, const fs::path& path, JournalFolderWatch& watch) {
            const fs::path revision = path / JournalDisk::revisionName(1);
            const journaltests::Bytes bytes = journaltests::contents(revision);
            // Opened without truncation and given its own bytes back, the file keeps its name,
            // size and contents; the write itself has to be noticed.
            const int file = ::open(revision.c_str(), O_WRONLY);
            ASSERT_GE(file, 0);
            EXPECT_EQ(::pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
            ::close(file);
            watch.settle(folder, 1, 1);
        },
        false },
    { "aRevisionOpenedToOthers",
        [](const JournalDisk&, int folder, const fs::path& path, JournalFolderWatch& watch) {
            fs::permissions(
                path / JournalDisk::revisionName(1), fs::perms::group_read, fs::perm_options::add);
            watch.settle(folder, 1, 1);
        },
        false },
    { "theFolderRemoved",
        [](const JournalDisk&, int folder, const fs::path& path, JournalFolderWatch& watch) {
            // The descriptor stays open after the removal, so settle runs on a folder that its
            // path no longer reaches.
            fs::remove_all(path);
            watch.settle(folder, 1, 1);
        },
        false },
};

class JournalFolderWatchChanges : public testsupport::TemporaryFolderTest,
                                  public testing::WithParamInterface<WatchCase> { };

TEST_P(JournalFolderWatchChanges, DecideWhetherTheNextCallSeesTheFolderUnchanged)
{
    const JournalDisk disk(journaltests::fileURL(folder() / "Trades"));
    const fs::path path = folder() / "Trades" / watchedScope.directoryName();
    JournalFolderWatch watch;
    disk.withLock(watchedScope, [&](int descriptor) {
        EXPECT_FALSE(watch.begin(descriptor)) << "a folder not watched before";
        disk.append(journaltests::chainedRecords(watchedScope, 1)[0], 1, descriptor);
        watch.settle(descriptor, 0, 1);
    });
    disk.withLock(watchedScope, [&](int descriptor) {
        // Had this begin already answered false, the rows that expect false would pass without
        // their step having any effect.
        ASSERT_TRUE(watch.begin(descriptor)) << "the call before settled";
        GetParam().step(disk, descriptor, path, watch);
    });
    // A fatal assertion inside a lambda or a step only returns from that function, so the test
    // body has to stop itself here.
    ASSERT_FALSE(HasFatalFailure());
    disk.withLock(
        watchedScope, [&](int descriptor) { EXPECT_EQ(watch.begin(descriptor), GetParam().unchanged); });
}

INSTANTIATE_TEST_SUITE_P(Table, JournalFolderWatchChanges, testing::ValuesIn(watchCases),
    [](const testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

} // namespace
