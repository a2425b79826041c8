/*
 * Carries out durable writes, folder creation, locking and checked reads with Linux system calls,
 * and turns their failures into DurableFileError. replaceFile is the core write, and
 * replaceKeepingBackup runs it twice; NewFile and renameDurably offer its two halves to callers
 * that fill a file first and publish it later. Flushes go through two small functions that share
 * process-wide call pointers and counters. Guard objects own descriptors and temporary names, so a
 * throw from a failed call or a hook still cleans up. On the reading side, read builds on readInto
 * and readInto on stream, all moving one file position.
 */
#include "Platform/DurableFile.hpp"
#include "Platform/UuidText.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Atomic because the calls can be exchanged on one thread while another flushes; each flush loads
// its pointer once.
std::atomic<int (*)(int)> fileSyncCall { &::fsync };
std::atomic<int (*)(int)> folderSyncCall { &::fsync };
std::atomic<std::uint64_t> fileFlushCount { 0 };
std::atomic<std::uint64_t> folderFlushCount { 0 };
std::atomic<MakeFolderCall> makeFolderCall { &::mkdir };

constexpr std::string_view temporarySuffix = ".tmp";

// The default argument is evaluated at each call, so errno is taken as the failing system call
// left it. Nothing that may change errno can stand between the two. Callers pass 0 when a check
// failed rather than a system call.
[[noreturn]] void fail(DurableFileError::Case errorCase, int errorNumber = errno)
{
    throw DurableFileError(errorCase, errorNumber);
}

// Closes a descriptor once, on every way out.
class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }
    // Closes now and reports the result.
    int close()
    {
        int result = ::close(m_descriptor);
        // Forgotten even when close fails: Linux has released the number by then, and a second
        // close could hit a descriptor opened since by another thread.
        m_descriptor = -1;
        return result;
    }

private:
    int m_descriptor;
};

void writeAll(int descriptor, std::span<const std::uint8_t> bytes, DurableFileError::Case failure)
{
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop goes on from what was accepted: 100
    // bytes with 60 written leaves a second call for 40. An interrupted call is repeated. A result
    // of 0 sets no errno, so EIO stands in for it and the loop cannot spin.
    while (written < bytes.size()) {
        ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            fail(failure, result == 0 ? EIO : errno);
        written += static_cast<std::size_t>(result);
    }
}

void syncFile(int descriptor)
{
    if (flushFileDescriptor(descriptor) != 0)
        fail(DurableFileError::Case::syncTemporary);
}

int openNewFile(const std::filesystem::path& path)
{
    // O_EXCL makes an existing name fail, even a dangling link, so what is written is always a
    // file made by this call. Mode 0600 keeps it to its owner.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        fail(DurableFileError::Case::createTemporary);
    return descriptor;
}

std::string temporaryName(std::string_view prefix)
{
    return std::string(prefix) + randomUuid() + std::string(temporarySuffix);
}

// The textual form that `randomUuid` produces.
bool isTemporaryName(std::string_view name, std::string_view prefix)
{
    // The exact length comes first: it keeps substr in range and stops prefix and suffix from
    // overlapping. A 2-character prefix, a 36-character UUID and ".tmp" make 42 characters.
    return name.size() == prefix.size() + platform::uuidTextLength + temporarySuffix.size()
        && name.starts_with(prefix) && name.ends_with(temporarySuffix)
        && isUppercaseUuid(name.substr(prefix.size(), platform::uuidTextLength));
}

void report(const StageHook& hook, DurableStage stage, const std::filesystem::path& target)
{
    if (hook)
        hook(stage, target);
}

// Removes the temporary file unless it has been renamed away.
class TemporaryPath {
public:
    explicit TemporaryPath(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }
    // The result is ignored, as a destructor may be running while another error is on its way out.
    ~TemporaryPath()
    {
        if (!m_released)
            ::unlink(m_path.c_str());
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    void release() { m_released = true; }

private:
    std::filesystem::path m_path;
    bool m_released = false;
};

// Populates a large buffer's pages in one call before it is first written: a 32 MiB cartridge image
// otherwise takes 8,192 page faults, which cost more than reading and hashing it on a virtualised machine.
// Small pages, not huge ones: on a virtual machine that hands freed memory back to its host, a fresh huge
// page must come back from the host first, and reading the same 32 MiB image took 25 ms or 75 ms depending
// on how long ago the memory was freed. The call is a hint; a kernel without it faults the pages as they
// come.
void populatePages(const std::uint8_t* buffer, std::size_t count)
{
    constexpr std::size_t worthPopulating = 8 * 1024 * 1024;
    if (count < worthPopulating)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    // madvise needs a page-aligned start, so the address is rounded down and the length grows by
    // the same amount. With 4096-byte pages, 0x12345 becomes 0x12000 and 0x345 bytes are added.
    // Bytes already on that first page keep their values.
    const std::uintptr_t firstPage = start & ~(pageSize - 1);
    ::madvise(reinterpret_cast<void*>(firstPage), start + count - firstPage, MADV_POPULATE_WRITE);
}

} // namespace

