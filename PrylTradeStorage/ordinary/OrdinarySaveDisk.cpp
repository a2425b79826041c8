/*
 * Performs the file steps under the ordinary save journal: locking an owner's folder, sorting its
 * names, publishing records, head and checkpoint, finishing interrupted writes and deleting
 * covered records. `lockOwner` opens and locks the folders, and the other steps work on the owner
 * folder's descriptor while those locks are held. `append` publishes a record before the head that
 * names it, and `writeCheckpoint` makes the checkpoint durable before `prune` deletes anything, so
 * an interruption leaves work the recovery methods can finish. `listOwner` refuses unexpected
 * names before any repair starts.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pryltradestorage {
namespace {

using journalfiles::Descriptor;

constexpr std::string_view ordinaryRootLockName = ".ordinary-root.lock";
constexpr std::string_view ordinaryOwnerPrefix = "save-v1-";
constexpr std::string_view ordinaryLockName = ".lock";
constexpr std::string_view ordinaryHeadName = "HEAD";
constexpr std::string_view ordinaryHeadPendingName = ".head-pending";
constexpr std::string_view ordinaryCheckpointName = OrdinarySaveDisk::checkpointName;
constexpr std::string_view ordinaryCheckpointPendingName = ".checkpoint-pending";
// Every revision file, one pending record, the head, the checkpoint, their pending files, the lock, "."
// and "..".
constexpr std::size_t ordinaryFolderNameLimit = OrdinarySaveLimits::maximumRecords + 6;

[[noreturn]] void refuseOrdinary(TradeJournalError::Case errorCase)
{
    throw TradeJournalError(errorCase);
}

void releaseOrdinaryLock(const Descriptor& lock)
{
    // The descriptor may never have been opened, since a `HeldOwner` is also destroyed when
    // `lockOwner` throws halfway.
    if (lock.get() >= 0)
        ::flock(lock.get(), LOCK_UN);
}

// The number of a revision file name of this layer, 1 to 100,000; nothing for any other name.
std::optional<std::uint64_t> ordinaryRevisionNumber(std::string_view name)
{
    if (!isRevisionName(name))
        return std::nullopt;
    const std::string_view digits = name.substr(std::string_view("revision-").size(), 20);
    std::uint64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > OrdinarySaveLimits::maximumRecords)
        return std::nullopt;
    return value;
}

// The root holds only its lock and owner folders; anything else is unsafePath.
void checkOwnerDirectories(int root)
{
    for (const std::string& name : journalfiles::names(root, ordinaryFolderNameLimit)) {
        if (name == "." || name == "..")
            continue;
        if (name == ordinaryRootLockName) {
            // `O_NONBLOCK` keeps the open from waiting for a writer if the name is a FIFO;
            // `checkRegular` then examines what was opened.
            const Descriptor lock = std::move(
                *journalfiles::openAt(root, name, O_RDONLY | O_NONBLOCK, "inspect ordinary-save root lock"));
            journalfiles::checkRegular(lock.get());
        } else if (name.starts_with(ordinaryOwnerPrefix)
            && JournalCodec::hex(std::string_view(name).substr(ordinaryOwnerPrefix.size()), 64)) {
            journalfiles::openFolderAt(root, name, "inspect ordinary-save owner");
        } else {
            refuseOrdinary(TradeJournalError::Case::unsafePath);
        }
    }
}

JournalHead decodeOrdinaryHead(std::span<const std::uint8_t> bytes)
{
    return JournalHead::decode(bytes, OrdinarySaveDisk::headMagic, OrdinarySaveLimits::maximumRecords);
}

} // namespace

OrdinarySaveDisk::OrdinarySaveDisk(std::string root, OrdinarySaveFault fault)
    : m_root(std::move(root))
    , m_fault(std::move(fault))
{
}

OrdinarySaveDisk::HeldOwner::~HeldOwner()
{
    // Unlocking explicitly frees a lock even while a copy of the descriptor is open elsewhere, as
    // in a forked child; closing alone would not. The owner's lock goes first, so the root lock
    // covers it for its whole life.
    releaseOrdinaryLock(ownerLock);
    ownerLock = Descriptor();
    ownerFolder = Descriptor();
    releaseOrdinaryLock(rootLock);
    rootLock = Descriptor();
    root = Descriptor();
}

std::string OrdinarySaveDisk::revisionName(std::uint64_t revision)
{
    return journalfiles::revisionFileName(revision);
}

void OrdinarySaveDisk::reach(OrdinarySaveWriteStage stage) const
{
    if (m_fault)
        m_fault(stage);
}

JournalFault OrdinarySaveDisk::sharedStages() const
{
    // The cast needs each shared stage to have the same numeric value in both enums. The returned
    // function captures `this`, so it must not outlive the disk object.
    return [this](JournalWriteStage stage) { reach(static_cast<OrdinarySaveWriteStage>(stage)); };
}

void OrdinarySaveDisk::requireJournal(bool condition)
{
    if (!condition)
        refuseOrdinary(TradeJournalError::Case::corruptJournal);
}

// Both locks stay held while the returned value lives, so work on different owners under one root
// is serialised too.
OrdinarySaveDisk::HeldOwner OrdinarySaveDisk::lockOwner(const OrdinarySaveOwner& owner) const
{
    owner.validate();
    HeldOwner held;
    std::optional<Descriptor> root = journalfiles::openJournalRoot(m_root, true);
    if (!root)
        refuseOrdinary(TradeJournalError::Case::unsafePath);
    held.root = std::move(*root);
    checkOwnerDirectories(held.root.get());
    held.rootLock = journalfiles::openLockFile(
        held.root.get(), std::string(ordinaryRootLockName), "open journal root lock");
    journalfiles::lockExclusively(held.rootLock.get(), "lock journal root");
    journalfiles::syncDirectory(held.root.get());
    // Checked again because another process may have changed the root while this one waited for
    // the lock.
    checkOwnerDirectories(held.root.get());
    held.ownerFolder = journalfiles::childDirectory(owner.directoryName(), held.root.get());
    held.ownerLock = journalfiles::openLockFile(
        held.ownerFolder.get(), std::string(ordinaryLockName), "open journal lock");
    journalfiles::lockExclusively(held.ownerLock.get(), "lock journal");
    journalfiles::syncDirectory(held.ownerFolder.get());
    return held;
}

void OrdinarySaveDisk::moveOwnerFolder(
    const HeldOwner& held, const OrdinarySaveOwner& owner, const std::string& aside, const std::string& name)
{
    const int opened = ::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0)
        journalfiles::failIO("open ordinary-save aside folder", errno);
    const Descriptor target(opened);
    // `RENAME_NOREPLACE` makes the call fail if `name` is taken, and a rename cannot cross file
    // systems. The locks stay on the moved folder's files, since open descriptors follow them.
    // Both parents are then synced, because the rename changes an entry in each.
    if (::renameat2(
            held.root.get(), owner.directoryName().c_str(), target.get(), name.c_str(), RENAME_NOREPLACE)
        != 0)
        journalfiles::failIO("move ordinary-save owner aside", errno);
    journalfiles::syncDirectory(target.get());
    journalfiles::syncDirectory(held.root.get());
}

OrdinarySaveDisk::OwnerNames OrdinarySaveDisk::listOwner(int folder)
{
    OwnerNames sorted;
    for (const std::string& name : journalfiles::names(folder, ordinaryFolderNameLimit)) {
        if (name == "." || name == ".." || name == ordinaryLockName)
            continue;
        if (name == ordinaryHeadName)
            sorted.hasHead = true;
        else if (name == ordinaryHeadPendingName)
            sorted.hasHeadPending = true;
        else if (name == ordinaryCheckpointName)
            sorted.hasCheckpoint = true;
        else if (name == ordinaryCheckpointPendingName)
            sorted.hasCheckpointPending = true;
        else if (const std::optional<std::uint64_t> revision = ordinaryRevisionNumber(name))
            sorted.revisions.emplace_back(*revision, name);
        else if (isPendingRecordName(name))
            sorted.pendingRecords.push_back(name);
        else
            refuseOrdinary(TradeJournalError::Case::corruptJournal);
    }
    // Directory order is arbitrary, and `read` needs ascending revisions to see that none is
    // missing after the checkpoint.
    std::ranges::sort(sorted.revisions);
    const bool pendingRecord = !sorted.pendingRecords.empty();
    // At most one pending file is accepted over all three kinds, since the writes run one after
    // another and an interruption can catch only one of them.
    if (sorted.pendingRecords.size() > 1 || (pendingRecord && sorted.hasHeadPending)
        || (sorted.hasCheckpointPending && (pendingRecord || sorted.hasHeadPending)))
        refuseOrdinary(TradeJournalError::Case::recoveryRequired);
    return sorted;
}

JournalHead OrdinarySaveDisk::storedHead(
    const OwnerNames& names, const OrdinarySaveOwner& owner, int folder) const
{
    if (names.hasHead) {
        JournalHead head
            = decodeOrdinaryHead(readFile(std::string(ordinaryHeadName), folder, maximumRecordBytes));
        if (head.scopeKey != owner.storageKey())
            refuseOrdinary(TradeJournalError::Case::wrongScope);
        return head;
    }
    // A missing head is accepted only in a folder without records or checkpoint, as on first use
    // or when writing the first head was interrupted. Otherwise the newest revision could not be
    // confirmed.
    requireJournal(names.revisions.empty() && names.pendingRecords.empty() && !names.hasCheckpoint
        && !names.hasCheckpointPending);
    const JournalHead empty { owner.storageKey(), 0, std::nullopt };
    if (names.hasHeadPending)
        recoverHead(empty, folder);
    else
        publishHead(empty, folder, false);
    return empty;
}

std::vector<std::uint8_t> OrdinarySaveDisk::readFile(
    const std::string& name, int folder, std::uint64_t maximum)
{
    return journalfiles::readJournalFile(name, folder, maximum);
}

void OrdinarySaveDisk::installPendingRecord(const std::string& name, std::uint64_t revision, int folder)
{
    // The leftover may not have been synced, so it is flushed before it gets its final name. The
    // rename refuses to replace an existing revision.
    journalfiles::flushLeftover(folder, name, "recover ordinary intent", "sync recovered intent");
    const std::string revisionFile = revisionName(revision);
    if (platform::renameWithoutReplacing(folder, name.c_str(), revisionFile.c_str()) != 0)
        journalfiles::failIO("publish journal revision", errno);
    journalfiles::syncDirectory(folder);
}

void OrdinarySaveDisk::rollHeadForward(
    const JournalHead& replayed, const JournalHead& stored, const OwnerNames& names, int folder) const
{
    // An earlier append may have stopped after renaming its record but before syncing the folder;
    // this makes the name durable before a head points to it. With a stored head at 4 and record 5
    // replayed, a head for 5 is published.
    journalfiles::syncDirectory(folder);
    if (names.hasHead && names.hasHeadPending)
        recoverHead(replayed, folder);
    else if (replayed != stored)
        publishHead(replayed, folder, false);
}

std::vector<std::uint8_t> OrdinarySaveDisk::readPendingCheckpoint(int folder)
{
    return journalfiles::readForRecovery([&] {
        const std::string name(ordinaryCheckpointPendingName);
        // Decoding checks the frame and canonical form; whether the content fits is decided by
        // `read`, which compares these bytes with the checkpoint of its replayed ledger.
        return OrdinarySaveCheckpoint::decodeFile(readFile(name, folder, maximumCheckpointBytes)).encoded();
    });
}

void OrdinarySaveDisk::installPendingCheckpoint(int folder)
{
    const std::string pending(ordinaryCheckpointPendingName);
    journalfiles::flushLeftover(folder, pending, "open checkpoint recovery", "sync recovered checkpoint");
    journalfiles::renameReplacing(folder, pending, std::string(ordinaryCheckpointName), "recover checkpoint");
    journalfiles::syncDirectory(folder);
}

void OrdinarySaveDisk::append(std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder) const
{
    // A stop between the two publications leaves a record newer than the head, which `read`
    // includes before it moves the head forward.
    journalfiles::writeRevision(bytes, revision, folder, sharedStages());
    const OrdinarySaveRecord::Decoded record = OrdinarySaveRecord::decode(bytes);
    publishHead({ record.record.scope.storageKey(), revision, record.digest }, folder, true);
}

void OrdinarySaveDisk::publishHead(const JournalHead& head, int folder, bool injectFaults) const
{
    journalfiles::publishHeadFile(
        head.encoded(headMagic), folder, injectFaults ? sharedStages() : JournalFault());
}

void OrdinarySaveDisk::recoverHead(const JournalHead& expected, int folder)
{
    journalfiles::recoverHeadFile(expected, folder, maximumRecordBytes, decodeOrdinaryHead);
}

void OrdinarySaveDisk::writeCheckpoint(
    std::span<const std::uint8_t> bytes, std::uint64_t count, int folder) const
{
    if (bytes.size() > maximumCheckpointBytes)
        refuseOrdinary(TradeJournalError::Case::capacityExceeded);
    const std::string pending(ordinaryCheckpointPendingName);
    const Descriptor file = journalfiles::createPending(folder, pending, "create compacted checkpoint");
    // Two writes give the fault callback a point with half the file present: 101 bytes split into
    // 50 and 51.
    const std::size_t half = bytes.size() / 2;
    journalfiles::writeAll(bytes.first(half), file.get());
    reach(OrdinarySaveWriteStage::checkpointPartialWrite);
    journalfiles::writeAll(bytes.subspan(half), file.get());
    // Synced before the rename, so that the final name cannot point to content that a crash would
    // lose.
    journalfiles::syncFile(file.get(), "sync compacted checkpoint");
    reach(OrdinarySaveWriteStage::checkpointFileSynced);
    journalfiles::renameReplacing(
        folder, pending, std::string(ordinaryCheckpointName), "publish compacted checkpoint");
    reach(OrdinarySaveWriteStage::checkpointRenamed);
    // The new name must be durable before the records it replaces are deleted; otherwise a crash
    // could leave neither.
    journalfiles::syncDirectory(folder);
    reach(OrdinarySaveWriteStage::checkpointDirectorySynced);
    prune(count, folder, true);
}

void OrdinarySaveDisk::prune(std::uint64_t lastCovered, int folder, bool injectFaults) const
{
    // With `lastCovered` 5, files 1 to 5 go and 6 stays. They go in directory order, so a stop may
    // leave any subset; `read` checks each leftover against its digest and prunes again.
    for (const std::string& name : journalfiles::names(folder, ordinaryFolderNameLimit)) {
        const std::optional<std::uint64_t> revision = ordinaryRevisionNumber(name);
        if (!revision || *revision > lastCovered)
            continue;
        // Read only for its checks: a file that `readFile` refuses throws here and stays.
        readFile(name, folder, maximumRecordBytes);
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                refuseOrdinary(TradeJournalError::Case::unsafePath);
            journalfiles::failIO("prune covered revision", errno);
        }
        if (injectFaults)
            reach(OrdinarySaveWriteStage::checkpointPruned);
    }
    journalfiles::syncDirectory(folder);
}

} // namespace pryltradestorage
