/*
 * Exercises crash-resistant file writing on real files in a temporary folder: replacement with and
 * without a backup, new files, locks, folders, exact reading and cleanup of leftovers. The writers
 * report each stage to a callback, which the tests use to record the order or to fail or die at a
 * chosen point. The flush calls are process-wide and exchangeable, so a test that swaps them must
 * put the originals back before it ends. Flush counters only make sense as differences between two
 * readings.
 */
#include "Platform/DurableFile.hpp"
#include "tests/support/FullDisk.hpp"

#include "tests/support/LockWaiters.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::DurableFileError;
using platform::DurableStage;
using Bytes = std::vector<std::uint8_t>;

// A file that is missing or cannot be opened reads as empty, so comparing with non-empty bytes
// also checks that the file exists.
Bytes contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Overwrites whatever the file held; the temporary stream is closed when the statement ends, so
// the bytes can be read back at once.
void put(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Sorted because directory order is unspecified. Names beginning with a dot are listed as well, so
// a leftover temporary file shows up in a comparison.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

// An exception of another type passes through and fails the test. When nothing is thrown the
// failure is already recorded, and the value returned afterwards only completes the function; a
// caller expecting that very case fails all the same.
DurableFileError::Case caseOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DurableFileError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no DurableFileError was thrown";
    return DurableFileError::Case::unsafePath;
}

// Each version has its own length and fill byte, so a truncated, mixed or half-written file equals
// none of them.
const Bytes oldCurrent(300, 0x11);
const Bytes oldPrevious(200, 0x22);
const Bytes newCurrent(400, 0x33);

// Where a fault is injected, and which version "current" must then hold.
struct FaultPoint {
    DurableStage stage;
    const char* target;
    // Becomes true with the rename of "current": from that stage on a reader sees the new bytes,
    // even if the operation then fails.
    bool newCurrentVisible;
};

// The rows follow the order in which the stages are reported: five for the backup, then four for
// "current". Stages shared by both files need the target name to tell them apart.
const FaultPoint faultPoints[] = {
    { DurableStage::temporarySynced, "previous", false },
    { DurableStage::temporaryClosed, "previous", false },
    { DurableStage::replaced, "previous", false },
    { DurableStage::folderSynced, "previous", false },
    { DurableStage::backupInstalled, "previous", false },
    { DurableStage::temporarySynced, "current", false },
    { DurableStage::temporaryClosed, "current", false },
    { DurableStage::replaced, "current", true },
    { DurableStage::folderSynced, "current", true },
};

class DurableBackupFault : public testsupport::TemporaryFolderTest,
                           public testing::WithParamInterface<FaultPoint> {
protected:
    void SetUp() override
    {
        put(current(), oldCurrent);
        put(previous(), oldPrevious);
    }
    fs::path current() const { return folder() / "current"; }
    fs::path previous() const { return folder() / "previous"; }

    // Runs the backup replacement and triggers the fault only where both stage and file name match
    // the parameter. The callback receives the final target, not the temporary file's name, so
    // comparing the file name is enough.
    void replace(const std::function<void()>& atFault)
    {
        const FaultPoint point = GetParam();
        platform::replaceKeepingBackup(current(), previous(), newCurrent, oldCurrent, ".t-",
            [&](DurableStage stage, const fs::path& target) {
                if (stage == point.stage && target.filename() == point.target)
                    atFault();
            });
    }

    // The backup may hold its old content or the old "current", depending on how far the operation
    // got, but nothing in between. Leftover temporary files are accepted only where the writer had
    // no chance to clean up.
    void expectWholeState(bool allowTemporary)
    {
        EXPECT_EQ(contents(current()), GetParam().newCurrentVisible ? newCurrent : oldCurrent);
        Bytes backup = contents(previous());
        EXPECT_TRUE(backup == oldPrevious || backup == oldCurrent);
        if (!allowTemporary) {
            EXPECT_EQ(names(folder()), (std::vector<std::string> { "current", "previous" }));
        }
    }
};

