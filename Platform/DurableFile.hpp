#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Files that survive a crash at any point: a new version is written to a temporary file in the same
// folder, flushed, renamed over the old one, and the folder is flushed. Symbolic links are refused
// everywhere. Every stage is reported to a hook, so that tests can fail a write or stop the process
// exactly there.
namespace platform {

// One failed file-system step, with the error number the system reported (0 when none applies).
class DurableFileError : public std::exception {
public:
    enum class Case {
        unsafePath, // a symbolic link, or a file of the wrong type, or the top of the file system
        openLock,
        inspectLock,
        lock,
        openFile,
        inspectFile,
        readFile,
        inspectPath,
        createTemporary,
        writeTemporary,
        syncTemporary,
        closeTemporary,
        replace,
        openFolder,
        syncFolder,
        createFolder,
    };

    explicit DurableFileError(Case errorCase, int errorNumber = 0);

    Case errorCase() const { return m_case; }
    int errorNumber() const { return m_errorNumber; }
    // The system's text for the error number.
    std::string systemText() const;
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const DurableFileError& other) const
    {
        return m_case == other.m_case && m_errorNumber == other.m_errorNumber;
    }

    static std::string_view description(Case errorCase);

private:
    Case m_case;
    int m_errorNumber;
    std::string m_text;
};

// The named stages of a durable write, in the order they are reached.
enum class DurableStage {
    backupInstalled, // the backup file is in place and flushed; the primary file is not yet written
    temporarySynced, // the temporary file is written and flushed, not yet closed
    temporaryClosed, // the temporary file is closed, not yet renamed
    replaced, // the temporary file has replaced the target; the folder is not yet flushed
    folderSynced, // the folder is flushed
};

// Called with each stage and the file being written; a throw aborts the write at that stage.
using StageHook = std::function<void(DurableStage, const std::filesystem::path& target)>;

// Replaces `target` with `bytes` atomically and flushes its folder. The target must be missing or a
// regular file. The temporary file is named `temporaryPrefix` + a fresh UUID + ".tmp" and removed on
// every way out, unless the process dies first.
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    std::string_view temporaryPrefix, const StageHook& hook = {});

// Removes the temporary files that `replaceFile` with `temporaryPrefix` left in `folder` when its process
// died: regular files with exactly that name pattern. Links and every other item stay. The caller holds
// the folder's lock, so no write of its own is under way. A leftover that cannot be removed is left.
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view temporaryPrefix);

// Keeps the old version as `previous`, then installs the new one as `current`; a crash at any point
// leaves `current` holding the old or the new version whole. The backup is durable before `current`
// changes, so a new `current` always has the version it replaced as its backup.
void replaceKeepingBackup(const std::filesystem::path& current, const std::filesystem::path& previous,
    std::span<const std::uint8_t> newBytes, std::span<const std::uint8_t> oldBytes,
    std::string_view temporaryPrefix, const StageHook& hook = {});

// Creates a file that must not exist yet, writes, flushes and closes it, reporting the temporary
// stages. A partial file is left for the caller's clean-up.
void writeNewFile(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, const StageHook& hook = {});

// The same, for bytes that arrive in pieces: created at construction, written by `append`, flushed and
// closed by `finish`, which reports the temporary stages. A file not finished is left for the caller's
// clean-up, as a partial one is.
class NewFile {
public:
    explicit NewFile(std::filesystem::path path, StageHook hook = {});
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Each few MiB appended start on their way to storage at once, so that the flush waits only for the
    // rest.
    void append(std::span<const std::uint8_t> bytes);
    // Starts writing what was appended to storage without waiting; lets one flush of the file system carry
    // several new files. Advisory: a failure shows at the flush.
    void startWriteback();
    void finish();

private:
    std::filesystem::path m_path;
    StageHook m_hook;
    int m_descriptor;
    std::uint64_t m_written = 0;
    std::uint64_t m_writebackStart = 0;
};

// Renames a file or folder within one file system and flushes the destination's folder, reporting
// `replaced` and `folderSynced`.
void renameDurably(
    const std::filesystem::path& from, const std::filesystem::path& to, const StageHook& hook = {});

