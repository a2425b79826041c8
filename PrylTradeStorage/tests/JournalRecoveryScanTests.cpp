/*
 * Checks JournalDisk::activeRecovery, which goes through the scope folders under one root and
 * reports the trades still open, or throws a TradeJournalError. The tests fill a temporary folder
 * partly through the journal's own locked append and partly by writing files by hand to make
 * leftovers and mismatches. Each step then uses a newly built JournalDisk, so the files are the
 * only state carried from one step to the next.
 */
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

namespace fs = std::filesystem;
using journaltests::Bytes;
using journaltests::journalErrorOf;
using pryltradestorage::JournalDisk;
using pryltradestorage::JournalHead;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalScope;
using pryltradestorage::TradeJournalSnapshot;

class JournalRecoveryScan : public testsupport::TemporaryFolderTest {
protected:
    fs::path root() const { return folder() / "Trades"; }
    JournalDisk disk() const { return JournalDisk(journaltests::fileURL(root())); }
    // The storage key, revision and phase of each open trade found.
    std::vector<std::tuple<std::string, std::uint64_t, TradeJournalPhase>> scan(
        std::int64_t scopes = 256, std::int64_t bytes = 268435456) const
    {
        std::vector<std::tuple<std::string, std::uint64_t, TradeJournalPhase>> found;
        for (const TradeJournalSnapshot& trade : disk().activeRecovery(scopes, bytes))
            found.emplace_back(trade.token.scopeKey, trade.token.revision, trade.phase);
        return found;
    }
    TradeJournalError::Case scanCase(std::int64_t scopes = 256, std::int64_t bytes = 268435456) const
    {
        // journalErrorOf adds a test failure when the scan throws nothing, so comparing the case
        // also proves that the scan stopped.
        return journalErrorOf([&] { scan(scopes, bytes); }).errorCase();
    }
    // A trade released, and when `open` a second one reserved after it.
    void journalTrade(const TradeJournalScope& scope, bool open) const
    {
        // Records alternate between reserving and releasing: two records end with a release at
        // revision 2, and a third reserves again, so an open trade is found at revision 3.
        const auto records = journaltests::chainedRecords(scope, open ? 3 : 2);
        disk().withLock(scope, [&](int descriptor) {
            for (std::size_t i = 0; i < records.size(); ++i)
                disk().append(records[i], i + 1, descriptor);
        });
    }
    static void writePrivate(const fs::path& path, const Bytes& bytes)
    {
        journaltests::put(path, bytes);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }
};

