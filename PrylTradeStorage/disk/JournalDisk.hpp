#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/disk/JournalFolderWatch.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/disk/JournalKeptFile.hpp"
#include "PrylTradeStorage/disk/JournalReadAhead.hpp"
#include "PrylTradeStorage/disk/JournalWriteStage.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"
#include "PrylTradeStorage/values/TradeJournalLegacyBoundary.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pryltradestorage {

// What a replay builds: the trade journal's replay ledger. `include` decodes one revision file, checks it
// against the state so far (scope, number, previous digest, transition) and applies it; `lastDigest` is
// the digest of the last record included, none before the first.
template <typename Ledger>
concept ReplayLedger = std::copyable<Ledger> && requires(Ledger ledger, const Ledger& constLedger,
    std::span<const std::uint8_t> bytes, const TradeJournalScope& scope,
    const std::optional<std::string>& reservationID)
{
    ledger.include(bytes, scope, reservationID);
    {
        constLedger.count
        } -> std::convertible_to<std::uint64_t>;
    {
        constLedger.byteCount
        } -> std::convertible_to<std::uint64_t>;
    {
        constLedger.lastDigest()
        } -> std::convertible_to<std::optional<std::string>>;
};

// A replay ledger whose `include` is `decode`, a function of the file's bytes alone that a replay runs on
// other threads ahead of the ledger, and then the rest, given the file's size.
template <typename Ledger>
concept DecodingLedger = ReplayLedger<Ledger> && requires(Ledger ledger, std::span<const std::uint8_t> bytes,
    typename Ledger::Decoded decoded, const TradeJournalScope& scope,
    const std::optional<std::string>& reservationID)
{
    {
        Ledger::decode(bytes)
        } -> std::same_as<typename Ledger::Decoded>;
    ledger.include(std::move(decoded), bytes.size(), scope, reservationID);
};

// A replay ledger that also tells, for the scan after a restart, which scope a folder's first record
// belongs to (it must be a valid first record) and the open trade it ends with, if any.
template <typename Ledger>
concept RecoveryLedger
    = ReplayLedger<Ledger> && requires(const Ledger& ledger, std::span<const std::uint8_t> firstRecord)
{
    typename Ledger::Snapshot;
    {
        Ledger::firstRecordScope(firstRecord)
        } -> std::same_as<TradeJournalScope>;
    {
        ledger.openTrade()
        } -> std::same_as<std::optional<typename Ledger::Snapshot>>;
};

// A revision file read ahead of the ledger's turn.
template <ReplayLedger Ledger> struct RevisionReadAhead {
    journalfiles::StampedFile file;

    static RevisionReadAhead of(journalfiles::StampedFile file) { return { std::move(file) }; }

    void includeInto(
        Ledger& ledger, const TradeJournalScope& scope, const std::optional<std::string>& reservationID)
    {
        ledger.include(file.bytes, scope, reservationID);
    }
};

// One decoded ahead too, a refusal of the decode kept for the ledger's turn.
template <DecodingLedger Ledger> struct RevisionReadAhead<Ledger> {
    journalfiles::StampedFile file;
    std::optional<typename Ledger::Decoded> decoded;
    std::exception_ptr refusal;

    static RevisionReadAhead of(journalfiles::StampedFile file)
    {
        RevisionReadAhead next { std::move(file), std::nullopt, nullptr };
        try {
            next.decoded.emplace(Ledger::decode(next.file.bytes));
        } catch (...) {
            next.refusal = std::current_exception();
        }
        return next;
    }

    void includeInto(
        Ledger& ledger, const TradeJournalScope& scope, const std::optional<std::string>& reservationID)
    {
        if (refusal)
            std::rethrow_exception(refusal);
        ledger.include(std::move(*decoded), file.bytes.size(), scope, reservationID);
    }
};

// A replay kept between calls on one scope: its ledger, the head it left and each revision file it
// includes, in order, as it is known again.
template <ReplayLedger Ledger> struct JournalReplay {
    Ledger ledger;
    JournalHead head;
    std::vector<journalfiles::KeptFile> revisions;
    // How many of `revisions`, from the first, are known by their settled stamps, so that a call on a long
    // scope looks only at those after them.
    std::size_t settled = 0;
};

// The crash-safe file layer under the trade journal: one root folder, one folder per scope holding
// numbered revision files that never change once published, a "HEAD" naming the latest revision and its
// digest, and a lock file. Every call blocks on the file system; it keeps no state of its own, so one
// value may be shared between threads, and the two file locks serialise work across processes.
class JournalDisk {
public:
    static constexpr std::uint64_t maximumRecordBytes = 327680;
    static constexpr std::uint64_t maximumLedgerBytes = 67108864;
    static constexpr std::uint64_t maximumRecords = 10000;

