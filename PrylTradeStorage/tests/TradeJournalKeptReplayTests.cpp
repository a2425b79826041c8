#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include "Platform/DurableFile.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A journal keeps each scope's replay between calls. Whatever changes in the scope folder between two of
// its calls (another journal, another process, a crash, a damaged file) it must read as a fresh journal
// over the same root does.
namespace {

namespace fs = std::filesystem;
namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::JournalHead;
using pryltradestorage::JournalWriteStage;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalToken;
using KeptCase = TradeJournalError::Case;

// What `load` of the story's scope gives: the revision of the latest snapshot (0 for none), or the
// refusal.
struct Loaded {
    std::uint64_t revision = 0;
    std::optional<KeptCase> refusal;
    bool operator==(const Loaded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Loaded& loaded)
{
    if (loaded.refusal)
        return out << "refused " << static_cast<int>(*loaded.refusal);
    return out << "revision " << loaded.revision;
}

Loaded loadedBy(TradeJournal& journal)
{
    try {
        const auto snapshot = journal.load(story::scope(), std::nullopt);
        return { snapshot ? snapshot->token.revision : 0, std::nullopt };
    } catch (const TradeJournalError& error) {
        return { 0, error.errorCase() };
    }
}

// What `inspectActiveRecovery` gives: the revision of the only open trade (0 for none), or the refusal.
Loaded scannedBy(TradeJournal& journal)
{
    try {
        const auto open = journal.inspectActiveRecovery();
        EXPECT_LE(open.size(), 1u);
        return { open.empty() ? 0 : open.front().token.revision, std::nullopt };
    } catch (const TradeJournalError& error) {
        return { 0, error.errorCase() };
    }
}

// The request path up to the noted request: four records.
const std::vector<JournalEvent>& firstRecords()
{
    static const std::vector<JournalEvent> events { story::reserved(), story::prepareReserve(),
        story::completeReserve(), story::requested() };
    return events;
}

// The record after them.
const JournalEvent& fifthRecord()
{
    static const JournalEvent event = story::peerCommitted();
    return event;
}

// The folder's helpers are public here for the table's changes.
class KeptReplayTest : public journaltests::TradeJournalFolderTest {
public:
    using TemporaryFolderTest::folder;
    using TradeJournalFolderTest::putRevisions;
    using TradeJournalFolderTest::revisionFiles;
    using TradeJournalFolderTest::scopeFolder;
    using TradeJournalFolderTest::url;

    fs::path revisionPath(std::uint64_t revision) const
    {
        return scopeFolder() / pryltradestorage::JournalDisk::revisionName(revision);
    }

    // The head after the first `records` records, as the journal writes it.
    JournalHead headAfter(std::uint64_t records) const
    {
        return { story::scope().storageKey(), records,
            journaltests::recordDigest(journaltests::contents(revisionPath(records))) };
    }