// Flushes a folder's entries to storage.
void syncFolder(const std::filesystem::path& folder);

// Creates the folder and its missing parents with `mode`, flushing each new entry. An existing item must
// be a folder, and keeps its permissions.
void ensureFolder(const std::filesystem::path& folder, mode_t mode = 0755);

enum class PathType { missing, regularFile, folder, symbolicLink, other };
// The type of the path itself, not of a link's target.
PathType pathType(const std::filesystem::path& path);

// A fresh random (version 4) UUID in its 36-character upper-case form.
std::string randomUuid();
// A fresh random UUID without its hyphens, lowercased (32 hexadecimal digits): nonces and operation ids.
std::string freshIdentifier();

// An exclusive `flock` on a lock file, held until destruction. The lock belongs to this object's own
// open file description: other descriptors opened and closed on the same file do not release it.
class ExclusiveFileLock {
public:
    // Opens (creating with mode 0600) and locks; waits without limit for another holder.
    explicit ExclusiveFileLock(const std::filesystem::path& lockFile);
    ~ExclusiveFileLock();
    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&&) = delete;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int m_descriptor;
};

// A regular file opened for reading without following a symbolic link.
class ReadOnlyFile {
public:
    // Nothing when no item exists at the path.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    using ChunkConsumer = std::function<void(std::span<const std::uint8_t>)>;

    std::uint64_t size() const { return m_size; }
    // Exactly `count` bytes from the current position; nothing when the file ends first. The bytes arrive
    // in chunks that `consume` sees in order, while they are still in the cache (to hash or copy them as
    // they are read); the result is filled by the reads alone, never zero-filled first.
    std::optional<std::vector<std::uint8_t>> read(std::size_t count, const ChunkConsumer& consume = {});
    // The same, appended to `into`, whose buffer is made room in first: each chunk `consume` sees is the
    // part of `into` just filled, and stays where it is while `into` is not changed otherwise (another
    // thread may go on reading it). False when the file ends first.
    bool readInto(std::vector<std::uint8_t>& into, std::size_t count, const ChunkConsumer& consume = {});
    // The next `count` bytes, only through `consume`, in chunks of one small buffer: a large file streams
    // through without being held. False when the file ends first.
    bool stream(std::size_t count, const ChunkConsumer& consume);
    // True when the rest of the file is exactly `expected`: cheaper than reading it and hashing it again.
    bool holds(std::span<const std::uint8_t> expected);
    // True when no further byte can be read.
    bool atEnd();
    // Reads go on from the first byte again.
    void rewind();

private:
    ReadOnlyFile(int descriptor, std::uint64_t size);
    int m_descriptor;
    std::uint64_t m_size;
};

// The system calls that make data durable; tests exchange them to prove that a failed flush fails the
// write. Returns the calls that were in place.
struct FlushCalls {
    int (*fileSync)(int descriptor);
    int (*folderSync)(int descriptor);
};
FlushCalls exchangeFlushCalls(FlushCalls calls);

// The system call that creates a folder; tests exchange it to fail a creation as a full disk does.
// Returns the call that was in place.
using MakeFolderCall = int (*)(const char* path, mode_t mode);
MakeFolderCall exchangeMakeFolderCall(MakeFolderCall call);

// Steps for layers that open every name relative to an open folder (the journals). They go through the
// same exchangeable flush calls and the same counters as the writes above. Each returns 0, or -1 with
// errno set.
int flushFileDescriptor(int descriptor);
int flushFolderDescriptor(int descriptor);
// Renames `from` to `to` inside `folder`; fails with EEXIST when `to` exists, so a published file is
// never replaced.
int renameWithoutReplacing(int folder, const char* from, const char* to);

// How many flushes this process has made, for cost checks.
struct DurableFileCounters {
    std::uint64_t fileFlushes = 0;
    std::uint64_t folderFlushes = 0;
    bool operator==(const DurableFileCounters&) const = default;
};
DurableFileCounters durableFileCounters();

} // namespace platform