TEST_P(DurableBackupFault, AnErrorAtTheStageLeavesOneWholeVersionAndNoTemporaryFile)
{
    // The exception leaves through the writer, which has to remove its temporary file on the way
    // out and let the same exception reach the caller.
    EXPECT_THROW(replace([] { throw std::runtime_error("injected"); }), std::runtime_error);
    expectWholeState(false);
}

TEST_P(DurableBackupFault, DyingAtTheStageLeavesOneWholeVersion)
{
    // The statement runs in a child process, and _exit skips destructors, so no cleanup happens,
    // much as in a crash. The parent then inspects the same folder. If the stage were not reached,
    // the child would not exit with 7 and the test would fail.
    EXPECT_EXIT(replace([] { _exit(7); }), testing::ExitedWithCode(7), "");
    expectWholeState(true);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, DurableBackupFault, testing::ValuesIn(faultPoints));

class DurableFileTest : public testsupport::TemporaryFolderTest { };

TEST_F(DurableFileTest, ReplacementWritesPrivateFileAndReportsStagesInOrder)
{
    const fs::path target = folder() / "file";
    put(target, Bytes(5, 1));
    std::vector<DurableStage> stages;
    platform::replaceFile(
        target, newCurrent, ".t-", [&](DurableStage stage, const fs::path&) { stages.push_back(stage); });
    EXPECT_EQ(contents(target), newCurrent);
    EXPECT_EQ(stages,
        (std::vector<DurableStage> { DurableStage::temporarySynced, DurableStage::temporaryClosed,
            DurableStage::replaced, DurableStage::folderSynced }));
    struct stat status { };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The replacement is readable and writable by its owner only, whatever mode the old file had.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(names(folder()), std::vector<std::string> { "file" });
}

TEST_F(DurableFileTest, BackupReplacementFlushesEachFileAndTheFolderAfterEachRename)
{
    put(folder() / "current", oldCurrent);
    std::vector<std::pair<DurableStage, std::string>> stages;
    // The counters run on through the whole process, so only the difference counts: one file flush
    // and one folder flush for each of the two files.
    auto before = platform::durableFileCounters();
    platform::replaceKeepingBackup(folder() / "current", folder() / "previous", newCurrent, oldCurrent, ".t-",
        [&](DurableStage stage, const fs::path& target) { stages.emplace_back(stage, target.filename()); });
    auto after = platform::durableFileCounters();
    EXPECT_EQ(after.fileFlushes - before.fileFlushes, 2u);
    EXPECT_EQ(after.folderFlushes - before.folderFlushes, 2u);
    // The backup is durable before "current" is touched.
    using S = DurableStage;
    EXPECT_EQ(stages,
        (std::vector<std::pair<DurableStage, std::string>> { { S::temporarySynced, "previous" },
            { S::temporaryClosed, "previous" }, { S::replaced, "previous" }, { S::folderSynced, "previous" },
            { S::backupInstalled, "previous" }, { S::temporarySynced, "current" },
            { S::temporaryClosed, "current" }, { S::replaced, "current" }, { S::folderSynced, "current" } }));
    EXPECT_EQ(contents(folder() / "previous"), oldCurrent);
    EXPECT_EQ(contents(folder() / "current"), newCurrent);
}

// Fails the way fsync does, with -1 and the reason in errno.
int failingSync(int)
{
    errno = EIO;
    return -1;
}

