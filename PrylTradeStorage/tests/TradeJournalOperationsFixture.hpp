#pragma once

#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace journaltests {

// A journal root "Trades" in a fresh folder, and the revision files of the story's scope under it.
class TradeJournalFolderTest : public testsupport::TemporaryFolderTest {
protected:
    std::string url() const { return fileURL(folder() / "Trades"); }
    std::filesystem::path scopeFolder() const
    {
        return folder() / "Trades" / journalstory::scope().directoryName();
    }
    // The revision files on disk, in order.
    std::vector<Bytes> revisionFiles() const;
    // Publishes `files` as the story scope's revisions 1 to n, with the head naming the last.
    void putRevisions(const std::vector<Bytes>& files) const;
};

// Calls the operation that journals the story's `event` on the story's scope with `head` as the caller's
// view of the journal (the `replacing` of a reservation). A plan is passed as the planner's result the
// story built it from.
pryltradestorage::TradeJournalSnapshot journalStoryEvent(pryltradestorage::TradeJournal& journal,
    const pryltradestorage::JournalEvent& event,
    const std::optional<pryltradestorage::TradeJournalToken>& head);

} // namespace journaltests