    // Replaces the file at `path` with `bytes` the way the journal publishes files: a new file renamed
    // over it.
    static void replaceByRename(const fs::path& path, const journaltests::Bytes& bytes)
    {
        const fs::path fresh = path.parent_path().parent_path() / "replacement";
        journaltests::put(fresh, bytes);
        fs::permissions(fresh, fs::perms::owner_read | fs::perms::owner_write);
        fs::rename(fresh, path);
    }
};

// Flips the last byte of revision `revision` in place, at once: on a file system whose clock is coarse the
// file may keep its change time, and with it every field of its stamp.
void rewriteInPlace(const KeptReplayTest& test, std::uint64_t revision)
{
    journaltests::Bytes bytes = journaltests::contents(test.revisionPath(revision));
    bytes.back() ^= 0x01;
    const int file = ::open(test.revisionPath(revision).c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

// Replaces revision `revision` by a file of the same size with its last byte flipped.
void replaceOfTheSameSize(std::uint64_t revision, KeptReplayTest& test)
{
    journaltests::Bytes bytes = journaltests::contents(test.revisionPath(revision));
    bytes.back() ^= 0x01;
    KeptReplayTest::replaceByRename(test.revisionPath(revision), bytes);
}

// The fifth record journaled through `journal` onto the head `head`.
void appendFifth(TradeJournal& journal, const TradeJournalToken& head)
{
    journaltests::journalStoryEvent(journal, fifthRecord(), head);
}

struct ChangeCase {
    const char* name;
    // Changes the scope folder behind the kept replay of a journal that wrote the first four records and
    // returned `head`.
    void (*change)(KeptReplayTest& test, const TradeJournalToken& head);
    Loaded expected;
    // For a change while the fifth record is written: the step of the write it is made at.
    JournalWriteStage stage = JournalWriteStage::headDirectorySynced;
};

void PrintTo(const ChangeCase& changeCase, std::ostream* out)
{
    *out << changeCase.name;
}

const ChangeCase changeCases[] = {
    { "nothingChanged", [](KeptReplayTest&, const TradeJournalToken&) {}, { 4, std::nullopt } },
    { "anotherJournalAppended",
        [](KeptReplayTest& test, const TradeJournalToken& head) {
            TradeJournal other(test.url());
            appendFifth(other, head);
        },
        { 5, std::nullopt } },
    { "anotherProcessAppended",
        [](KeptReplayTest& test, const TradeJournalToken& head) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int code = 1;
                try {
                    TradeJournal other(test.url());
                    appendFifth(other, head);
                    code = 0;
                } catch (...) {
                }
                _exit(code);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        },
        { 5, std::nullopt } },
    { "anotherJournalLeftAWholeRecordPending",
        [](KeptReplayTest& test, const TradeJournalToken& head) {
            struct Stopped { };
            TradeJournal other(test.url(), [](JournalWriteStage stage) {
                if (stage == JournalWriteStage::beforeRename)
                    throw Stopped {};
            });
            EXPECT_THROW(appendFifth(other, head), Stopped);
        },
        { 5, std::nullopt } },
    { "anotherJournalStoppedBeforeTheHead",
        [](KeptReplayTest& test, const TradeJournalToken& head) {
            struct Stopped { };
            TradeJournal other(test.url(), [](JournalWriteStage stage) {
                if (stage == JournalWriteStage::directorySynced)
                    throw Stopped {};
            });
            EXPECT_THROW(appendFifth(other, head), Stopped);
        },
        { 5, std::nullopt } },
    { "aRecordRewrittenInPlace",
        [](KeptReplayTest& test, const TradeJournalToken&) { rewriteInPlace(test, 2); },
        { 0, KeptCase::corruptJournal } },
    { "aRecordReplacedByAnotherOfTheSameSize",
        [](KeptReplayTest& test, const TradeJournalToken&) { replaceOfTheSameSize(3, test); },
        { 0, KeptCase::corruptJournal } },
    { "aRecordRemoved",
        [](KeptReplayTest& test, const TradeJournalToken&) { fs::remove(test.revisionPath(2)); },
        { 0, KeptCase::corruptJournal } },
    { "theLastRecordRemovedAndTheHeadSetBack",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            fs::remove(test.revisionPath(4));
            KeptReplayTest::replaceByRename(test.scopeFolder() / "HEAD", test.headAfter(3).encoded());
        },
        { 3, std::nullopt } },
    { "theHeadNamingAnotherDigest",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            JournalHead head = test.headAfter(4);
            head.digest = test.headAfter(3).digest;
            KeptReplayTest::replaceByRename(test.scopeFolder() / "HEAD", head.encoded());
        },
        { 0, KeptCase::corruptJournal } },
    { "theHeadAheadOfTheRecords",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            JournalHead head = test.headAfter(4);
            head.revision = 5;
            KeptReplayTest::replaceByRename(test.scopeFolder() / "HEAD", head.encoded());
        },
        { 0, KeptCase::corruptJournal } },
    { "aRecordOpenedToOthers",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            fs::permissions(test.revisionPath(1), fs::perms::group_read, fs::perm_options::add);
        },
        { 0, KeptCase::unsafePath } },
    { "theScopeCopiedBackShorter",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            const std::vector<journaltests::Bytes> files = test.revisionFiles();
            fs::remove_all(test.scopeFolder());
            test.putRevisions({ files.begin(), files.begin() + 2 });
        },
        { 2, std::nullopt } },
};

