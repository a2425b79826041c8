/*
 * Carries out the locking, checking, publishing and recovery steps that the header's templates
 * string together. Work on a scope takes the root lock, then the scope's lock, and a root holding
 * legacy folders is refused before and after the first of these. Writing publishes a revision and
 * then the head naming it, so an interruption can leave the head behind the files but not ahead of
 * them. Reading relies on that order: it lists the folder, loads the head, replays the revisions,
 * installs a provable leftover and finally rolls the head forward.
 */
#include "PrylTradeStorage/disk/JournalDisk.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalFileSteps.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace pryltradestorage {
namespace {

using journalfiles::Descriptor;

constexpr std::string_view rootLockName = ".v3-root.lock";
constexpr std::string_view legacyRootLockName = ".v2-root.lock";
constexpr std::string_view scopeLockName = ".lock";
constexpr std::string_view headName = "HEAD";
constexpr std::string_view headPendingName = ".head-pending";
constexpr std::size_t storageKeyLength = 64;

[[noreturn]] void refuseUnsafeJournalPath()
{
    throw TradeJournalError(TradeJournalError::Case::unsafePath);
}

enum class RootEntry { rootLock, currentScope, legacyScope };

std::optional<RootEntry> classifyRootEntry(std::string_view name)
{
    if (name == rootLockName || name == legacyRootLockName)
        return RootEntry::rootLock;
    if (JournalCodec::hex(name, storageKeyLength))
        return RootEntry::legacyScope;
    // A prefixed name has 67 characters: 3 for "v2-" or "v3-" and 64 hex digits. The bare 64
    // digits, accepted above, are a legacy scope as well.
    if (name.size() == storageKeyLength + 3 && JournalCodec::hex(name.substr(3), storageKeyLength)) {
        if (name.starts_with("v2-"))
            return RootEntry::legacyScope;
        if (name.starts_with("v3-"))
            return RootEntry::currentScope;
    }
    return std::nullopt;
}

// The legacy scope folders of the root, sorted; every entry the layout does not allow is unsafePath.
std::vector<std::string> legacyKeys(int root)
{
    std::vector<std::string> legacy;
    for (const std::string& name : journalfiles::names(root)) {
        if (name == "." || name == "..")
            continue;
        const std::optional<RootEntry> entry = classifyRootEntry(name);
        if (!entry)
            refuseUnsafeJournalPath();
        if (*entry == RootEntry::rootLock) {
            // O_NONBLOCK keeps the open from hanging when a FIFO stands under the lock's name;
            // checkRegular then inspects what was opened.
            const Descriptor lock = std::move(
                *journalfiles::openAt(root, name, O_RDONLY | O_NONBLOCK, "inspect journal root lock"));
            journalfiles::checkRegular(lock.get());
            continue;
        }
        // Opened only as a check, for current and legacy scopes alike; the descriptor is dropped
        // at once.
        journalfiles::openFolderAt(root, name, "inspect legacy journal boundary");
        if (*entry == RootEntry::legacyScope)
            legacy.push_back(name);
    }
    std::ranges::sort(legacy);
    return legacy;
}

void requireNoLegacy(int root)
{
    if (!legacyKeys(root).empty())
        throw TradeJournalError(TradeJournalError::Case::legacyRecoveryRequired);
}

// LOCK_UN frees the lock even if a duplicate of the descriptor, such as one inherited by a child
// process, is still open; closing alone would not. Descriptors below zero are skipped, so a holder
// that was only partly filled can be destroyed.
void unlock(const Descriptor& lock)
{
    if (lock.get() >= 0)
        ::flock(lock.get(), LOCK_UN);
}

} // namespace

JournalDisk::JournalDisk(std::string root, JournalFault fault)
    : m_root(std::move(root))
    , m_fault(std::move(fault))
{
}

// Gives up the scope before the root, the reverse of lockScope. It also runs when lockScope throws
// halfway, and then releases whatever had been taken by that point.
JournalDisk::HeldScope::~HeldScope()
{
    unlock(scopeLock);
    scopeLock = Descriptor();
    scopeFolder = Descriptor();
    unlock(rootLock);
    rootLock = Descriptor();
    root = Descriptor();
}

