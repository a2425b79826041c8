/*
 * Holds a folder's exclusive lock while a callback runs, and reads or replaces whole files in that
 * folder. The descriptor that locked hands to its callback is the one read and write take; neither
 * locks by itself, so they rely on the caller holding the lock. Disk library failures pass through
 * one translator and leave as FerryError.
 */
#include "PrylFerry/FerryJournalDisk.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace prylferry::FerryJournalDisk {

namespace {

namespace files = pryltradestorage::journalfiles;
using pryltradestorage::TradeJournalError;

// The disk layer's failures as the ferry's: an unsafe path stays one, everything else is io.
template <typename Step> auto translated(Step&& step)
{
    // Only TradeJournalError is converted. A FerryError thrown by a require in the step, or by the
    // body run under the lock, leaves with its own case.
    try {
        return step();
    } catch (const TradeJournalError& error) {
        throw FerryError(error.errorCase() == TradeJournalError::Case::unsafePath
                ? FerryError::Case::unsafePath
                : FerryError::Case::io);
    }
}

void report(const Fault& fault, std::string_view stage)
{
    if (fault)
        fault(stage);
}

} // namespace

void locked(const std::filesystem::path& root, const std::function<void(int folder)>& body)
{
    // A trailing slash gives an empty filename, so "a/b/" is trimmed to "a/b": name "b", parent
    // "a". A bare "b" has no parent path and is opened below ".".
    const std::filesystem::path trimmed = root.has_filename() ? root : root.parent_path();
    const std::string name = trimmed.filename().string();
    require(!name.empty() && name != "." && name != "..", FerryError::Case::unsafePath);
    const std::string parentPath = trimmed.parent_path().empty() ? "." : trimmed.parent_path().string();
    const int opened = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    require(opened >= 0, FerryError::Case::unsafePath);
    const files::Descriptor parent(opened);
    translated([&] {
        const files::Descriptor folder = files::childDirectory(name, parent.get());
        // Flushes the parent so that the entry of a newly made folder survives a crash.
        files::syncDirectory(parent.get());
        const files::Descriptor lock = files::openLockFile(folder.get(), ".lock", "open ferry journal lock");
        files::lockExclusively(lock.get(), "lock ferry journal");
        files::syncDirectory(folder.get());
        body(folder.get());
        return 0;
    });
}

std::optional<std::vector<std::uint8_t>> read(int folder, const std::string& name, std::size_t maximumBytes)
{
    return translated([&]() -> std::optional<std::vector<std::uint8_t>> {
        // O_NONBLOCK keeps the open from waiting on a FIFO placed under this name; the
        // regular-file check follows.
        std::optional<files::Descriptor> file
            = files::openAt(folder, name, O_RDONLY | O_NONBLOCK, "open ferry journal", true);
        if (!file)
            return std::nullopt;
        const std::uint64_t size = files::checkRegular(file->get());
        // The size is bounded before the buffer is allocated from it.
        require(size >= 1 && size <= maximumBytes, FerryError::Case::unsafePath);
        std::vector<std::uint8_t> bytes(size);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::read(file->get(), bytes.data() + done, bytes.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            // A count of zero means the file ended before the size just measured, which is a
            // failure, not a short result.
            require(count > 0, FerryError::Case::io);
            done += static_cast<std::size_t>(count);
        }
        return bytes;
    });
}

void write(int folder, const std::string& name, std::span<const std::uint8_t> bytes, const Fault& fault)
{
    const std::string temporary = ".pending-" + platform::randomUuid();
    bool placed = false;
    try {
        translated([&] {
            files::Descriptor file = files::createPending(folder, temporary, "create ferry journal file");
            report(fault, "created");
            files::writeAll(bytes, file.get());
            // The bytes must be flushed before the rename, or a crash could leave the final name
            // on incomplete data.
            files::syncFile(file.get(), "sync ferry journal file");
            report(fault, "synced");
            files::renameReplacing(folder, temporary, name, "replace ferry journal file");
            // Set before the next report, so a throw from there on skips the unlink. The call then
            // fails although the new contents already stand under the final name.
            placed = true;
            report(fault, "renamed");
            files::syncDirectory(folder);
            report(fault, "directorySynced");
            return 0;
        });
    } catch (...) {
        if (!placed)
            ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
}

} // namespace prylferry::FerryJournalDisk
