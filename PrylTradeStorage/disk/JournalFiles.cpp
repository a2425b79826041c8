/*
 * Wraps the Linux file calls the journal is built on, turning their errors into TradeJournalError.
 * Opens go through a parent descriptor and refuse links, and the regular-file check then vets
 * owner, mode and link count on the open descriptor. Stamps, the file clock and the file system's
 * tick together decide whether a later change would show in a file's change time. Descriptor owns
 * each opened file and closes it once.
 */
#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace pryltradestorage::journalfiles {
namespace {

// Neither mode has group or other bits, so files created here pass the permission test in
// checkRegularStamp.
constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateFolderMode = 0700;

[[noreturn]] void refuseUnsafePath()
{
    throw TradeJournalError(TradeJournalError::Case::unsafePath);
}

FileStamp stampOf(const struct stat& status)
{
    return { status.st_dev, status.st_ino, status.st_size, status.st_mode, status.st_nlink,
        status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec, status.st_ctim.tv_nsec };
}

} // namespace

Descriptor::~Descriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// -1 marks an empty descriptor; the source is left so, and only one owner closes the number.
Descriptor::Descriptor(Descriptor&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

// Emptied before the call, so the destructor does not close again even when this fails. Linux
// frees the number either way, and a second close could hit a file opened since. On an empty
// descriptor this returns -1 with EBADF.
int Descriptor::close()
{
    return ::close(std::exchange(m_descriptor, -1));
}

void failIO(const std::string& operation, int code)
{
    throw TradeJournalError::io(operation, code);
}

// Returns nothing only for ENOENT with `missingIsNone`; otherwise it yields a descriptor or
// throws, which lets callers dereference at once. The mode counts only when `flags` has O_CREAT.
std::optional<Descriptor> openAt(
    int parent, const std::string& name, int flags, const std::string& operation, bool missingIsNone)
{
    const int descriptor = ::openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, privateFileMode);
    if (descriptor >= 0)
        return Descriptor(descriptor);
    // A link gives ELOOP, or ENOTDIR when O_DIRECTORY is set as well; a plain file where a folder
    // is wanted also gives ENOTDIR.
    if (errno == ELOOP || errno == ENOTDIR)
        refuseUnsafePath();
    if (errno == ENOENT && missingIsNone)
        return std::nullopt;
    failIO(operation, errno);
}

Descriptor openFolderAt(int parent, const std::string& name, const std::string& operation)
{
    return std::move(*openAt(parent, name, O_RDONLY | O_DIRECTORY, operation));
}

Descriptor openLockFile(int folder, const std::string& name, const std::string& operation)
{
    // Without O_EXCL an existing lock file is reused, hence the check that follows.
    Descriptor lock = std::move(*openAt(folder, name, O_RDWR | O_CREAT | O_NONBLOCK, operation));
    checkRegular(lock.get());
    return lock;
}

void lockExclusively(int descriptor, const std::string& operation)
{
    // Waits until the lock is free and starts again when a signal interrupts. The lock goes with
    // the open file, so the descriptor must stay open as long as it is needed.
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR)
            failIO(operation, errno);
    }
}

std::uint64_t checkRegular(int descriptor)
{
    return static_cast<std::uint64_t>(checkRegularStamp(descriptor).size);
}

FileStamp checkRegularStamp(int descriptor)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        failIO("inspect journal file", errno);
    // A second hard link would let the file be changed under another name. Mode 0640 leaves 040
    // under the mask and is refused; 0600 leaves 0.
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0 || status.st_size < 0)
        refuseUnsafePath();
    return stampOf(status);
}

// Any failure gives nothing, not just a missing name. The file is not vetted, and a link is
// stamped itself instead of its target.
std::optional<FileStamp> stampAt(int folder, const std::string& name)
{
    struct stat status { };
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return stampOf(status);
}

FileTime fileClock()
{
    // The coarse clock is the one the kernel stamps files by.
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return { now.tv_sec, now.tv_nsec };
}

