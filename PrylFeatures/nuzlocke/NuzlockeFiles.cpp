/*
 * Reads a whole small file with a size limit, and replaces one through a temporary file in the
 * same folder. Both work relative to an open folder descriptor and leave the system calls' error
 * reporting to the journals' disk layer.
 */
#include "PrylFeatures/nuzlocke/NuzlockeFiles.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace prylfeatures {
namespace {

using pryltradestorage::JournalWriteStage;
namespace files = pryltradestorage::journalfiles;

void reach(const pryltradestorage::JournalFault& fault, JournalWriteStage stage)
{
    if (fault)
        fault(stage);
}

} // namespace

std::optional<std::vector<std::uint8_t>> readNuzlockeFile(
    int folder, const std::string& name, std::size_t maximum)
{
    // O_NONBLOCK keeps the open from waiting on something like a pipe, which the regular file
    // check below can then turn down.
    const std::optional<files::Descriptor> file
        = files::openAt(folder, name, O_RDONLY | O_NONBLOCK, "open " + name, true);
    if (!file)
        return std::nullopt;
    const std::uint64_t size = files::checkRegular(file->get());
    // The extra byte lets the caller tell a full file from one that is too large. With a maximum
    // of 100, a file of 40 bytes gets a buffer of 41 and returns 40; one of 500 returns 101.
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(size, maximum) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t result = ::read(file->get(), bytes.data() + filled, bytes.size() - filled);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            files::failIO("read " + name, errno);
        if (result == 0)
            break;
        filled += static_cast<std::size_t>(result);
    }
    bytes.resize(filled);
    return bytes;
}

void replaceNuzlockeFile(int folder, const std::string& temporaryPrefix, const std::string& target,
    std::span<const std::uint8_t> bytes, const pryltradestorage::JournalFault& fault)
{
    const std::string temporary = temporaryPrefix + platform::freshIdentifier();
    bool placed = false;
    try {
        files::Descriptor file = files::createPending(folder, temporary, "create " + target);
        reach(fault, JournalWriteStage::temporaryCreated);
        // Written in two halves so that the fault hook can step in with the file half written; 5
        // bytes go out as 2 and 3.
        files::writeAll(bytes.first(bytes.size() / 2), file.get());
        reach(fault, JournalWriteStage::partialWrite);
        files::writeAll(bytes.subspan(bytes.size() / 2), file.get());
        // The data must reach the disk before the rename, or a crash could leave the target name
        // on incomplete content.
        files::syncFile(file.get(), "sync " + target);
        reach(fault, JournalWriteStage::fileSynced);
        files::renameReplacing(folder, temporary, target, "replace " + target);
        // From here the temporary name is gone. A later failure still throws, though the target
        // already holds the new bytes.
        placed = true;
        reach(fault, JournalWriteStage::renamed);
        files::syncDirectory(folder);
        reach(fault, JournalWriteStage::directorySynced);
    } catch (...) {
        if (!placed)
            ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
}

} // namespace prylfeatures