TEST_F(DurableFileTest, FailedFlushesAreFailures)
{
    const fs::path target = folder() / "file";
    put(target, oldCurrent);
    struct Case {
        platform::FlushCalls calls;
        DurableFileError::Case expected;
        Bytes expectedContents;
    };
    // A file flush fails before the rename, so the old content stays. A folder flush fails after
    // it, so the new content is already visible although the call reports an error: an error does
    // not by itself mean that nothing changed.
    const Case cases[] = {
        { { &failingSync, &::fsync }, DurableFileError::Case::syncTemporary, oldCurrent },
        { { &::fsync, &failingSync }, DurableFileError::Case::syncFolder, newCurrent },
    };
    for (const Case& flushCase : cases) {
        put(target, oldCurrent);
        // The exchange returns the pair it replaced, which is put back below; a failing flush left
        // in place would break every later test in the process.
        auto original = platform::exchangeFlushCalls(flushCase.calls);
        EXPECT_EQ(caseOf([&] { platform::replaceFile(target, newCurrent, ".t-"); }), flushCase.expected);
        platform::exchangeFlushCalls(original);
        EXPECT_EQ(contents(target), flushCase.expectedContents);
        EXPECT_EQ(names(folder()), std::vector<std::string> { "file" });
    }
    auto original = platform::exchangeFlushCalls({ &failingSync, &::fsync });
    EXPECT_EQ(caseOf([&] { platform::writeNewFile(folder() / "new", newCurrent); }),
        DurableFileError::Case::syncTemporary);
    platform::exchangeFlushCalls(original);
}

TEST_F(DurableFileTest, SymbolicLinksAreRefused)
{
    put(folder() / "real", oldCurrent);
    fs::create_symlink(folder() / "real", folder() / "link");
    // A dangling link is tried as well: following it would create a file at a place the caller did
    // not name.
    fs::create_symlink(folder() / "nowhere", folder() / "dangling");
    for (const char* name : { "link", "dangling" }) {
        const fs::path link = folder() / name;
        EXPECT_EQ(caseOf([&] { platform::replaceFile(link, newCurrent, ".t-"); }),
            DurableFileError::Case::unsafePath);
        EXPECT_EQ(caseOf([&] { platform::ReadOnlyFile::open(link); }), DurableFileError::Case::unsafePath);
        EXPECT_EQ(
            caseOf([&] { platform::ExclusiveFileLock lock(link); }), DurableFileError::Case::unsafePath);
        EXPECT_EQ(caseOf([&] { platform::ensureFolder(link); }), DurableFileError::Case::unsafePath);
    }
    // Refusing is not enough: neither may the file behind the link change nor the missing target
    // come into being.
    EXPECT_EQ(contents(folder() / "real"), oldCurrent);
    EXPECT_FALSE(fs::exists(folder() / "nowhere"));
    EXPECT_EQ(caseOf([&] { platform::replaceFile(folder(), newCurrent, ".t-"); }),
        DurableFileError::Case::unsafePath);
}

TEST_F(DurableFileTest, LockSurvivesAnotherDescriptorOnTheSameFile)
{
    const fs::path lockFile = folder() / ".lock";
    // Opening and closing the file again in the same process must not release the lock. POSIX
    // record locks would be lost at that close; flock locks belong to the open file description
    // and stay.
    platform::ExclusiveFileLock lock(lockFile);
    ::close(::open(lockFile.c_str(), O_RDWR));
    int probe = ::open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(probe, 0);
    // The probe is an open file description of its own, so it conflicts with the lock even within
    // one process. LOCK_NB makes it fail at once instead of waiting for ever.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(probe);
}

