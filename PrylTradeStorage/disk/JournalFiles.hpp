#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The file discipline shared by the journal disk layers: every open relative to an open folder, no
// symbolic links, private regular files of one link only, flushed folders. Failed calls become
// TradeJournalError: ELOOP or ENOTDIR on a named open is unsafePath, anything else io with the step.
namespace pryltradestorage::journalfiles {

// An open descriptor, closed on every way out.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }
    // Closes now; the system's result (0, or -1 with errno).
    int close();

private:
    int m_descriptor = -1;
};

// Most names one journal folder may hold, "." and ".." included.
constexpr std::size_t maximumFolderNames = 10006;

[[noreturn]] void failIO(const std::string& operation, int code);

// Opens `name` in `parent` with `flags` (O_NOFOLLOW and O_CLOEXEC are added). ELOOP and ENOTDIR are
// unsafePath; ENOENT gives nothing when `missingIsNone`; any other failure is io `operation`.
std::optional<Descriptor> openAt(
    int parent, const std::string& name, int flags, const std::string& operation, bool missingIsNone = false);
Descriptor openFolderAt(int parent, const std::string& name, const std::string& operation);
// A lock file, created when missing, that passed `checkRegular`.
Descriptor openLockFile(int folder, const std::string& name, const std::string& operation);
// Takes an exclusive lock, waiting until it is granted.
void lockExclusively(int descriptor, const std::string& operation);

// What tells a file's content apart without reading it: a file replaced, rewritten, relinked or given
// another mode gets another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t mode = 0;
    std::uint64_t links = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// A reading of the clock the system stamps files by.
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    auto operator<=>(const FileTime&) const = default;
};

// The file clock now.
FileTime fileClock();
// The tick by which the file system holding `descriptor` stamps change times: a nanosecond where the
// kernel keeps them as it reads its clock, the file system's own tick where that is known to be coarser,
// a whole second where it is not known (network and user-space file systems, whose servers set the times).
FileTime changeTimeTick(int descriptor);
// `changeTimeTick` of a file system of the given `statfs` type.
FileTime changeTimeTickOf(std::int64_t fileSystemType);
// The `changeTimeTick` of one device's file system, for the many files of a folder on it.
struct DeviceTick {
    std::uint64_t device = 0;
    FileTime tick;
};
// That of the file system holding `descriptor`; none when it cannot be inspected.
std::optional<DeviceTick> deviceTick(int descriptor);
// Whether the file of `stamp` last changed at least one `tick` before `clock`. Then any change after that
// reading must give it another stamp; a change within the same tick may leave every field as it was.
bool changedBefore(const FileStamp& stamp, FileTime clock, FileTime tick);

// A file's bytes and its stamp, taken before its bytes were read.
struct StampedFile {
    std::vector<std::uint8_t> bytes;
    FileStamp stamp;
    // `changedBefore` the file clock as it was read just before the stamp was taken: the stamp alone then
    // tells these bytes from any others the file may hold later.
    bool settled = false;
};

// The file's size, when it is a regular file of one link, owned by the effective user, private to it.
std::uint64_t checkRegular(int descriptor);
// `checkRegular`, giving the file's stamp.
FileStamp checkRegularStamp(int descriptor);
// The stamp of `name` in `folder` (a link is not followed); none when it cannot be inspected.
std::optional<FileStamp> stampAt(int folder, const std::string& name);
// Opens the folder `name` in `parent`, making it (0700, parent flushed) when it is missing.
Descriptor childDirectory(const std::string& name, int parent);
// Every entry name, "." and ".." included; capacityExceeded past `limit` names.
std::vector<std::string> names(int folder, std::size_t limit = maximumFolderNames);
void writeAll(std::span<const std::uint8_t> bytes, int descriptor);
// io "sync journal directory" on failure.
void syncDirectory(int folder);
// io `operation` on failure.
void syncFile(int descriptor, const std::string& operation);
// Creates a new private file exclusively, then flushes the folder.
Descriptor createPending(int folder, const std::string& name, const std::string& operation);

} // namespace pryltradestorage::journalfiles