TEST_F(JournalRecoveryScan, AMissingRootHasNoOpenTradesAndIsNotCreated)
{
    EXPECT_TRUE(scan().empty());
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(JournalRecoveryScan, ReturnsTheOpenTradesInFolderNameOrderAndLeavesFinishedOnesOut)
{
    std::vector<TradeJournalScope> scopes;
    const std::vector<bool> open { true, false, false, true };
    for (std::size_t i = 0; i < open.size(); ++i) {
        scopes.push_back(journaltests::sampleScope("player-" + std::to_string(i)));
        journalTrade(scopes.back(), open[i]);
    }
    const TradeJournalScope empty = journaltests::sampleScope("player-empty");
    // Reading under the lock with no records leaves a scope that has a folder but no trade, which
    // the scan must pass over.
    disk().withLock(empty, [&](int descriptor) { disk().read(descriptor, empty, std::nullopt); });

    std::vector<std::tuple<std::string, std::uint64_t, TradeJournalPhase>> expected {
        { scopes[0].storageKey(), 3, TradeJournalPhase::reserved },
        { scopes[3].storageKey(), 3, TradeJournalPhase::reserved }
    };
    // The storage key comes first in the tuple and differs between the scopes, so this sorts by
    // key, and the scan must give that order by itself.
    std::ranges::sort(expected);
    EXPECT_EQ(scan(), expected);
}

TEST_F(JournalRecoveryScan, AScopeWhoseOnlyRecordIsPendingIsDiscoveredAndInstalled)
{
    const TradeJournalScope scope = journaltests::sampleScope();
    disk().withLock(scope, [&](int descriptor) { disk().read(descriptor, scope, std::nullopt); });
    // A whole first record under a pending name, as a write stopped before its rename leaves it;
    // the scan has to finish that step to report the trade.
    writePrivate(root() / scope.directoryName() / (".pending-" + platform::randomUuid()),
        journaltests::recordFile(scope, 1));
    EXPECT_EQ(scan(),
        (std::vector<std::tuple<std::string, std::uint64_t, TradeJournalPhase>> {
            { scope.storageKey(), 1, TradeJournalPhase::reserved } }));
    EXPECT_TRUE(fs::exists(root() / scope.directoryName() / JournalDisk::revisionName(1)));
}

TEST_F(JournalRecoveryScan, LimitsAreChecked)
{
    journalTrade(journaltests::sampleScope(), true);
    EXPECT_EQ(scanCase(0), TradeJournalError::Case::capacityExceeded);
    EXPECT_EQ(scanCase(-1), TradeJournalError::Case::invalidInput);
    EXPECT_EQ(scanCase(256, -1), TradeJournalError::Case::invalidInput);
    // The digests in the three record headers alone take 192 bytes, so the byte limit stops the
    // scan although the scope limit leaves room.
    EXPECT_EQ(scanCase(256, 100), TradeJournalError::Case::capacityExceeded);
    EXPECT_EQ(scan(1).size(), 1u);
}

TEST_F(JournalRecoveryScan, AFirstRecordOfAnotherScopeIsWrongScope)
{
    const TradeJournalScope scope = journaltests::sampleScope();
    journalTrade(scope, true);
    const fs::path folderOfOther = root() / journaltests::sampleScope("player-2").directoryName();
    fs::create_directory(folderOfOther);
    fs::permissions(folderOfOther, fs::perms::owner_all);
    // Record and head agree with each other, both made for player-1, so only the folder name, made
    // for player-2, shows that they are in the wrong place.
    writePrivate(folderOfOther / JournalDisk::revisionName(1), journaltests::recordFile(scope, 1));
    writePrivate(folderOfOther / "HEAD",
        JournalHead { scope.storageKey(), 1, journaltests::recordDigest(journaltests::recordFile(scope, 1)) }
            .encoded());
    EXPECT_EQ(scanCase(), TradeJournalError::Case::wrongScope);
}

TEST_F(JournalRecoveryScan, AnUnreadableFirstRecordIsCorruptAndAPendingOneRequiresRecovery)
{
    const TradeJournalScope scope = journaltests::sampleScope();
    disk().withLock(scope, [](int) {});
    const fs::path scopeFolder = root() / scope.directoryName();
    const fs::path pending = scopeFolder / (".pending-" + platform::randomUuid());
    // Revision 2 cannot be a journal's first record, so this pending file cannot be installed and
    // the scan asks for recovery.
    writePrivate(pending, journaltests::recordFile(scope, 2));
    EXPECT_EQ(scanCase(), TradeJournalError::Case::recoveryRequired);
    fs::remove(pending);
    // The file name says revision 1 while the record inside says 2.
    writePrivate(scopeFolder / JournalDisk::revisionName(1), journaltests::recordFile(scope, 2));
    EXPECT_EQ(scanCase(), TradeJournalError::Case::corruptJournal);
}

TEST_F(JournalRecoveryScan, AnEmptyFolderMustHoldItsOwnEmptyHead)
{
    const TradeJournalScope scope = journaltests::sampleScope();
    disk().withLock(scope, [&](int descriptor) { disk().read(descriptor, scope, std::nullopt); });
    EXPECT_TRUE(scan().empty());
    // Revision 0 without a digest is the head of an empty journal, but this one carries the
    // storage key of player-2.
    writePrivate(root() / scope.directoryName() / "HEAD",
        JournalHead { journaltests::sampleScope("player-2").storageKey(), 0, std::nullopt }.encoded());
    EXPECT_EQ(scanCase(), TradeJournalError::Case::corruptJournal);
}

TEST_F(JournalRecoveryScan, ALegacyScopeFolderStopsTheScan)
{
    journalTrade(journaltests::sampleScope(), true);
    fs::create_directory(root() / ("v2-" + std::string(64, 'a')));
    EXPECT_EQ(scanCase(), TradeJournalError::Case::legacyRecoveryRequired);
}

} // namespace