// The text is built last because systemText() reads m_errorNumber; the order of the members in the
// class guarantees that. With error number 0 the text is the description alone.
DurableFileError::DurableFileError(Case errorCase, int errorNumber)
    : m_case(errorCase)
    , m_errorNumber(errorNumber)
    , m_text(std::string(description(errorCase)) + (errorNumber ? ": " + systemText() : std::string()))
{
}

std::string DurableFileError::systemText() const
{
    return std::strerror(m_errorNumber);
}

std::string_view DurableFileError::description(Case errorCase)
{
    // Without a default label, a compiler can warn when a new case has no text. The return after
    // the switch serves only values outside the enumeration.
    switch (errorCase) {
    case Case::unsafePath:
        return "The path is a symbolic link or not of the expected type";
    case Case::openLock:
        return "Could not open the lock file";
    case Case::inspectLock:
        return "Could not inspect the lock file";
    case Case::lock:
        return "Could not lock the folder";
    case Case::openFile:
        return "Could not open the file";
    case Case::inspectFile:
        return "Could not inspect the file";
    case Case::readFile:
        return "Could not read the file";
    case Case::inspectPath:
        return "Could not inspect the path";
    case Case::createTemporary:
        return "Could not create the temporary file";
    case Case::writeTemporary:
        return "Could not write the temporary file";
    case Case::syncTemporary:
        return "Could not flush the temporary file";
    case Case::closeTemporary:
        return "Could not close the temporary file";
    case Case::replace:
        return "Could not replace the file";
    case Case::openFolder:
        return "Could not open the folder";
    case Case::syncFolder:
        return "Could not flush the folder";
    case Case::createFolder:
        return "Could not create the folder";
    }
    return "File operation failed";
}

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    std::string_view temporaryPrefix, const StageHook& hook)
{
    // Checked before anything is created, so a refused target leaves no trace. The type is that of
    // the path itself, so a link is refused even when it leads to a regular file.
    PathType existing = pathType(target);
    if (existing != PathType::missing && existing != PathType::regularFile)
        fail(DurableFileError::Case::unsafePath, 0);

    const std::filesystem::path folder = target.parent_path();
    // In the target's own folder, because rename cannot cross file systems. Declared before the
    // descriptor, so on a throw the file is closed first and unlinked second.
    TemporaryPath temporary(folder / temporaryName(temporaryPrefix));
    Descriptor file(openNewFile(temporary.path()));
    writeAll(file.get(), bytes, DurableFileError::Case::writeTemporary);
    // The contents must reach storage before the rename; otherwise a crash could leave the
    // target's name on a file whose data was never written.
    syncFile(file.get());
    report(hook, DurableStage::temporarySynced, target);
    if (file.close() != 0)
        fail(DurableFileError::Case::closeTemporary);
    report(hook, DurableStage::temporaryClosed, target);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        fail(DurableFileError::Case::replace);
    // The temporary name no longer exists, so the destructor must not unlink it. A throw from here
    // on, from the hook or the folder's flush, does not bring the old version back: the target
    // already has the new bytes.
    temporary.release();
    report(hook, DurableStage::replaced, target);
    syncFolder(folder);
    report(hook, DurableStage::folderSynced, target);
}

void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view temporaryPrefix)
{
    // Clean-up is best effort: a folder that is missing, unreadable or a symbolic link is passed
    // over without an error.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // On success the listing owns the descriptor and closedir closes it, yet the number stays
    // usable for the calls below while the listing lives. On failure ownership never moved, so it
    // is closed by hand.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(descriptor), &::closedir);
    if (!listing) {
        ::close(descriptor);
        return;
    }
    // Names are gathered before any is removed, since POSIX does not settle what readdir returns
    // for entries that change during a listing.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (isTemporaryName(entry->d_name, temporaryPrefix))
            stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale) {
        struct stat status { };
        // Both calls work relative to the open folder, so they stay in it even if its path is
        // renamed meanwhile. The type is checked without following links; a link or folder with a
        // matching name stays.
        if (::fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(descriptor, name.c_str(), 0);
    }
}