class KeptReplayChanges : public KeptReplayTest, public testing::WithParamInterface<ChangeCase> {
protected:
    // A journal that wrote the first four records and then saw them through `observed`, after the case's
    // change, against a fresh journal over the same root.
    void expectSeenAsFresh(Loaded (*observed)(TradeJournal&))
    {
        TradeJournal journal(url());
        std::optional<TradeJournalToken> head;
        for (const JournalEvent& event : firstRecords())
            head = journaltests::journalStoryEvent(journal, event, head).token;
        ASSERT_EQ(observed(journal), (Loaded { 4, std::nullopt }));

        GetParam().change(*this, *head);
        ASSERT_FALSE(HasFatalFailure());

        const Loaded kept = observed(journal);
        TradeJournal fresh(url());
        EXPECT_EQ(observed(fresh), kept) << "a fresh journal";
        EXPECT_EQ(loadedBy(journal), GetParam().expected) << "the journal that kept its replay";
    }
};

TEST_P(KeptReplayChanges, AreReadAsAFreshJournalReadsThem)
{
    expectSeenAsFresh(loadedBy);
}

// The scan for open trades goes on from the same kept replays, and leaves them for the next call.
TEST_P(KeptReplayChanges, AreScannedAsAFreshJournalScansThem)
{
    expectSeenAsFresh(scannedBy);
}

INSTANTIATE_TEST_SUITE_P(Table, KeptReplayChanges, testing::ValuesIn(changeCases),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// Changes made in the scope folder by someone who takes no lock, while the journal writes the fifth record:
// the journal must not take them for its own steps, nor the record it writes, changed once it is published,
// for the one it wrote: nothing it could stamp afterwards proves the bytes.
const ChangeCase changesWhileWriting[] = {
    { "theNewRecordRewrittenInPlaceOnceItIsPublished",
        [](KeptReplayTest& test, const TradeJournalToken&) { rewriteInPlace(test, 5); },
        { 0, KeptCase::corruptJournal }, JournalWriteStage::directorySynced },
    { "aRecordRewrittenInPlace",
        [](KeptReplayTest& test, const TradeJournalToken&) { rewriteInPlace(test, 2); },
        { 0, KeptCase::corruptJournal } },
    { "aRecordReplacedByAnotherOfTheSameSize",
        [](KeptReplayTest& test, const TradeJournalToken&) { replaceOfTheSameSize(3, test); },
        { 0, KeptCase::corruptJournal } },
    { "aRecordRemoved",
        [](KeptReplayTest& test, const TradeJournalToken&) { fs::remove(test.revisionPath(1)); },
        { 0, KeptCase::corruptJournal } },
    { "aRecordRenamedInPastTheLast",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            KeptReplayTest::replaceByRename(
                test.revisionPath(7), journaltests::contents(test.revisionPath(5)));
        },
        { 0, KeptCase::corruptJournal } },
    { "aRecordIntentLeftBehind",
        [](KeptReplayTest& test, const TradeJournalToken&) {
            KeptReplayTest::replaceByRename(test.scopeFolder() / (".pending-" + platform::randomUuid()),
                journaltests::contents(test.revisionPath(5)));
        },
        { 0, KeptCase::recoveryRequired } },
};

class KeptReplayChangesWhileWriting : public KeptReplayTest,
                                      public testing::WithParamInterface<ChangeCase> { };

TEST_P(KeptReplayChangesWhileWriting, AreReadAsAFreshJournalReadsThem)
{
    std::optional<TradeJournalToken> head;
    bool armed = false;
    TradeJournal journal(url(), [&](JournalWriteStage stage) {
        if (armed && stage == GetParam().stage) {
            armed = false;
            GetParam().change(*this, *head);
        }
    });
    for (const JournalEvent& event : firstRecords())
        head = journaltests::journalStoryEvent(journal, event, head).token;
    armed = true;
    appendFifth(journal, *head);
    ASSERT_FALSE(armed) << "the write never reached the step of the change";
    ASSERT_FALSE(HasFatalFailure());

    const Loaded kept = loadedBy(journal);
    TradeJournal fresh(url());
    EXPECT_EQ(loadedBy(fresh), kept) << "a fresh journal";
    EXPECT_EQ(kept, GetParam().expected) << "the journal that kept its replay";
}

INSTANTIATE_TEST_SUITE_P(Table, KeptReplayChangesWhileWriting, testing::ValuesIn(changesWhileWriting),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

} // namespace