std::string JournalDisk::revisionName(std::uint64_t revision)
{
    return journalfiles::revisionFileName(revision);
}

std::optional<Descriptor> JournalDisk::openRoot(bool create) const
{
    return journalfiles::openJournalRoot(m_root, create);
}

JournalDisk::HeldScope JournalDisk::lockScope(const TradeJournalScope& scope) const
{
    scope.validate();
    HeldScope held;
    std::optional<Descriptor> root = openRoot(true);
    if (!root)
        refuseUnsafeJournalPath();
    held.root = std::move(*root);
    // Checked before the lock file is opened, so a root that needs legacy recovery is refused
    // without going further. The check after locking repeats it because another process may have
    // added a folder while this one waited.
    requireNoLegacy(held.root.get());
    held.rootLock
        = journalfiles::openLockFile(held.root.get(), std::string(rootLockName), "open journal root lock");
    journalfiles::lockExclusively(held.rootLock.get(), "lock journal root");
    journalfiles::syncDirectory(held.root.get());
    requireNoLegacy(held.root.get());
    // The scope folder is reached only with the root lock held. Keep this order: code taking the
    // two locks the other way round could deadlock with it.
    held.scopeFolder = journalfiles::childDirectory(scope.directoryName(), held.root.get());
    held.scopeLock
        = journalfiles::openLockFile(held.scopeFolder.get(), std::string(scopeLockName), "open journal lock");
    journalfiles::lockExclusively(held.scopeLock.get(), "lock journal");
    journalfiles::syncDirectory(held.scopeFolder.get());
    return held;
}

void JournalDisk::append(std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder) const
{
    // The revision must be published before the head. If work stops in between, a later read finds
    // one file more than the head names and rolls the head forward; a head published first would
    // name a missing file, which requireHeadReached refuses as corrupt.
    journalfiles::writeRevision(bytes, revision, folder, m_fault);
    const JournalRecord::Decoded record = JournalRecord::decode(bytes);
    publishHead({ record.record.scope.storageKey(), revision, record.digest }, folder, true);
}

void JournalDisk::append(std::span<const std::uint8_t> bytes, const JournalHead& head, int folder) const
{
    journalfiles::writeRevision(bytes, head.revision, folder, m_fault);
    publishHead(head, folder, true);
}

void JournalDisk::publishHead(const JournalHead& head, int folder, bool injectFaults) const
{
    // Faults are injected only for appends; heads published while reading or recovering get an
    // empty JournalFault.
    journalfiles::publishHeadFile(head.encoded(), folder, injectFaults ? m_fault : JournalFault());
}

TradeJournalLegacyBoundary JournalDisk::legacyBoundary() const
{
    const std::optional<Descriptor> root = openRoot(false);
    if (!root)
        return {};
    return { legacyKeys(root->get()) };
}

} // namespace pryltradestorage

