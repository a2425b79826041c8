#include "PrylSaveCoordinator/recovery/TradeJournalLeftovers.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "tests/support/ChildPipe.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace prylsavecoordinator::tradeleftoverkilltests {
namespace {

namespace fs = std::filesystem;
using pryltradestorage::JournalWriteStage;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalError;
using Stage = JournalWriteStage;

// A child process killed at one moment of the journal's appends: at `stage` of its `hit`-th append.
struct TradeJournalKill {
    Stage stage;
    int hit;
};

std::vector<TradeJournalKill> tradeJournalKills()
{
    std::vector<TradeJournalKill> all;
    for (const Stage stage : { Stage::temporaryCreated, Stage::partialWrite, Stage::fileSynced,
             Stage::beforeRename, Stage::renamed, Stage::directorySynced, Stage::headPartialWrite,
             Stage::headFileSynced, Stage::headRenamed, Stage::headDirectorySynced })
        for (const int hit : { 1, 6 })
            all.push_back({ stage, hit });
    return all;
}

class TradeJournalLeftoverTest : public journaltests::TradeJournalFolderTest {
protected:
    std::string aside() const { return (folder() / "Trades-aside").string(); }
    TradeJournalLeftovers leftovers() const { return TradeJournalLeftovers(url(), aside()); }

    // In a child process: journals the story's trade, telling the parent each revision the journal
    // acknowledged, and dies by SIGKILL at `kill`.
    pid_t writer(TradeJournalKill kill, int acknowledged) const
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        int reached = 0;
        TradeJournal journal(url(), [&](Stage stage) {
            if (stage == kill.stage && ++reached == kill.hit)
                std::raise(SIGKILL);
        });
        std::optional<pryltradestorage::TradeJournalToken> head;
        for (const auto& event : journalstory::collectedTrade()) {
            head = journaltests::journalStoryEvent(journal, event, head).token;
            ::write(acknowledged, &head->revision, sizeof head->revision);
        }
        ::_exit(0);
    }

    // The last revision the child acknowledged before it died.
    std::uint64_t lastAcknowledged(int channel, pid_t child) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::uint64_t acknowledged = 0;
        for (std::uint64_t revision = 0;;) {
            const testsupport::PipeRead read
                = testsupport::readWithin(channel, &revision, sizeof revision, deadline);
            if (read == testsupport::PipeRead::timedOut) {
                ::kill(child, SIGKILL);
                ADD_FAILURE() << "the journaling child neither finished nor died in time";
            }
            if (read != testsupport::PipeRead::value)
                return acknowledged;
            acknowledged = revision;
        }
    }

    // Whether a fresh journal over the root refuses to list the open trades.
    bool refuses() const
    {
        try {
            TradeJournal(url()).inspectActiveRecovery();
            return false;
        } catch (const TradeJournalError&) {
            return true;
        }
    }
};

// Wherever a crash interrupts an append, the leftovers are mended and the next call goes on from every
// record the journal acknowledged.
TEST_F(TradeJournalLeftoverTest, AfterEveryKillTheJournalIsMendedAndTheTradeGoesOn)
{
    const std::vector<pryltradestorage::JournalEvent> story = journalstory::collectedTrade();
    int refused = 0;
    int mended = 0;
    for (const TradeJournalKill& kill : tradeJournalKills()) {
        SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(kill.stage) << " hit " << kill.hit);
        fs::remove_all(folder() / "Trades");

        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = writer(kill, channel[1]);
        ASSERT_GT(child, 0);
        ::close(channel[1]);
        const std::uint64_t acknowledged = lastAcknowledged(channel[0], child);
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        refused += refuses() ? 1 : 0;
        const TradeJournalLeftovers::Mended result = leftovers().setAside();
        EXPECT_EQ(result.refusing, std::vector<std::string> {});
        mended += static_cast<int>(result.mended.size());

        TradeJournal journal(url());
        EXPECT_NO_THROW(journal.inspectActiveRecovery());
        const auto recovered = journal.load(journalstory::scope(), std::nullopt);
        const std::uint64_t revision = recovered ? recovered->token.revision : 0;
        EXPECT_GE(revision, acknowledged);
        EXPECT_LE(revision, acknowledged + 1);
        ASSERT_LT(revision, story.size());
        const auto next = journaltests::journalStoryEvent(
            journal, story[revision], recovered ? std::optional(recovered->token) : std::nullopt);
        EXPECT_EQ(next.token.revision, revision + 1);
    }
    // A crash at a torn record or head leaves the journal refusing until it is mended.
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(mended, refused);
    RecordProperty("kills", static_cast<int>(tradeJournalKills().size()));
    RecordProperty("mended", mended);
}

// A torn head intent beside a head the records passed is set aside with its note, and the head is
// rebuilt from the records; a scope the mend cannot read leaves the others mended.
TEST_F(TradeJournalLeftoverTest, ATornHeadIsRebuiltAndAnUnreadableScopeBlocksNoOther)
{
    std::optional<pryltradestorage::TradeJournalToken> head;
    {
        bool tear = false;
        TradeJournal journal(url(), [&](Stage stage) {
            if (tear && stage == Stage::headPartialWrite)
                throw std::runtime_error("the disk is full");
        });
        head = journaltests::journalStoryEvent(journal, journalstory::reserved(), head).token;
        tear = true;
        EXPECT_THROW(journaltests::journalStoryEvent(journal, journalstory::prepareReserve(), head),
            std::runtime_error);
    }
    // Sorted before the story's scope: a mend that stopped at it would never reach the other.
    const fs::path unreadable = folder() / "Trades" / ("v3-" + std::string(64, '0'));
    fs::create_directories(unreadable);
    fs::permissions(unreadable, fs::perms::owner_all);
    journaltests::put(unreadable / "stray", { 1, 2, 3 });
    ASSERT_EQ(journaltests::journalErrorOf([&] {
        TradeJournal(url()).load(journalstory::scope(), std::nullopt);
    }).errorCase(),
        TradeJournalError::Case::recoveryRequired);

    const TradeJournalLeftovers::Mended result = leftovers().setAside();

    EXPECT_EQ(result.mended, std::vector<std::string> { journalstory::scope().directoryName() });
    ASSERT_EQ(result.refusing.size(), 1u);
    EXPECT_TRUE(result.refusing.front().starts_with(unreadable.filename().string()))
        << result.refusing.front();
    const auto loaded = TradeJournal(url()).load(journalstory::scope(), std::nullopt);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->token.revision, 2u);
    EXPECT_FALSE(fs::exists(scopeFolder() / ".head-pending"));
    const std::vector<std::string> kept
        = journaltests::names(fs::path(aside()) / journalstory::scope().directoryName());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].ends_with(".head-pending"));
    EXPECT_EQ(kept[1], kept[0] + ".note");
    EXPECT_TRUE(fs::exists(unreadable / "stray"));
}

} // namespace
} // namespace prylsavecoordinator::tradeleftoverkilltests