    // `root` is a file URL ("file:///…" or "file://localhost/…"). Touches no file.
    explicit JournalDisk(std::string root, JournalFault fault = {});

    // Takes the root lock and then the scope's lock, runs `body` with the scope folder's descriptor,
    // and releases both in reverse order, also when anything throws.
    template <typename Body> decltype(auto) withLock(const TradeJournalScope& scope, Body&& body) const
    {
        const HeldScope held = lockScope(scope);
        return std::forward<Body>(body)(held.scopeFolder.get());
    }

    // Publishes `bytes` (one complete revision file) as `revision` in the scope folder `folder`, then the
    // head naming it. Call inside `withLock`.
    void append(std::span<const std::uint8_t> bytes, std::uint64_t revision, int folder) const;
    // The same for a record whose head, `head`, the caller knows.
    void append(std::span<const std::uint8_t> bytes, const JournalHead& head, int folder) const;

    // Replays the scope folder `folder` into a fresh ledger, checking it against "HEAD", and finishes an
    // interrupted write when it can prove the leftover to be the journal's next step; otherwise
    // recoveryRequired, and nothing is changed. Call inside `withLock`.
    template <ReplayLedger Ledger = JournalLedger>
    Ledger read(int folder, const TradeJournalScope& scope, const std::optional<std::string>& reservationID,
        std::uint64_t maximumBytes = maximumLedgerBytes) const
    {
        const JournalFolderNames names = listScope(folder);
        const JournalHead stored = storedHead(names, scope, folder);
        JournalReplay<Ledger> replay;
        replayOnto(replay, names, stored, folder, scope, reservationID, maximumBytes);
        return std::move(replay.ledger);
    }

    // `read` that goes on from `last`, a replay of the same scope by an earlier call, while the folder
    // holds exactly the head and revision files it saw and no leftover of a write: then only the revisions
    // after it are read, with every check of a fresh read. Anything else is read afresh. The result and
    // every refusal are a fresh read's. With a `watch` that saw nothing happen in the folder since the
    // call that left `last`, only the head is read, and the revision files not yet known by their stamps;
    // the call ends settled in `watch`. Call inside `withLock`.
    template <ReplayLedger Ledger>
    JournalReplay<Ledger> reread(int folder, const TradeJournalScope& scope,
        std::optional<JournalReplay<Ledger>> last, std::uint64_t maximumBytes = maximumLedgerBytes,
        JournalFolderWatch* watch = nullptr) const
    {
        const bool quiet = watch && watch->begin(folder);
        if (last && quiet && headStill(last->head, folder)
            && settleKept(last->revisions, last->settled, folder)) {
            // The lock has just flushed the folder, so there is nothing for a roll forward to do.
            requireBudget(static_cast<std::uint64_t>(last->ledger.byteCount), maximumBytes);
            const auto revisions = static_cast<std::uint64_t>(last->ledger.count);
            watch->settle(folder, revisions, revisions);
            return std::move(*last);
        }
        const JournalFolderNames names = listScope(folder);
        const JournalHead stored = storedHead(names, scope, folder);
        JournalReplay<Ledger> replay;
        if (last) {
            if (auto kept = keptSince(last->head, last->revisions, names, stored, folder)) {
                replay = std::move(*last);
                replay.revisions = std::move(*kept);
                replay.settled = 0;
            }
        }
        // Unchanged files over the budget are refused as a fresh read refuses them.
        requireBudget(static_cast<std::uint64_t>(replay.ledger.byteCount), maximumBytes);
        replayOnto(replay, names, stored, folder, scope, std::nullopt, maximumBytes);
        if (watch)
            watch->settle(folder, names.revisions.size(), static_cast<std::uint64_t>(replay.ledger.count));
        return replay;
    }

    // The open trades of every scope under the root, in folder-name order, each scope read under its lock
    // while the root lock is held for the whole pass. No root: nothing.
    template <RecoveryLedger Ledger = JournalLedger>
    std::vector<typename Ledger::Snapshot> activeRecovery(
        std::int64_t maximumScopes = 256, std::int64_t maximumBytes = 268435456) const
    {
        std::map<std::string, JournalReplay<Ledger>> none;
        return activeRecovery(none, maximumScopes, maximumBytes);
    }

