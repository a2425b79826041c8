/*
 * Goes through the journal's scopes and moves leftover pending files aside until a scope reads or
 * nothing more can be moved. Reading the scope again after each move decides whether another is
 * needed, so no more goes than the refusal calls for.
 */
#include "PrylSaveCoordinator/recovery/TradeJournalLeftovers.hpp"

#include "PrylSaveCoordinator/JournalAside.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <optional>

namespace prylsavecoordinator {
namespace {

using pryltradestorage::TradeJournalError;

constexpr const char* tradeHeadPending = ".head-pending";

// How reading the scope folder refuses, or nothing when it reads.
std::optional<TradeJournalError> tradeScopeRefusal(
    const pryltradestorage::JournalDisk& disk, int folder, const std::string& name)
{
    // Only a TradeJournalError becomes a refusal; other exceptions leave setAside.
    try {
        disk.readDiscovered(folder, name);
        return std::nullopt;
    } catch (const TradeJournalError& error) {
        return error;
    }
}

// The leftovers to set aside next: the head intent first, since a head is always rebuilt from the
// records, then the pending records, which a read installs when it can prove them.
std::vector<std::string> nextTradeLeftovers(int folder)
{
    const std::vector<std::string> names = pryltradestorage::journalfiles::names(folder);
    if (std::ranges::find(names, tradeHeadPending) != names.end())
        return { tradeHeadPending };
    std::vector<std::string> pending;
    std::ranges::copy_if(names, std::back_inserter(pending),
        [](const std::string& entry) { return pryltradestorage::isPendingRecordName(entry); });
    return pending;
}

} // namespace

TradeJournalLeftovers::TradeJournalLeftovers(std::string journalRoot, std::string asideFolder)
    : m_journalRoot(std::move(journalRoot))
    , m_asideFolder(std::move(asideFolder))
{
}

TradeJournalLeftovers::Mended TradeJournalLeftovers::setAside() const
{
    const pryltradestorage::JournalDisk disk(m_journalRoot);
    Mended result;
    disk.withEachScope([&](int folder, const std::string& name) {
        bool moved = false;
        // Ends because a pass either returns or moves files out of the folder. With a head intent
        // and one pending record, the first pass moves the intent; the record follows only if the
        // scope still refuses.
        for (;;) {
            const std::optional<TradeJournalError> refusal = tradeScopeRefusal(disk, folder, name);
            if (!refusal) {
                // A scope that read at the first attempt is not reported as mended.
                if (moved)
                    result.mended.push_back(name);
                return;
            }
            // Other refusals yield an empty list, so their files stay where they are.
            const std::vector<std::string> leftovers
                = refusal->errorCase() == TradeJournalError::Case::recoveryRequired
                ? nextTradeLeftovers(folder)
                : std::vector<std::string> {};
            if (leftovers.empty()) {
                // A scope that still refuses after a move is listed here only, not among the
                // mended.
                result.refusing.push_back(name + ": " + refusal->what());
                return;
            }
            moveJournalFilesAside(folder, leftovers, m_asideFolder, name, note);
            moved = true;
        }
    });
    return result;
}

} // namespace prylsavecoordinator
