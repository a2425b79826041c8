/*
 * Walks to the journal's root folder and reads, publishes and repairs the files in it. Opening the
 * root turns a file URL into path components and steps through them by descriptor, so later calls
 * name files relative to an open folder. Writes go to a pending name first, are flushed, renamed
 * to the final name and sealed by a folder sync; that order is what a crash at any point relies
 * on. Recovery picks up a pending head left between those steps. Failures leave as
 * TradeJournalError.
 */
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalAppHomeAnchor.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace pryltradestorage::journalfiles {
namespace {

constexpr std::size_t smallestJournalFileBytes = 73;
constexpr std::string_view journalHeadName = "HEAD";
constexpr std::string_view journalHeadPendingName = ".head-pending";
constexpr std::string_view pendingRevisionPrefix = ".pending-";

[[noreturn]] void refuseRootPath()
{
    throw TradeJournalError(TradeJournalError::Case::unsafePath);
}

// The absolute path of a plain local file URL; anything else is unsafePath.
std::string localPath(std::string_view url)
{
    constexpr std::string_view scheme = "file:";
    if (!url.starts_with(scheme))
        refuseRootPath();
    std::string_view rest = url.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t hostEnd = rest.find('/');
        const std::string_view host = rest.substr(0, hostEnd);
        if (!host.empty() && host != "localhost")
            refuseRootPath();
        rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    }
    // A NUL would cut the path short once it is passed on as a C string, so the folder opened
    // would differ from the one named.
    if (!rest.starts_with("/") || rest.find('\0') != std::string_view::npos)
        refuseRootPath();
    return std::string(rest);
}

// The components of an absolute path; at least one, none "." or "..".
std::vector<std::string> rootComponents(const std::string& path)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // Empty components are skipped: "/a//b/" gives "a" and "b". The end of the path counts as a
    // slash, so the last component is taken too, and the next start lies past the end and stops
    // the loop.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            result.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // "/" alone has no component and is refused. ".." must go because refusing links does not stop
    // it from climbing out of the folder reached so far.
    if (result.empty()
        || std::ranges::any_of(result, [](const std::string& part) { return part == "." || part == ".."; }))
        refuseRootPath();
    return result;
}

void reachStage(const JournalFault& reach, JournalWriteStage stage)
{
    if (reach)
        reach(stage);
}

} // namespace