FileTime changeTimeTick(int descriptor)
{
    struct statfs system { };
    if (::fstatfs(descriptor, &system) != 0)
        return changeTimeTickOf(0);
    return changeTimeTickOf(static_cast<std::int64_t>(system.f_type));
}

std::optional<DeviceTick> deviceTick(int descriptor)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return DeviceTick { status.st_dev, changeTimeTick(descriptor) };
}

FileTime changeTimeTickOf(std::int64_t fileSystemType)
{
    // With this tick a file counts as settled once its change time is earlier than the clock
    // reading. Coarser ticks ask for a longer wait, and unlisted file systems get a whole second.
    constexpr FileTime nanosecond { 0, 1 };
    switch (fileSystemType) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return nanosecond;
    case EXFAT_SUPER_MAGIC:
        return { 0, 10'000'000 };
    case MSDOS_SUPER_MAGIC:
        return { 2, 0 };
    default:
        return { 1, 0 };
    }
}

bool changedBefore(const FileStamp& stamp, FileTime clock, FileTime tick)
{
    constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
    // Change time 10 s 995,000,000 ns with a 10 ms tick sums to 1,005,000,000 ns and carries to 11
    // s 5,000,000 ns; a clock at 11 s 4,000,000 ns is still too early. One carry is enough, as
    // both parts are below a second.
    FileTime settledAt { stamp.changedSeconds + tick.seconds, stamp.changedNanoseconds + tick.nanoseconds };
    if (settledAt.nanoseconds >= nanosecondsPerSecond) {
        settledAt.seconds += 1;
        settledAt.nanoseconds -= nanosecondsPerSecond;
    }
    return settledAt <= clock;
}

Descriptor childDirectory(const std::string& name, int parent)
{
    // Tries to create first and accepts EEXIST, so no gap lies between a check and the creation.
    // Whatever holds the name must still open as a folder and not a link.
    if (::mkdirat(parent, name.c_str(), privateFolderMode) == 0) {
        syncDirectory(parent);
    } else if (errno == ELOOP || errno == ENOTDIR) {
        refuseUnsafePath();
    } else if (errno != EEXIST) {
        failIO("create journal directory", errno);
    }
    return openFolderAt(parent, name, "open journal directory");
}

std::vector<std::string> names(int folder, std::size_t limit)
{
    // Opened anew so the listing has its own read position, and closedir closes this descriptor
    // while `folder` stays the caller's.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (listed < 0)
        failIO("open journal inventory", errno);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed), &::closedir);
    if (!listing) {
        // Saved because the close may overwrite errno.
        const int code = errno;
        ::close(listed);
        failIO("read journal inventory", code);
    }
    std::vector<std::string> result;
    for (;;) {
        // readdir returns null both at the end and on failure; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                failIO("read journal inventory", errno);
            return result;
        }
        // Exactly `limit` entries pass and one more throws. "." and ".." are listed and count too,
        // so a limit of 5 leaves room for three others.
        if (result.size() == limit)
            throw TradeJournalError(TradeJournalError::Case::capacityExceeded);
        result.emplace_back(entry->d_name);
    }
}

void writeAll(std::span<const std::uint8_t> bytes, int descriptor)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        // Short writes go on from where they stopped. A result of 0 sets no errno and would loop
        // forever, so it is reported as EIO.
        if (result <= 0)
            failIO("write journal intent", result == 0 ? EIO : errno);
        written += static_cast<std::size_t>(result);
    }
}

void syncDirectory(int folder)
{
    if (platform::flushFolderDescriptor(folder) != 0)
        failIO("sync journal directory", errno);
}

void syncFile(int descriptor, const std::string& operation)
{
    if (platform::flushFileDescriptor(descriptor) != 0)
        failIO(operation, errno);
}

Descriptor createPending(int folder, const std::string& name, const std::string& operation)
{
    // O_EXCL refuses an existing name, so bytes never land in an older leftover. The folder sync
    // then makes the pending name durable before any content is written.
    Descriptor file = std::move(*openAt(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, operation));
    syncDirectory(folder);
    return file;
}

} // namespace pryltradestorage::journalfiles