void replaceKeepingBackup(const std::filesystem::path& current, const std::filesystem::path& previous,
    std::span<const std::uint8_t> newBytes, std::span<const std::uint8_t> oldBytes,
    std::string_view temporaryPrefix, const StageHook& hook)
{
    // The paths are compared as written, so two spellings of one folder count as different.
    if (current.parent_path() != previous.parent_path())
        throw std::invalid_argument("A file and its backup must share one folder.");
    // A throw here leaves `current` untouched. The hook sees the four stages for `previous`, then
    // backupInstalled, then the same four for `current`.
    replaceFile(previous, oldBytes, temporaryPrefix, hook);
    report(hook, DurableStage::backupInstalled, previous);
    replaceFile(current, newBytes, temporaryPrefix, hook);
}

void writeNewFile(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, const StageHook& hook)
{
    NewFile file(path, hook);
    file.append(bytes);
    file.finish();
}

// The file is opened from m_path, not from the moved-from parameter, which works because m_path is
// declared before m_descriptor.
NewFile::NewFile(std::filesystem::path path, StageHook hook)
    : m_path(std::move(path))
    , m_hook(std::move(hook))
    , m_descriptor(openNewFile(m_path))
{
}

NewFile::~NewFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void NewFile::append(std::span<const std::uint8_t> bytes)
{
    if (m_descriptor < 0)
        throw std::logic_error("A finished file takes no further bytes.");
    constexpr std::uint64_t writebackBytes = 4 * 1024 * 1024;
    // A large span goes out in pieces, each on its way to storage while the next is written.
    while (!bytes.empty()) {
        // Appending 10 MiB to a new file writes pieces of 4, 4 and 2 MiB. Writeback starts after
        // the first and the second; the last 2 MiB wait for a later append, startWriteback() or
        // finish(). Small appends add up: two of 3 MiB start writeback for 6 MiB after the second.
        const auto piece = bytes.first(std::min<std::size_t>(bytes.size(), writebackBytes));
        writeAll(m_descriptor, piece, DurableFileError::Case::writeTemporary);
        // Counted only once the whole piece is written, so a throw from writeAll leaves the count
        // at the last complete piece.
        m_written += piece.size();
        if (m_written - m_writebackStart >= writebackBytes)
            startWriteback();
        bytes = bytes.subspan(piece.size());
    }
}

void NewFile::startWriteback()
{
    // Nothing new means no call: sync_file_range reads a length of 0 as "to the end of the file".
    // After finish() this is a quiet no-op, unlike append().
    if (m_descriptor < 0 || m_written == m_writebackStart)
        return;
    ::sync_file_range(m_descriptor, static_cast<off_t>(m_writebackStart),
        static_cast<off_t>(m_written - m_writebackStart), SYNC_FILE_RANGE_WRITE);
    // Moves on whatever the call returned, because finish() flushes the whole file anyway.
    m_writebackStart = m_written;
}

void NewFile::finish()
{
    if (m_descriptor < 0)
        throw std::logic_error("A new file is finished once.");
    // Ownership leaves the object before the flush, so the file counts as finished even when a
    // step below throws; a second finish() then raises the logic_error instead of flushing again.
    Descriptor file(std::exchange(m_descriptor, -1));
    syncFile(file.get());
    report(m_hook, DurableStage::temporarySynced, m_path);
    if (file.close() != 0)
        fail(DurableFileError::Case::closeTemporary);
    report(m_hook, DurableStage::temporaryClosed, m_path);
}

void renameDurably(const std::filesystem::path& from, const std::filesystem::path& to, const StageHook& hook)
{
    // An existing file at `to` is replaced. The contents of `from` are not flushed here, so they
    // must be durable already, as NewFile::finish() leaves them.
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail(DurableFileError::Case::replace);
    report(hook, DurableStage::replaced, to);
    syncFolder(to.parent_path());
    report(hook, DurableStage::folderSynced, to);
}

void syncFolder(const std::filesystem::path& folder)
{
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0)
        fail(DurableFileError::Case::openFolder);
    // A flushed file can still lose its name in a crash; flushing the folder makes the created or
    // renamed entry itself durable.
    if (flushFolderDescriptor(descriptor.get()) != 0)
        fail(DurableFileError::Case::syncFolder);
}

