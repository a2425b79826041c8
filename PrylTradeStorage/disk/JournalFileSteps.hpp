#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/disk/JournalWriteStage.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The steps that both journal disk layers take the same way: the walk to the root, reading one file,
// writing a record and a head, and finishing a leftover that was proven whole. Stages are reported as
// `JournalWriteStage`, whose order the ordinary save layer's first ten stages repeat.
namespace pryltradestorage::journalfiles {

// The root folder of the file URL `root`, reached one component at a time without following links; with
// `create` missing folders are made, without it a missing component gives nothing.
std::optional<Descriptor> openJournalRoot(const std::string& root, bool create);

// The whole file: 73 to `maximum` bytes (else corruptJournal), and no byte more when it is read.
std::vector<std::uint8_t> readJournalFile(const std::string& name, int folder, std::uint64_t maximum);
// `readJournalFile` with the file's stamp, taken before its bytes are read. `folderTick`, the folder's
// `deviceTick`, spares a look at the file system of a file on the same device.
StampedFile readStampedJournalFile(const std::string& name, int folder, std::uint64_t maximum,
    const std::optional<DeviceTick>& folderTick = std::nullopt);

// "revision-" + 20 digits + ".journal".
std::string revisionFileName(std::uint64_t revision);

// Writes `bytes` to a fresh ".pending-" file, flushes it and renames it exclusively to the revision name of
// `revision`, reporting the record stages to `reach`. A failure leaves the pending file in place.
void writeRevision(
    std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder, const JournalFault& reach);

// Writes `bytes` to ".head-pending" and renames it over "HEAD"; `reach` (when set) hears the head stages.
void publishHeadFile(std::span<const std::uint8_t> bytes, int folder, const JournalFault& reach);

// Renames a whole ".head-pending" that `decode` reads as `expected` to "HEAD"; anything else in it is
// recoveryRequired.
void recoverHeadFile(const JournalHead& expected, int folder, std::uint64_t maximumBytes,
    const std::function<JournalHead(std::span<const std::uint8_t>)>& decode);

// Reopens a leftover proven whole and flushes it before it is renamed into place.
void flushLeftover(
    int folder, const std::string& name, const std::string& openOperation, const std::string& syncOperation);

// Renames `from` to `to` in `folder`, replacing `to`; ELOOP or ENOTDIR is unsafePath, else io `operation`.
void renameReplacing(
    int folder, const std::string& from, const std::string& to, const std::string& operation);

// Runs `read`, keeping unsafePath and turning every other journal failure into recoveryRequired.
template <typename Read> auto readForRecovery(Read&& read)
{
    try {
        return read();
    } catch (const TradeJournalError& error) {
        if (error.errorCase() == TradeJournalError::Case::unsafePath)
            throw;
        throw TradeJournalError(TradeJournalError::Case::recoveryRequired);
    }
}

} // namespace pryltradestorage::journalfiles