    // `activeRecovery` that reads each scope as `reread` does, going on from its replay in `kept` (by scope
    // storage key), where it leaves the scope's new replay, with `watch` if any. The result and every
    // refusal are a fresh pass's.
    template <RecoveryLedger Ledger>
    std::vector<typename Ledger::Snapshot> activeRecovery(std::map<std::string, JournalReplay<Ledger>>& kept,
        std::int64_t maximumScopes, std::int64_t maximumBytes, JournalFolderWatch* watch = nullptr) const
    {
        std::vector<typename Ledger::Snapshot> open;
        std::optional<RecoveryPass> pass = beginRecovery(maximumScopes, maximumBytes);
        if (!pass)
            return open;
        std::uint64_t remaining = static_cast<std::uint64_t>(maximumBytes);
        for (const std::string& name : pass->scopeFolders) {
            const HeldFolder held = lockDiscovered(pass->held.root.get(), name);
            const std::optional<TradeJournalScope> scope = discoverScope(held.folder.get(), name,
                [](std::span<const std::uint8_t> bytes) { return Ledger::firstRecordScope(bytes); });
            if (!scope)
                continue;
            std::string key = scope->storageKey();
            std::optional<JournalReplay<Ledger>> last;
            if (auto found = kept.extract(key))
                last = std::move(found.mapped());
            JournalReplay<Ledger> replay = reread(
                held.folder.get(), *scope, std::move(last), std::min(remaining, maximumLedgerBytes), watch);
            remaining -= replay.ledger.byteCount;
            if (auto snapshot = replay.ledger.openTrade())
                open.push_back(std::move(*snapshot));
            kept.insert_or_assign(std::move(key), std::move(replay));
        }
        return open;
    }

    // Runs `body(folder, name)` with the descriptor and name of every scope folder under the root, in
    // folder-name order, each under its lock while the root lock is held for the whole pass, as
    // `activeRecovery` visits them: for a caller that deals with the scopes one at a time. No root: nothing.
    template <typename Body> void withEachScope(Body&& body, std::int64_t maximumScopes = 256) const
    {
        const std::optional<RecoveryPass> pass = beginRecovery(maximumScopes, 0);
        if (!pass)
            return;
        for (const std::string& name : pass->scopeFolders) {
            const HeldFolder held = lockDiscovered(pass->held.root.get(), name);
            body(held.folder.get(), name);
        }
    }

    // Reads the scope folder `folder`, named `name`, as `activeRecovery` reads it, finishing an interrupted
    // write it can prove and refusing as it refuses. Call inside `withEachScope`.
    template <RecoveryLedger Ledger = JournalLedger>
    void readDiscovered(int folder, const std::string& name) const
    {
        const std::optional<TradeJournalScope> scope = discoverScope(folder, name,
            [](std::span<const std::uint8_t> bytes) { return Ledger::firstRecordScope(bytes); });
        if (scope)
            read<Ledger>(folder, *scope, std::nullopt);
    }

    // The scope folders of older layouts in the root; takes no lock and creates nothing.
    TradeJournalLegacyBoundary legacyBoundary() const;

    // The name of revision file `revision`: "revision-" + 20 digits + ".journal".
    static std::string revisionName(std::uint64_t revision);

private:
    // Released in reverse order of acquisition by the members' destruction order.
    struct HeldScope {
        journalfiles::Descriptor root;
        journalfiles::Descriptor rootLock;
        journalfiles::Descriptor scopeFolder;
        journalfiles::Descriptor scopeLock;
        HeldScope() = default;
        HeldScope(HeldScope&&) = default;
        ~HeldScope();
    };

    HeldScope lockScope(const TradeJournalScope& scope) const;

    // The root, its lock held, and its current scope folders sorted.
    struct RecoveryPass {
        HeldScope held;
        std::vector<std::string> scopeFolders;
    };
    // A scope folder found by the scan, its lock held.
    struct HeldFolder {
        journalfiles::Descriptor folder;
        journalfiles::Descriptor lock;
        HeldFolder() = default;
        HeldFolder(HeldFolder&&) = default;
        ~HeldFolder();
    };
    std::optional<RecoveryPass> beginRecovery(std::int64_t maximumScopes, std::int64_t maximumBytes) const;
    static HeldFolder lockDiscovered(int root, const std::string& name);
    using FirstRecordScope = std::function<TradeJournalScope(std::span<const std::uint8_t>)>;
    static std::optional<TradeJournalScope> discoverScope(
        int folder, const std::string& name, const FirstRecordScope& firstRecordScope);
    std::optional<journalfiles::Descriptor> openRoot(bool create) const;
    void publishHead(const JournalHead& head, int folder, bool injectFaults) const;

    // Replays of fewer files than this read them on the caller's thread alone.
    static constexpr std::size_t readAheadFrom = 4;
    static constexpr std::size_t readAheadWindow = 64;

