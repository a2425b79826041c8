#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"
#include "PrylTradeStorage/trade/JournalReplayMarks.hpp"

#include <gtest/gtest.h>

// A journal that has not read a long scope yet goes on from the scope's replay mark, beside the root, while
// the folder holds exactly the files the mark names. Whatever changed behind the mark it must read as a
// journal without marks does: a changed or damaged record is refused, a damaged mark is passed over.
namespace {

namespace fs = std::filesystem;
namespace story = journalstory;
using pryltradestorage::JournalReplayMarks;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalError;
using MarkCase = TradeJournalError::Case;

// Records of the story's trade up to its plan, then re-plans taking turns: a mark is written for them.
constexpr std::size_t markedRecords = JournalReplayMarks::markInterval + 10;

const story::Journal& markedStory()
{
    static const story::Journal journal = [] {
        story::Journal built;
        built.applyAll({ story::reserved(), story::prepareReserve(), story::completeReserve(),
            story::requested(), story::peerCommitted(), story::prepared() });
        while (built.files().size() < markedRecords)
            built.apply(story::reprepared(built.files().size() % 2 == 0 ? 3 : 4));
        return built;
    }();
    return journal;
}

// What a fresh journal's `load` of the story's scope gives: the latest snapshot's revision, or the refusal.
struct MarkLoaded {
    std::uint64_t revision = 0;
    std::optional<MarkCase> refusal;
    bool operator==(const MarkLoaded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MarkLoaded& loaded)
{
    if (loaded.refusal)
        return out << "refused " << static_cast<int>(*loaded.refusal);
    return out << "revision " << loaded.revision;
}

class ReplayMarkTest : public journaltests::TradeJournalFolderTest {
public:
    using TemporaryFolderTest::folder;
    using TradeJournalFolderTest::putRevisions;
    using TradeJournalFolderTest::scopeFolder;
    using TradeJournalFolderTest::url;

    fs::path markPath() const { return folder() / "Trades-replays" / story::scope().directoryName(); }
    fs::path revisionPath(std::uint64_t revision) const
    {
        return scopeFolder() / pryltradestorage::JournalDisk::revisionName(revision);
    }

    MarkLoaded freshLoad() const
    {
        try {
            TradeJournal journal(url());
            const auto snapshot = journal.load(story::scope(), std::nullopt);
            return { snapshot ? snapshot->token.revision : 0, std::nullopt };
        } catch (const TradeJournalError& error) {
            return { 0, error.errorCase() };
        }
    }

protected:
    void SetUp() override
    {
        putRevisions(markedStory().files());
        // The first journal to read the scope replays every record and leaves the mark.
        ASSERT_EQ(TradeJournal(url()).load(story::scope(), std::nullopt), markedStory().snapshot());
        ASSERT_TRUE(fs::exists(markPath()));
    }
};

TEST_F(ReplayMarkTest, AJournalGoesOnFromTheMarkAsFromAFullRead)
{
    TradeJournal marked(url());
    EXPECT_EQ(marked.load(story::scope(), std::nullopt), markedStory().snapshot());
    const auto open = marked.inspectActiveRecovery();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front(), *markedStory().snapshot());

    // A record appended onto the marked replay chains on from it.
    const auto replan = std::get<pryltradestorage::JournalEvent::Reprepared>(story::reprepared(3).value);
    const auto next = marked.recordRecoveryPlan(
        story::redeliveryPlan(3), replan.recovery, story::scope(), markedStory().snapshot()->token);
    fs::remove_all(markPath().parent_path());
    EXPECT_EQ(TradeJournal(url()).load(story::scope(), std::nullopt), next);
}

// Changes the scope folder, or the mark, behind the mark a first journal left.
struct MarkChange {
    const char* name;
    void (*change)(ReplayMarkTest& test);
    MarkLoaded expected;
};

void PrintTo(const MarkChange& change, std::ostream* out)
{
    *out << change.name;
}

void flipLastByte(const fs::path& path)
{
    journaltests::Bytes bytes = journaltests::contents(path);
    bytes.back() ^= 0x01;
    journaltests::put(path, bytes);
}

const MarkChange markChanges[] = {
    { "nothingChanged", [](ReplayMarkTest&) {}, { markedRecords, std::nullopt } },
    { "aCoveredRecordDamaged", [](ReplayMarkTest& test) { flipLastByte(test.revisionPath(100)); },
        { 0, MarkCase::corruptJournal } },
    { "twoCoveredRecordsSwapped",
        [](ReplayMarkTest& test) {
            // Both keep a valid frame; only the chain of their digests tells them apart.
            const journaltests::Bytes hundredth = journaltests::contents(test.revisionPath(100));
            journaltests::put(test.revisionPath(100), journaltests::contents(test.revisionPath(101)));
            journaltests::put(test.revisionPath(101), hundredth);
        },
        { 0, MarkCase::corruptJournal } },
    { "aCoveredRecordResealed",
        [](ReplayMarkTest& test) {
            // A valid frame around a payload that is no longer in canonical form.
            const journaltests::Bytes first = journaltests::contents(test.revisionPath(1));
            std::vector<std::uint8_t> json(
                first.begin() + pryltradestorage::JournalFrame::headerBytes, first.end());
            json.push_back(' ');
            journaltests::put(test.revisionPath(1), pryltradestorage::JournalFrame::seal("QUORTRD3", json));
        },
        { 0, MarkCase::corruptJournal } },
    { "theMarkDamaged", [](ReplayMarkTest& test) { flipLastByte(test.markPath()); },
        { markedRecords, std::nullopt } },
    { "theMarkCutShort",
        [](ReplayMarkTest& test) {
            journaltests::Bytes bytes = journaltests::contents(test.markPath());
            bytes.resize(bytes.size() / 2);
            journaltests::put(test.markPath(), bytes);
        },
        { markedRecords, std::nullopt } },
    { "recordsAppendedAfterTheMark",
        [](ReplayMarkTest& test) {
            story::Journal longer = markedStory();
            longer.apply(story::reprepared(5));
            longer.apply(story::reprepared(6));
            test.putRevisions(longer.files());
        },
        { markedRecords + 2, std::nullopt } },
};

class ReplayMarkChange : public ReplayMarkTest, public testing::WithParamInterface<MarkChange> { };

TEST_P(ReplayMarkChange, IsReadAsAJournalWithoutMarksReadsIt)
{
    GetParam().change(*this);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(freshLoad(), GetParam().expected);
    // Without the mark the same.
    fs::remove_all(markPath().parent_path());
    EXPECT_EQ(freshLoad(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplayMarkChange, testing::ValuesIn(markChanges),
    [](const testing::TestParamInfo<MarkChange>& info) { return std::string(info.param.name); });

} // namespace