namespace pryltradestorage {
namespace {

[[noreturn]] void refuseJournal(TradeJournalError::Case errorCase)
{
    throw TradeJournalError(errorCase);
}

} // namespace

// A size equal to the budget passes. Callers hand in what remains, so with a limit of 100 bytes
// and 70 already replayed, a file of 30 is accepted and one of 31 refused.
void JournalDisk::requireBudget(std::uint64_t size, std::uint64_t budget)
{
    if (size > budget)
        refuseJournal(TradeJournalError::Case::capacityExceeded);
}

std::vector<std::uint8_t> JournalDisk::readFile(const std::string& name, int folder)
{
    return journalfiles::readJournalFile(name, folder, maximumRecordBytes);
}

JournalFolderNames JournalDisk::listScope(int folder)
{
    JournalFolderNames names = JournalFolderNames::sort(journalfiles::names(folder));
    // An append finishes its record before starting on the head, so one interrupted append cannot
    // leave both a pending record and a pending head. Such a pair, or two pending records, is not
    // guessed at.
    if (names.revisions.size() > maximumRecords || names.pendingRecords.size() > 1
        || (!names.pendingRecords.empty() && names.hasHeadPending))
        refuseJournal(TradeJournalError::Case::recoveryRequired);
    return names;
}

JournalHead JournalDisk::storedHead(
    const JournalFolderNames& names, const TradeJournalScope& scope, int folder) const
{
    if (names.hasHead) {
        JournalHead head = JournalHead::decode(readFile(std::string(headName), folder));
        if (head.scopeKey != scope.storageKey())
            refuseJournal(TradeJournalError::Case::wrongScope);
        return head;
    }
    // A missing head is acceptable only while the folder holds no record, published or pending. It
    // then gets a head at revision 0 without a digest, either by completing the leftover head or
    // by publishing a new one.
    if (!names.revisions.empty() || !names.pendingRecords.empty())
        refuseJournal(TradeJournalError::Case::corruptJournal);
    const JournalHead empty { scope.storageKey(), 0, std::nullopt };
    if (names.hasHeadPending)
        recoverHead(empty, folder);
    else
        publishHead(empty, folder, false);
    return empty;
}

journalfiles::StampedFile JournalDisk::readRevision(const JournalFolderNames& names, std::uint64_t revision,
    int folder, const std::optional<journalfiles::DeviceTick>& folderTick)
{
    // Revisions count from 1 and positions from 0, so `revision` must lie between 1 and the size
    // of the list. The name check finds gaps: if the list holds 1, 2 and 4, asking for revision 3
    // meets the name of 4 and is refused.
    const std::string& name = names.revisions[revision - 1];
    if (name != revisionName(revision))
        refuseJournal(TradeJournalError::Case::corruptJournal);
    return journalfiles::readStampedJournalFile(name, folder, maximumRecordBytes, folderTick);
}

void JournalDisk::requireHeadDigest(const JournalHead& stored, const std::optional<std::string>& replayed)
{
    if (stored.digest != replayed)
        refuseJournal(TradeJournalError::Case::corruptJournal);
}

// Fewer files than the head names means records were lost: head 5 with 4 files is corrupt. Head 4
// with 5 files passes, as an append stopped before its head leaves just that.
void JournalDisk::requireHeadReached(const JournalHead& stored, std::uint64_t revisions)
{
    if (stored.revision > revisions)
        refuseJournal(TradeJournalError::Case::corruptJournal);
}

std::vector<std::uint8_t> JournalDisk::readPendingRecord(
    const std::string& name, int folder, std::uint64_t budget)
{
    std::vector<std::uint8_t> bytes = journalfiles::readForRecovery([&] { return readFile(name, folder); });
    // Outside the readForRecovery call, so capacityExceeded reaches the caller unchanged.
    requireBudget(bytes.size(), budget);
    return bytes;
}

// A leftover that the ledger refuses for whatever journal reason is reported as recoveryRequired,
// since it was never published and so does not make the journal corrupt. Exceptions of other types
// pass through.
void JournalDisk::includeOrRequireRecovery(const std::function<void()>& include)
{
    try {
        include();
    } catch (const TradeJournalError&) {
        refuseJournal(TradeJournalError::Case::recoveryRequired);
    }
}

void JournalDisk::installPendingRecord(const std::string& name, std::uint64_t revision, int folder)
{
    // The contents are flushed before the rename, so the revision name does not appear on disk
    // ahead of its bytes. The rename refuses to replace an existing revision, and the folder sync
    // afterwards makes the new name durable.
    journalfiles::flushLeftover(folder, name, "open pending intent", "sync recovered intent");
    const std::string revisionFile = revisionName(revision);
    if (platform::renameWithoutReplacing(folder, name.c_str(), revisionFile.c_str()) != 0)
        journalfiles::failIO("publish journal revision", errno);
    journalfiles::syncDirectory(folder);
}

std::optional<std::vector<journalfiles::KeptFile>> JournalDisk::keptSince(const JournalHead& seen,
    const std::vector<journalfiles::KeptFile>& revisions, const JournalFolderNames& names,
    const JournalHead& stored, int folder)
{
    // Growth is allowed, change is not. After a replay that ended at revision 5, a folder with 7
    // files and head 7 keeps the first 5 and leaves 6 and 7 to be replayed; a head still at 5 but
    // with another digest forces a full read.
    if (!names.pendingRecords.empty() || names.hasHeadPending || revisions.size() != seen.revision
        || names.revisions.size() < seen.revision || stored.revision < seen.revision
        || (stored.revision == seen.revision && stored != seen))
        return std::nullopt;
    std::vector<journalfiles::KeptFile> kept;
    kept.reserve(revisions.size());
    for (std::size_t index = 0; index < revisions.size(); ++index) {
        const std::string& name = names.revisions[index];
        if (revisionNumber(name) != index + 1)
            return std::nullopt;
        std::optional<journalfiles::KeptFile> same
            = revisions[index].recognised(folder, name, maximumRecordBytes);
        if (!same)
            return std::nullopt;
        kept.push_back(std::move(*same));
    }
    // All or nothing: one file not recognised discards the whole list, because the kept ledger
    // cannot be wound back to an earlier revision.
    return kept;
}

bool JournalDisk::settleKept(std::vector<journalfiles::KeptFile>& revisions, std::size_t& settled, int folder)
{
    for (std::size_t index = settled; index < revisions.size(); ++index) {
        if (!revisions[index].settled()) {
            std::optional<journalfiles::KeptFile> same
                = revisions[index].recognised(folder, revisionName(index + 1), maximumRecordBytes);
            if (!same)
                return false;
            revisions[index] = std::move(*same);
        }
        // `settled` counts an unbroken run from the first file. Starting at 3, if positions 3 and
        // 5 are settled and 4 is not, it stops at 4, so later calls look at position 4 again.
        if (index == settled && revisions[index].settled())
            ++settled;
    }
    return true;
}

bool JournalDisk::headStill(const JournalHead& seen, int folder)
{
    // Any refusal is left to the full read, which makes it as a fresh read does.
    try {
        return JournalHead::decode(readFile(std::string(headName), folder)) == seen;
    } catch (const TradeJournalError&) {
        return false;
    }
}

void JournalDisk::rollHeadForward(
    const JournalHead& replayed, const JournalHead& stored, const JournalFolderNames& names, int folder) const
{
    // Makes the revision names durable before a head that refers to them is written.
    journalfiles::syncDirectory(folder);
    // A pending head without a "HEAD" was already dealt with in storedHead, so only the case with
    // both is left. When neither branch applies, the head on disk is already right and is not
    // rewritten.
    if (names.hasHead && names.hasHeadPending)
        recoverHead(replayed, folder);
    else if (replayed != stored)
        publishHead(replayed, folder, false);
}

void JournalDisk::recoverHead(const JournalHead& expected, int folder)
{
    journalfiles::recoverHeadFile(expected, folder, maximumRecordBytes,
        [](std::span<const std::uint8_t> bytes) { return JournalHead::decode(bytes); });
}

} // namespace pryltradestorage