    // Includes the revisions after those `replay` holds, checking them against "HEAD", and finishes an
    // interrupted write when it can prove the leftover to be the journal's next step; otherwise
    // recoveryRequired, and nothing is changed.
    template <ReplayLedger Ledger>
    void replayOnto(JournalReplay<Ledger>& replay, const JournalFolderNames& names, const JournalHead& stored,
        int folder, const TradeJournalScope& scope, const std::optional<std::string>& reservationID,
        std::uint64_t maximumBytes) const
    {
        Ledger& ledger = replay.ledger;
        const auto first = static_cast<std::uint64_t>(ledger.count) + 1;
        const std::size_t count = names.revisions.size() >= first ? names.revisions.size() - first + 1 : 0;
        // Reading and decoding go ahead on other threads; the ledger takes the files one at a time, in
        // order, with each check and refusal where a plain pass makes it. A long replay looks at the file
        // system once for all the files on the folder's device.
        const bool longReplay = count >= readAheadFrom;
        const std::optional<journalfiles::DeviceTick> folderTick
            = longReplay ? journalfiles::deviceTick(folder) : std::nullopt;
        journalfiles::prepareInOrder(
            count, longReplay ? journalfiles::readAheadHelpers() : 0, readAheadWindow,
            [&](std::size_t index) {
                return RevisionReadAhead<Ledger>::of(readRevision(names, first + index, folder, folderTick));
            },
            [&](std::size_t index, RevisionReadAhead<Ledger> next) {
                requireBudget(next.file.bytes.size(), maximumBytes - ledger.byteCount);
                next.includeInto(ledger, scope, reservationID);
                replay.revisions.push_back(journalfiles::KeptFile::of(std::move(next.file)));
                if (first + index == stored.revision)
                    requireHeadDigest(stored, ledger.lastDigest());
            });
        requireHeadReached(stored, names.revisions.size());
        if (!names.pendingRecords.empty()) {
            const std::string& pending = names.pendingRecords.front();
            std::vector<std::uint8_t> bytes
                = readPendingRecord(pending, folder, maximumBytes - ledger.byteCount);
            Ledger next = ledger;
            includeOrRequireRecovery([&] { next.include(bytes, scope, reservationID); });
            installPendingRecord(pending, next.count, folder);
            replay.revisions.push_back(journalfiles::KeptFile::written(std::move(bytes)));
            ledger = std::move(next);
        }
        replay.head = { scope.storageKey(), static_cast<std::uint64_t>(ledger.count), ledger.lastDigest() };
        rollHeadForward(replay.head, stored, names, folder);
    }

    // When the folder holds what a replay that ended on `seen` with the revision files `revisions` saw
    // (those files unchanged, a head that is `seen` or later, and no leftover of an interrupted write), those
    // files kept afresh.
    static std::optional<std::vector<journalfiles::KeptFile>> keptSince(const JournalHead& seen,
        const std::vector<journalfiles::KeptFile>& revisions, const JournalFolderNames& names,
        const JournalHead& stored, int folder);
    // Keeps each of `revisions` from `settled` on not yet known by its stamp afresh, as the file it was (its
    // bytes read again), and moves `settled` past those now known by their stamps: whether every one was.
    static bool settleKept(std::vector<journalfiles::KeptFile>& revisions, std::size_t& settled, int folder);

    // Whether the folder's "HEAD" is `seen`, read with every check a fresh read makes of it.
    static bool headStill(const JournalHead& seen, int folder);

    // The parts of `read` that do not depend on the ledger.
    static std::vector<std::uint8_t> readFile(const std::string& name, int folder);
    static JournalFolderNames listScope(int folder);
    JournalHead storedHead(const JournalFolderNames& names, const TradeJournalScope& scope, int folder) const;
    // The revision file `revision`, its budget not yet checked.
    static journalfiles::StampedFile readRevision(const JournalFolderNames& names, std::uint64_t revision,
        int folder, const std::optional<journalfiles::DeviceTick>& folderTick);
    static void requireHeadDigest(const JournalHead& stored, const std::optional<std::string>& replayed);
    static void requireHeadReached(const JournalHead& stored, std::uint64_t revisions);
    // capacityExceeded when `size` bytes are over `budget`.
    static void requireBudget(std::uint64_t size, std::uint64_t budget);
    static std::vector<std::uint8_t> readPendingRecord(
        const std::string& name, int folder, std::uint64_t budget);
    static void includeOrRequireRecovery(const std::function<void()>& include);
    static void installPendingRecord(const std::string& name, std::uint64_t revision, int folder);
    void rollHeadForward(const JournalHead& replayed, const JournalHead& stored,
        const JournalFolderNames& names, int folder) const;
    static void recoverHead(const JournalHead& expected, int folder);

    std::string m_root;
    JournalFault m_fault;
};

} // namespace pryltradestorage