TEST_F(DurableFileTest, SecondLockWaitsForTheFirst)
{
    const fs::path lockFile = folder() / ".lock";
    std::atomic<bool> released = false;
    std::atomic<bool> acquiredBeforeRelease = false;
    // Declared outside the block because it can be joined only after the first lock is gone;
    // joining while the lock is held would wait for ever.
    std::thread other;
    {
        platform::ExclusiveFileLock lock(lockFile);
        other = std::thread([&] {
            platform::ExclusiveFileLock second(lockFile);
            acquiredBeforeRelease = !released.load();
        });
        // Waits until the second lock is really blocked. Without this the thread might start only
        // after the release and the test would prove nothing.
        EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::someoneWaitsForLock(lockFile); }))
            << "the second lock never blocked";
        // Set while the first lock is still held, so a second lock that correctly waited cannot
        // read false here.
        released = true;
    }
    other.join();
    EXPECT_FALSE(acquiredBeforeRelease);
    struct stat status { };
    ASSERT_EQ(::stat(lockFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(DurableFileTest, EnsureFolderCreatesParentsAndRefusesFiles)
{
    platform::ensureFolder(folder() / "a" / "b" / "c");
    EXPECT_EQ(platform::pathType(folder() / "a" / "b" / "c"), platform::PathType::folder);
    put(folder() / "file", oldCurrent);
    EXPECT_EQ(caseOf([&] { platform::ensureFolder(folder() / "file"); }), DurableFileError::Case::unsafePath);
    // Only absolute paths are accepted, so the result does not depend on the current working
    // directory.
    EXPECT_EQ(caseOf([&] { platform::ensureFolder("relative"); }), DurableFileError::Case::unsafePath);
}

TEST_F(DurableFileTest, AFolderThatCannotBeCreatedIsAFailureOfItsOwnCase)
{
    {
        // The inner block ends the simulated condition before the folder is looked for below.
        testsupport::FullDisk full;
        try {
            platform::ensureFolder(folder() / "new");
            ADD_FAILURE() << "a folder that could not be created was reported as created";
        } catch (const DurableFileError& error) {
            // Equality covers the system error too, so the caller can tell a full disk from other
            // reasons.
            EXPECT_EQ(error, DurableFileError(DurableFileError::Case::createFolder, ENOSPC));
        }
    }
    EXPECT_EQ(platform::pathType(folder() / "new"), platform::PathType::missing);
}

TEST_F(DurableFileTest, StaleTemporariesOfTheOwnPatternAreRemovedAndNothingElse)
{
    const std::string uuid = platform::randomUuid();
    // randomUuid() writes upper-case digits, so the same UUID in lower case counts as somebody
    // else's file and must stay.
    std::string lowercase = uuid;
    std::transform(lowercase.begin(), lowercase.end(), lowercase.begin(), ::tolower);
    const std::vector<std::string> stale { ".t-" + uuid + ".tmp", ".t-" + platform::randomUuid() + ".tmp" };
    const std::vector<std::string> kept {
        "current",
        ".t-" + uuid, // no suffix
        ".t-" + uuid + ".tmp.bak",
        ".t-" + lowercase + ".tmp", // not the form this process writes
        ".t-" + uuid.substr(1) + ".tmp",
        ".u-" + uuid + ".tmp", // another writer's pattern
        "t-" + uuid + ".tmp",
    };
    for (const std::string& name : stale)
        put(folder() / name, oldCurrent);
    for (const std::string& name : kept)
        put(folder() / name, oldCurrent);
    // Items that match the pattern but are not files such a writer leaves: a link and a folder.
    put(folder() / "target", oldCurrent);
    const std::string link = ".t-" + platform::randomUuid() + ".tmp";
    const std::string subfolder = ".t-" + platform::randomUuid() + ".tmp";
    // Both names match the pattern completely, so only the type of the item can spare them.
    fs::create_symlink(folder() / "target", folder() / link);
    fs::create_directory(folder() / subfolder);

    platform::removeStaleTemporaries(folder(), ".t-");

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), { "target", link, subfolder });
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(folder()), expected);
    // The link must not be followed either: the file behind it keeps its content.
    EXPECT_EQ(contents(folder() / "target"), oldCurrent);
}

TEST_F(DurableFileTest, ReadOnlyFileReadsExactlyAndSeesTheEnd)
{
    EXPECT_FALSE(platform::ReadOnlyFile::open(folder() / "missing").has_value());
    put(folder() / "file", Bytes { 1, 2, 3 });
    auto file = platform::ReadOnlyFile::open(folder() / "file");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), 3u);
    EXPECT_EQ(file->read(2), (Bytes { 1, 2 }));
    // One byte is left, so the answer is false, but asking consumes that byte and the second call
    // says true. Ask only when no more reading is to follow.
    EXPECT_FALSE(file->atEnd());
    EXPECT_TRUE(file->atEnd());
    auto again = platform::ReadOnlyFile::open(folder() / "file");
    // Asking for four bytes of a three-byte file gives no value instead of a shorter result.
    EXPECT_EQ(again->read(4), std::nullopt);
    EXPECT_EQ(caseOf([&] { platform::ReadOnlyFile::open(folder()); }), DurableFileError::Case::unsafePath);
}