namespace pryltradestorage {
namespace {

constexpr std::string_view discoveryRevisionOne = "revision-00000000000000000001.journal";

bool isFixedScopeName(std::string_view name)
{
    return name == "." || name == ".." || name == ".lock" || name == "HEAD" || name == ".head-pending";
}

// The scope of a folder's first record; unsafePath and, for a published revision, io pass through, every
// other failure becomes `otherwise`.
TradeJournalScope candidateScope(const std::function<TradeJournalScope()>& decode, bool published)
{
    try {
        return decode();
    } catch (const TradeJournalError& error) {
        if (error.errorCase() == TradeJournalError::Case::unsafePath
            || (published && error.errorCase() == TradeJournalError::Case::io))
            throw;
    } catch (const std::exception&) {
    }
    throw TradeJournalError(
        published ? TradeJournalError::Case::corruptJournal : TradeJournalError::Case::recoveryRequired);
}

} // namespace

JournalDisk::HeldFolder::~HeldFolder()
{
    unlock(lock);
}

std::optional<JournalDisk::RecoveryPass> JournalDisk::beginRecovery(
    std::int64_t maximumScopes, std::int64_t maximumBytes) const
{
    // Zero is valid for both limits: withEachScope passes 0 bytes because it spends no budget
    // here, and 0 scopes admits only a root without scope folders. Refusing negatives first also
    // keeps the later casts to unsigned from turning them into huge limits.
    if (maximumScopes < 0 || maximumBytes < 0)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
    std::optional<Descriptor> root = openRoot(false);
    if (!root)
        return std::nullopt;
    RecoveryPass pass;
    pass.held.root = std::move(*root);
    const int rootFolder = pass.held.root.get();
    requireNoLegacy(rootFolder);
    pass.held.rootLock
        = journalfiles::openLockFile(rootFolder, std::string(rootLockName), "open journal discovery lock");
    journalfiles::lockExclusively(pass.held.rootLock.get(), "lock journal discovery");
    journalfiles::syncDirectory(rootFolder);
    requireNoLegacy(rootFolder);
    for (const std::string& name : journalfiles::names(rootFolder)) {
        // The prefix is enough here, as requireNoLegacy has just refused every entry that does not
        // fit the layout.
        if (name.starts_with("v3-"))
            pass.scopeFolders.push_back(name);
    }
    std::ranges::sort(pass.scopeFolders);
    if (pass.scopeFolders.size() > static_cast<std::uint64_t>(maximumScopes))
        throw TradeJournalError(TradeJournalError::Case::capacityExceeded);
    return pass;
}

// The caller must already hold the root lock, which keeps the order root first, scope second, as
// in lockScope.
JournalDisk::HeldFolder JournalDisk::lockDiscovered(int root, const std::string& name)
{
    HeldFolder held;
    held.folder = journalfiles::openFolderAt(root, name, "open discovered journal");
    held.lock = journalfiles::openLockFile(
        held.folder.get(), std::string(scopeLockName), "open discovered journal lock");
    journalfiles::lockExclusively(held.lock.get(), "lock discovered journal");
    journalfiles::syncDirectory(held.folder.get());
    return held;
}

std::optional<TradeJournalScope> JournalDisk::discoverScope(
    int folder, const std::string& name, const FirstRecordScope& firstRecordScope)
{
    const std::vector<std::string> all = journalfiles::names(folder);
    std::vector<std::string> others;
    std::ranges::copy_if(
        all, std::back_inserter(others), [](const std::string& entry) { return !isFixedScopeName(entry); });
    std::optional<std::string> candidate;
    bool published = false;
    // The first revision decides the scope whenever it exists, and any further files are left for
    // the replay to judge. Without it, only a lone pending record is acceptable; a folder holding
    // just revision 2, for example, is corrupt.
    if (std::ranges::find(others, discoveryRevisionOne) != others.end()) {
        candidate = std::string(discoveryRevisionOne);
        published = true;
    } else if (others.size() == 1 && isPendingRecordName(others.front())) {
        candidate = others.front();
    } else if (!others.empty()) {
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
    }

    if (!candidate) {
        // Cutting "v3-" from the folder name leaves the 64-digit storage key. With no record
        // present, an existing head must be the empty one for that key: a head at revision 1 here
        // would name a record that is gone.
        const JournalHead empty { name.substr(3), 0, std::nullopt };
        if (std::ranges::find(all, headName) != all.end()
            && JournalHead::decode(readFile(std::string(headName), folder)) != empty)
            throw TradeJournalError(TradeJournalError::Case::corruptJournal);
        if (std::ranges::find(all, headPendingName) != all.end())
            recoverHead(empty, folder);
        return std::nullopt;
    }
    const TradeJournalScope scope
        = candidateScope([&] { return firstRecordScope(readFile(*candidate, folder)); }, published);
    // The scope stated inside the record must lead back to this folder, so a scope folder copied
    // or renamed to another key is refused.
    if (scope.directoryName() != name)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
    return scope;
}

} // namespace pryltradestorage
