#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/disk/JournalWriteStage.hpp"
#include "PrylTradeStorage/values/TradeJournalLegacyBoundary.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace pryltradestorage {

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
    std::optional<journalfiles::Descriptor> openRoot(bool create) const;
    void publishHead(const JournalHead& head, int folder, bool injectFaults) const;
    void reach(JournalWriteStage stage) const;

    std::string m_root;
    JournalFault m_fault;
};

} // namespace pryltradestorage