// A stored file is compared with the bytes it should hold, across chunks, to its last byte and no further.
TEST_F(DurableFileTest, ReadOnlyFileHoldsExactlyTheExpectedBytes)
{
    Bytes expected(600'000);
    for (std::size_t index = 0; index < expected.size(); ++index)
        expected[index] = static_cast<std::uint8_t>(index * 7 + (index >> 9));
    // Each row gets its own altered copy, so the rows do not influence one another.
    const auto changed = [&](std::function<void(Bytes&)> change) {
        Bytes stored = expected;
        change(stored);
        return stored;
    };
    const struct {
        const char* name;
        Bytes stored;
        bool holds;
    } rows[] = {
        { "same", expected, true },
        { "first byte", changed([](Bytes& b) { b.front() ^= 1; }), false },
        { "byte in a later chunk", changed([](Bytes& b) { b[300'000] ^= 0x80; }), false },
        { "last byte", changed([](Bytes& b) { b.back() ^= 1; }), false },
        { "shorter", changed([](Bytes& b) { b.pop_back(); }), false },
        { "longer", changed([](Bytes& b) { b.push_back(0); }), false },
        { "empty", Bytes {}, false },
    };
    for (const auto& row : rows) {
        put(folder() / "file", row.stored);
        auto file = platform::ReadOnlyFile::open(folder() / "file");
        ASSERT_TRUE(file.has_value()) << row.name;
        EXPECT_EQ(file->holds(expected), row.holds) << row.name;
    }
    put(folder() / "file", expected);
    auto file = platform::ReadOnlyFile::open(folder() / "file");
    EXPECT_EQ(file->read(100), Bytes(expected.begin(), expected.begin() + 100));
    // The comparison begins at the current position, not at the start of the file: after 100 bytes
    // read, the remaining 599,900 must match up to the end.
    EXPECT_TRUE(file->holds(std::span(expected).subspan(100)));
}

// Chunks arrive in order and make up the result; a file that shrinks or grows while it is read is seen.
TEST_F(DurableFileTest, ReadOnlyFileHandsOutChunksAndSeesAFileChangeSizeUnderIt)
{
    Bytes image(700'001);
    for (std::size_t index = 0; index < image.size(); ++index)
        image[index] = static_cast<std::uint8_t>(index * 13 + (index >> 11));
    // The two results are separate. A grown file still delivers all the bytes asked for and is
    // noticed only by atEnd(); a shrunken one delivers no complete result, so its chunks and end
    // are not examined.
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> duringFirstChunk;
        bool complete;
        bool atEnd;
    };
    const Row rows[] = {
        { "unchanged", [](const fs::path&) {}, true, true },
        { "shrinks", [&](const fs::path& path) { fs::resize_file(path, image.size() / 2); }, false, false },
        { "grows",
            [&](const fs::path& path) { std::ofstream(path, std::ios::binary | std::ios::app).put(1); }, true,
            false },
    };
    for (const Row& row : rows) {
        put(folder() / "file", image);
        auto file = platform::ReadOnlyFile::open(folder() / "file");
        ASSERT_TRUE(file.has_value()) << row.name;
        Bytes chunks;
        std::size_t count = 0;
        const auto read = file->read(image.size(), [&](std::span<const std::uint8_t> chunk) {
            // The size changes once, after the file was opened and its first chunk read. Shrinking
            // leaves 350,000 of 700,001 bytes, so a later chunk comes up short.
            if (count++ == 0)
                row.duringFirstChunk(folder() / "file");
            chunks.insert(chunks.end(), chunk.begin(), chunk.end());
        });
        EXPECT_EQ(read.has_value(), row.complete) << row.name;
        if (row.complete) {
            EXPECT_EQ(*read, image) << row.name;
            EXPECT_EQ(chunks, image) << row.name;
            // If everything came in one chunk, the file would change only after it had been read
            // completely, and the shrinking row would test nothing.
            EXPECT_GT(count, 1u) << row.name << ": a file this size arrives in several chunks";
            EXPECT_EQ(file->atEnd(), row.atEnd) << row.name;
        }
    }
}

TEST_F(DurableFileTest, ANewFileWrittenInPiecesHoldsThemAllOnceFinished)
{
    std::vector<DurableStage> stages;
    {
        platform::NewFile file(
            folder() / "new", [&](DurableStage stage, const fs::path&) { stages.push_back(stage); });
        file.append(Bytes { 1, 2 });
        file.append(Bytes {});
        file.append(Bytes { 3 });
        // Appending alone reports no stage; flushing and closing are left to finish().
        EXPECT_TRUE(stages.empty());
        file.finish();
        EXPECT_THROW(file.append(Bytes { 4 }), std::logic_error);
    }
    EXPECT_EQ(contents(folder() / "new"), (Bytes { 1, 2, 3 }));
    // No rename and no folder flush is reported here, unlike in a replacement.
    EXPECT_EQ(
        stages, (std::vector<DurableStage> { DurableStage::temporarySynced, DurableStage::temporaryClosed }));
    // An existing file is an error for a new one, not something to overwrite.
    EXPECT_EQ(
        caseOf([&] { platform::NewFile again(folder() / "new"); }), DurableFileError::Case::createTemporary);
}

TEST_F(DurableFileTest, RenamingWithoutReplacingNeverTouchesAnExistingTarget)
{
    put(folder() / "from", Bytes { 1 });
    put(folder() / "taken", Bytes { 2 });
    // Both names in the rename are relative to this folder descriptor.
    const int descriptor = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(platform::renameWithoutReplacing(descriptor, "from", "taken"), -1);
    // This call reports failure through -1 and errno, not by throwing, so errno is checked before
    // anything else can change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(folder() / "taken"), Bytes { 2 });
    EXPECT_EQ(platform::renameWithoutReplacing(descriptor, "from", "free"), 0);
    EXPECT_EQ(names(folder()), (std::vector<std::string> { "free", "taken" }));
    ::close(descriptor);
}

TEST_F(DurableFileTest, DescriptorFlushesGoThroughTheExchangeableCallsAndAreCounted)
{
    // fsync accepts a folder's descriptor as well, so one descriptor serves both flush functions.
    const int descriptor = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(descriptor, 0);
    const auto before = platform::durableFileCounters();
    EXPECT_EQ(platform::flushFileDescriptor(descriptor), 0);
    EXPECT_EQ(platform::flushFolderDescriptor(descriptor), 0);
    const auto after = platform::durableFileCounters();
    EXPECT_EQ(after.fileFlushes - before.fileFlushes, 1u);
    EXPECT_EQ(after.folderFlushes - before.folderFlushes, 1u);

    // The two replacements set different errors, which shows that each function goes through its
    // own call and passes errno on unchanged.
    const auto original = platform::exchangeFlushCalls({ [](int) {
                                                            errno = EIO;
                                                            return -1;
                                                        },
        [](int) {
            errno = ENOSPC;
            return -1;
        } });
    EXPECT_EQ(platform::flushFileDescriptor(descriptor), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(platform::flushFolderDescriptor(descriptor), -1);
    EXPECT_EQ(errno, ENOSPC);
    platform::exchangeFlushCalls(original);
    // Flushes that failed are not counted.
    EXPECT_EQ(platform::durableFileCounters(), after);
    ::close(descriptor);
}

TEST(RandomUuid, HasTheTextualFormOfAVersionFourUuid)
{
    const std::string uuid = platform::randomUuid();
    // Asserted, not just expected, because the fixed positions below would otherwise lie outside a
    // shorter text.
    ASSERT_EQ(uuid.size(), 36u);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-');
        else
            EXPECT_TRUE(std::isdigit(uuid[i]) || (uuid[i] >= 'A' && uuid[i] <= 'F')) << uuid;
    }
    // The groups have 8, 4, 4, 4 and 12 digits with hyphens between them, so the third group
    // begins at index 14, and its first digit is the version.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(uuid, platform::randomUuid());
}

} // namespace
