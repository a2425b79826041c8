/*
 * Picks the pending names out of one owner's journal folder and hands them to
 * moveJournalFilesAside. Listing and moving happen inside one withLock call, so both work on the
 * same state of the folder.
 */
#include "PrylSaveCoordinator/OrdinarySaveLeftovers.hpp"

#include "PrylSaveCoordinator/JournalAside.hpp"
#include "PrylTradeStorage/disk/JournalFiles.hpp"
#include "PrylTradeStorage/disk/JournalFolderNames.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveDisk.hpp"

#include <string_view>
#include <vector>

namespace prylsavecoordinator {
namespace {

namespace files = pryltradestorage::journalfiles;

// The names an interrupted write leaves before it publishes anything.
bool isLeftover(std::string_view name)
{
    // Judges by name, not content: a whole pending file matches too, so setAside belongs after the
    // journal has refused to load.
    return pryltradestorage::isPendingRecordName(name) || name == ".head-pending"
        || name == ".checkpoint-pending";
}

} // namespace

OrdinarySaveLeftovers::OrdinarySaveLeftovers(std::string journalRoot, std::string asideFolder)
    : m_journalRoot(std::move(journalRoot))
    , m_asideFolder(std::move(asideFolder))
{
}

bool OrdinarySaveLeftovers::setAside(const pryltradestorage::OrdinarySaveOwner& owner) const
{
    const pryltradestorage::OrdinarySaveDisk disk(m_journalRoot);
    return disk.withLock(owner, [&](int ownerFolder) {
        std::vector<std::string> leftovers;
        for (const std::string& name : files::names(ownerFolder))
            if (isLeftover(name))
                leftovers.push_back(name);
        // False lets OrdinarySaveRecovery::load pass on the journal's refusal instead of reading
        // again; the aside folder is not even created.
        if (leftovers.empty())
            return false;
        moveJournalFilesAside(ownerFolder, leftovers, m_asideFolder, owner.directoryName(), note);
        return true;
    });
}

} // namespace prylsavecoordinator