void ensureFolder(const std::filesystem::path& folder, mode_t mode)
{
    // An existing folder ends the recursion without a flush. For /a/b/c where only /a exists, the
    // calls go down to /a, then create b and flush b and /a, then create c and flush c and b.
    switch (pathType(folder)) {
    case PathType::folder:
        return;
    case PathType::missing:
        break;
    default:
        fail(DurableFileError::Case::unsafePath, 0);
    }
    const std::filesystem::path parent = folder.parent_path();
    // The root is its own parent and a bare relative name has an empty one; either would leave the
    // recursion with nowhere to go, so a missing one is refused.
    if (parent.empty() || parent == folder)
        fail(DurableFileError::Case::unsafePath, 0);
    ensureFolder(parent, mode);
    // EEXIST is accepted because another process may have created the folder since the first
    // check. The type is looked up again below, as that item could also be a file or a link. The
    // process's umask still narrows `mode`.
    if (makeFolderCall.load()(folder.c_str(), mode) != 0 && errno != EEXIST)
        fail(DurableFileError::Case::createFolder);
    if (pathType(folder) != PathType::folder)
        fail(DurableFileError::Case::unsafePath, 0);
    syncFolder(folder);
    syncFolder(parent);
}

PathType pathType(const std::filesystem::path& path)
{
    struct stat status { };
    // lstat does not follow the last name, so a dangling link is reported as a link, not as
    // missing. Only ENOENT means missing; other errors, such as a denied search or a file where a
    // parent folder belongs, throw.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return PathType::missing;
        fail(DurableFileError::Case::inspectPath);
    }
    if (S_ISREG(status.st_mode))
        return PathType::regularFile;
    if (S_ISDIR(status.st_mode))
        return PathType::folder;
    if (S_ISLNK(status.st_mode))
        return PathType::symbolicLink;
    return PathType::other;
}

std::string randomUuid()
{
    std::uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("The system's random source failed.");
    // Sets the version digit to 4 and keeps the low half: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to the variant 10 and keeps the other six: 0xF7 becomes 0xB7. The
    // fourth group therefore starts with 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits. Upper case
        // matters: isTemporaryName accepts only that form.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string freshIdentifier()
{
    std::string identifier;
    for (const char c : randomUuid())
        if (c != '-')
            identifier.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return identifier;
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile)
    : m_descriptor(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600))
{
    // With O_NOFOLLOW, a link as the last name makes open fail with ELOOP, which is reported as an
    // unsafe path rather than a failed open.
    if (m_descriptor < 0)
        fail(errno == ELOOP ? DurableFileError::Case::unsafePath : DurableFileError::Case::openLock);
    // A constructor that throws never gets its destructor run, so the descriptor is closed here
    // before the error goes on.
    try {
        struct stat status { };
        if (::fstat(m_descriptor, &status) != 0)
            fail(DurableFileError::Case::inspectLock);
        if (!S_ISREG(status.st_mode))
            fail(DurableFileError::Case::unsafePath, 0);
        // Blocks until the other holder lets go; a signal only interrupts the wait, so it is taken
        // up again.
        while (::flock(m_descriptor, LOCK_EX) != 0) {
            if (errno != EINTR)
                fail(DurableFileError::Case::lock);
        }
    } catch (...) {
        ::close(m_descriptor);
        throw;
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // A moved-from lock holds -1 and releases nothing. The explicit unlock frees the lock even if
    // a forked child still has a copy of the descriptor, where close alone would not. The lock
    // file itself stays in place.
    if (m_descriptor >= 0) {
        ::flock(m_descriptor, LOCK_UN);
        ::close(m_descriptor);
    }
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the type check
    // below then refuses it. It makes no difference to reading a regular file.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno == ELOOP ? DurableFileError::Case::unsafePath : DurableFileError::Case::openFile);
    }
    // Wrapped at once, so the failures below close the descriptor. The type is read from the open
    // descriptor, so it describes the very file that will be read, even if the path changes
    // meanwhile.
    ReadOnlyFile file(descriptor, 0);
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        fail(DurableFileError::Case::inspectFile);
    if (!S_ISREG(status.st_mode))
        fail(DurableFileError::Case::unsafePath, 0);
    // The size at opening. The reading functions go by their `count` and the real end of the file,
    // not by this value.
    file.m_size = static_cast<std::uint64_t>(status.st_size);
    return std::optional<ReadOnlyFile>(std::move(file));
}