std::optional<Descriptor> openJournalRoot(const std::string& root, bool create)
{
    const std::string path = localPath(root);
    std::vector<std::string> components = rootComponents(path);
    Descriptor current;
    // With an anchor the walk starts at its folder and covers just the descendants; otherwise it
    // starts at "/" and covers every component.
    if (std::optional<JournalAppHomeAnchor::Anchor> anchor = JournalAppHomeAnchor::open(path)) {
        current = std::move(anchor->folder);
        components = std::move(anchor->descendants);
    } else {
        current = Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (current.get() < 0)
            failIO("open journal root", errno);
    }
    for (const std::string& component : components) {
        if (create) {
            // The child is opened before the assignment closes its parent, so one folder
            // descriptor is held at a time. Folders that already exist are accepted here too.
            current = childDirectory(component, current.get());
            continue;
        }
        // Only a missing component gives nothing; a link or a plain file in its place still throws
        // unsafePath.
        std::optional<Descriptor> next
            = openAt(current.get(), component, O_RDONLY | O_DIRECTORY, "open existing journal root", true);
        if (!next)
            return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

std::vector<std::uint8_t> readJournalFile(const std::string& name, int folder, std::uint64_t maximum)
{
    return readStampedJournalFile(name, folder, maximum).bytes;
}

StampedFile readStampedJournalFile(
    const std::string& name, int folder, std::uint64_t maximum, const std::optional<DeviceTick>& folderTick)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check then refuses.
    // The dereference holds because openAt without `missingIsNone` returns a descriptor or throws.
    const Descriptor file = std::move(*openAt(folder, name, O_RDONLY | O_NONBLOCK, "open journal revision"));
    // Read before the stamp: were it read later, a change made between the two could share the
    // stamp's change time and still count as settled.
    const FileTime clock = fileClock();
    const FileStamp stamp = checkRegularStamp(file.get());
    const auto size = static_cast<std::uint64_t>(stamp.size);
    if (size < smallestJournalFileBytes || size > maximum)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
    // For a 100-byte file the buffer holds 101: the read after byte 100 must return 0, and a 101st
    // byte means the file grew.
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t filled = 0;
    // One byte more than the size must find the end: a file that grows while it is read is corrupt.
    while (filled < bytes.size()) {
        const ssize_t result = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            failIO("read journal revision", errno);
        if (result == 0)
            break;
        filled += static_cast<std::size_t>(result);
    }
    // The file shrank after it was stamped. No call failed, so errno says nothing and EIO stands
    // in for it.
    if (filled < size)
        failIO("read journal revision", EIO);
    if (filled > size)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
    bytes.resize(size);
    // The caller's tick holds only for the folder's device; a file on another one has its own file
    // system asked.
    const FileTime tick
        = folderTick && folderTick->device == stamp.device ? folderTick->tick : changeTimeTick(file.get());
    return { std::move(bytes), stamp, changedBefore(stamp, clock, tick) };
}

std::string revisionFileName(std::uint64_t revision)
{
    // The name takes 37 characters and a NUL. Twenty digits fit the largest 64-bit revision, and
    // the zero padding makes name order match number order: 42 gives
    // "revision-00000000000000000042.journal".
    char name[64];
    std::snprintf(name, sizeof name, "revision-%020llu.journal", static_cast<unsigned long long>(revision));
    return name;
}

void writeRevision(
    std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder, const JournalFault& reach)
{
    const std::string pending = std::string(pendingRevisionPrefix) + platform::randomUuid();
    Descriptor file = createPending(folder, pending, "create journal intent");
    reachStage(reach, JournalWriteStage::temporaryCreated);
    // Split so that the partial stage is reported with half the bytes written: 101 bytes go out as
    // 50 and 51.
    const std::size_t half = bytes.size() / 2;
    writeAll(bytes.first(half), file.get());
    reachStage(reach, JournalWriteStage::partialWrite);
    writeAll(bytes.subspan(half), file.get());
    // Flushed before the rename, so the revision name cannot outlive a crash while its bytes are
    // lost.
    syncFile(file.get(), "sync journal intent");
    reachStage(reach, JournalWriteStage::fileSynced);
    // Closed by hand because the destructor would drop the error.
    if (file.close() != 0)
        failIO("close journal intent", errno);
    reachStage(reach, JournalWriteStage::beforeRename);
    const std::string revisionFile = revisionFileName(revision);
    // A revision that already exists is not overwritten; the call fails and the pending file
    // stays.
    if (platform::renameWithoutReplacing(folder, pending.c_str(), revisionFile.c_str()) != 0)
        failIO("publish journal revision", errno);
    reachStage(reach, JournalWriteStage::renamed);
    // The rename itself survives a crash only once the folder is synced.
    syncDirectory(folder);
    reachStage(reach, JournalWriteStage::directorySynced);
}

void publishHeadFile(std::span<const std::uint8_t> bytes, int folder, const JournalFault& reach)
{
    const std::string pending(journalHeadPendingName);
    // The pending name is fixed and created exclusively, so a leftover from an interrupted publish
    // makes this fail until it is recovered or removed.
    Descriptor file = createPending(folder, pending, "create journal head intent");
    const std::size_t half = bytes.size() / 2;
    writeAll(bytes.first(half), file.get());
    reachStage(reach, JournalWriteStage::headPartialWrite);
    writeAll(bytes.subspan(half), file.get());
    syncFile(file.get(), "sync journal head intent");
    reachStage(reach, JournalWriteStage::headFileSynced);
    if (file.close() != 0)
        failIO("close journal head intent", errno);
    renameReplacing(folder, pending, std::string(journalHeadName), "publish journal head");
    reachStage(reach, JournalWriteStage::headRenamed);
    syncDirectory(folder);
    reachStage(reach, JournalWriteStage::headDirectorySynced);
}

void recoverHeadFile(const JournalHead& expected, int folder, std::uint64_t maximumBytes,
    const std::function<JournalHead(std::span<const std::uint8_t>)>& decode)
{
    const std::string pending(journalHeadPendingName);
    // A missing, malformed or unreadable pending head ends as recoveryRequired; unsafePath passes
    // through unchanged.
    const JournalHead found
        = readForRecovery([&] { return decode(readJournalFile(pending, folder, maximumBytes)); });
    if (found != expected)
        throw TradeJournalError(TradeJournalError::Case::recoveryRequired);
    // Reading the bytes back does not prove they reached the disk, as the writer may have stopped
    // before its sync. They are flushed before HEAD is replaced.
    flushLeftover(folder, pending, "open journal head recovery", "sync recovered journal head");
    renameReplacing(folder, pending, std::string(journalHeadName), "recover journal head");
    syncDirectory(folder);
}

void flushLeftover(
    int folder, const std::string& name, const std::string& openOperation, const std::string& syncOperation)
{
    const Descriptor file = std::move(*openAt(folder, name, O_RDWR | O_NONBLOCK, openOperation));
    // The name is opened afresh here, so the earlier check of the file says nothing about this
    // descriptor.
    checkRegular(file.get());
    syncFile(file.get(), syncOperation);
}

// Does not sync the folder; callers do that afterwards to make the new name durable.
void renameReplacing(int folder, const std::string& from, const std::string& to, const std::string& operation)
{
    if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0)
        return;
    if (errno == ELOOP || errno == ENOTDIR)
        throw TradeJournalError(TradeJournalError::Case::unsafePath);
    failIO(operation, errno);
}

} // namespace pryltradestorage::journalfiles