ReadOnlyFile::ReadOnlyFile(int descriptor, std::uint64_t size)
    : m_descriptor(descriptor)
    , m_size(size)
{
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
{
}

std::optional<std::vector<std::uint8_t>> ReadOnlyFile::read(std::size_t count, const ChunkConsumer& consume)
{
    std::vector<std::uint8_t> bytes;
    if (!readInto(bytes, count, consume))
        return std::nullopt;
    return bytes;
}

bool ReadOnlyFile::readInto(std::vector<std::uint8_t>& into, std::size_t count, const ChunkConsumer& consume)
{
    // The result only grows by what was read, within the room made first, and a chunk is consumed while it
    // is still in the cache.
    into.reserve(into.size() + count);
    // Must follow the reserve, which may move the buffer. Only the room about to be filled is
    // meant.
    populatePages(into.data() + into.size(), count);
    return stream(count, [&](std::span<const std::uint8_t> chunk) {
        // The size before the insert marks where the new chunk begins. Inserts stay within the
        // reserved room, so earlier chunks do not move. When the file ends early, the bytes read
        // so far remain in `into`.
        const std::size_t filled = into.size();
        into.insert(into.end(), chunk.begin(), chunk.end());
        if (consume)
            consume(std::span<const std::uint8_t>(into).subspan(filled));
    });
}

bool ReadOnlyFile::stream(std::size_t count, const ChunkConsumer& consume)
{
    constexpr std::size_t chunkBytes = 256 * 1024;
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[std::min(count, chunkBytes)]);
    // Reads may be short, so progress is counted by what arrived; 600 KiB in full reads comes as
    // 256, 256 and 88 KiB. A count of 0 returns true without reading or calling `consume`.
    for (std::size_t streamed = 0; streamed < count;) {
        ssize_t result = ::read(m_descriptor, chunk.get(), std::min(count - streamed, chunkBytes));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            fail(DurableFileError::Case::readFile);
        if (result == 0)
            return false;
        // Called without a check, so `consume` must not be empty here; readInto passes its own
        // wrapper for that reason. The span is valid only during the call, as the next read
        // overwrites the buffer.
        consume(std::span<const std::uint8_t>(chunk.get(), static_cast<std::size_t>(result)));
        streamed += static_cast<std::size_t>(result);
    }
    return true;
}

bool ReadOnlyFile::holds(std::span<const std::uint8_t> expected)
{
    constexpr std::size_t chunkBytes = 256 * 1024;
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[chunkBytes]);
    while (!expected.empty()) {
        ssize_t result = ::read(m_descriptor, chunk.get(), std::min(expected.size(), chunkBytes));
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            fail(DurableFileError::Case::readFile);
        const auto count = static_cast<std::size_t>(result);
        // Compares from the current position and stops at the first chunk that differs or at an
        // early end. The position then lies after the bytes read, so rewind() comes before any
        // further use from the start.
        if (count == 0 || std::memcmp(chunk.get(), expected.data(), count) != 0)
            return false;
        expected = expected.subspan(count);
    }
    // A file that begins with `expected` but goes on longer is no match.
    return atEnd();
}

void ReadOnlyFile::rewind()
{
    if (::lseek(m_descriptor, 0, SEEK_SET) != 0)
        fail(DurableFileError::Case::readFile);
}

bool ReadOnlyFile::atEnd()
{
    std::uint8_t extra = 0;
    for (;;) {
        // Probes by really reading: when a byte is left, it is consumed and the position moves on
        // by one.
        ssize_t result = ::read(m_descriptor, &extra, 1);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            fail(DurableFileError::Case::readFile);
        return result == 0;
    }
}

FlushCalls exchangeFlushCalls(FlushCalls calls)
{
    // The two pointers are swapped one after the other, not as one step. Passing the returned pair
    // back restores the earlier calls.
    return { fileSyncCall.exchange(calls.fileSync), folderSyncCall.exchange(calls.folderSync) };
}

MakeFolderCall exchangeMakeFolderCall(MakeFolderCall call)
{
    return makeFolderCall.exchange(call);
}

int flushFileDescriptor(int descriptor)
{
    // Only successful flushes are counted. On failure errno is left as the call set it, for
    // syncFile and syncFolder to report.
    if (fileSyncCall.load()(descriptor) != 0)
        return -1;
    ++fileFlushCount;
    return 0;
}

int flushFolderDescriptor(int descriptor)
{
    if (folderSyncCall.load()(descriptor) != 0)
        return -1;
    ++folderFlushCount;
    return 0;
}

int renameWithoutReplacing(int folder, const char* from, const char* to)
{
    // The kernel checks for `to` and renames in one step, so no other process can create that name
    // in between.
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

DurableFileCounters durableFileCounters()
{
    return { fileFlushCount.load(), folderFlushCount.load() };
}

} // namespace platform
