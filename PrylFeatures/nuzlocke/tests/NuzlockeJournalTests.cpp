/*
 * Runs NuzlockeJournal through opening, recording, acknowledging, merging and reopening, with its
 * file in a temporary folder. Recorded events go into the run state at once and stay pending until
 * an acknowledgement settles them; reopening weighs the stored run against the service's sequence
 * and, for a new session, a snapshot. Because a journal holds its directory while it lives, tests
 * close it in an inner scope before they reopen it or read its file directly. Refused calls are
 * checked for what they leave unchanged as well as for their error.
 */
#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeSnapshotJson.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <filesystem>
#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using pryltradestorage::JournalWriteStage;
using Case = NuzlockeError::Case;
using Event = NuzlockeEvent;

namespace {

const NuzlockeBinding bound = NuzlockeBinding::make(profile, session, 1);
// Same profile as bound but another session, so a stored run of bound can be carried over to it.
const NuzlockeBinding rebound = NuzlockeBinding::make(profile, identifier('9'), 1);

// The run's event at `sequence`: encounters that begin in a new area at odd sequences and flee at even ones.
Event eventAt(std::int64_t sequence)
{
    // Depends on the sequence alone, so a test can rebuild an event it recorded earlier. Sequences
    // 1, 2, 3 give start, flee, start, which is a legal order for a run begun at 0.
    if (sequence % 2 == 0)
        return { Event::EncounterEnd { encounterID, NuzlockeOutcome::fled } };
    return { Event::EncounterStart { encounter(encounterID, area(sequence), sequence) } };
}

// A settled snapshot of the rebound session at `sequence` whose run used areas 1 to 3 and caught line 25.
NuzlockeServerSnapshot settledSnapshot(std::int64_t sequence, const std::string& of = rebound.session)
{
    nlohmann::json json = snapshotJson();
    json["sequence"] = sequence;
    // Equal to the sequence, as mayLeaveDevice demands; a test below lowers it to see the refusal.
    json["reconciled_sequence"] = sequence;
    json["session"] = of;
    // An open encounter or pending capture would leave the run unsettled.
    json.erase("active_encounter");
    json.erase("pending_capture");
    json["areas"] = nlohmann::json::array();
    for (int number = 1; number <= 3; ++number)
        json["areas"].push_back({ { "rom", fireRed }, { "area_key", "area:" + std::to_string(number) },
            { "encounter", identifier('1') } });
    const std::string text = json.dump();
    return NuzlockeServerSnapshot::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

class NuzlockeJournalTest : public testsupport::TemporaryFolderTest {
protected:
    std::filesystem::path directory() const { return folder() / "events"; }

    // The defaults open a first run of bound. The result holds the directory until it is
    // destroyed, so a discarded one frees it at the end of the statement.
    NuzlockeJournal open(std::int64_t serverSequence = 0, const NuzlockeBinding& binding = bound,
        const std::optional<NuzlockeServerSnapshot>& snapshot = std::nullopt,
        pryltradestorage::JournalFault fault = {}) const
    {
        return NuzlockeJournal(directory(), binding, serverSequence, snapshot, std::move(fault));
    }

    // Records the run's next `count` events.
    static void recordEvents(NuzlockeJournal& journal, int count)
    {
        for (int index = 0; index < count; ++index) {
            // Counts from the state, not from the acknowledged sequence, so it goes on correctly
            // after a reopen: three stored events make the next one number 4.
            const std::int64_t sequence = journal.state().sequence + 1;
            journal.record(journal.binding().operation(sequence), fireRed, 1, eventAt(sequence));
        }
    }

    // Equal times before and after a call stand for no write in between. Throws when the file does
    // not exist yet.
    std::filesystem::file_time_type written() const
    {
        return std::filesystem::last_write_time(directory() / NuzlockeJournalFile::fileName);
    }
};

TEST_F(NuzlockeJournalTest, FirstOpeningStartsTheInitialRunOnlyAtSequenceZero)
{
    // A negative sequence is refused before the directory is even created.
    expectError(Case::invalidBinding, [&] { open(-1); });
    EXPECT_FALSE(std::filesystem::exists(directory()));
    // With nothing stored, a service at 5 knows events this device cannot show, so no fresh run is
    // started over them.
    expectError(Case::journalCorrupt, [&] { open(5); });
    EXPECT_FALSE(std::filesystem::exists(directory() / NuzlockeJournalFile::fileName));

    {
        // Opening alone writes the starting image, which is read back below once this scope has
        // released the directory.
        const NuzlockeJournal journal = open();
        EXPECT_TRUE(journal.eventQueueDrained());
    }
    const NuzlockeJournalImage started { 1, bound, 0, std::nullopt, std::nullopt, {}, {}, {} };
    EXPECT_EQ(NuzlockeJournalFile(directory()).read(), started);
}

TEST_F(NuzlockeJournalTest, OneJournalAtATimeHoldsItsDirectory)
{
    {
        const NuzlockeJournal first = open();
        expectError(Case::sequenceConflict, [&] { open(); });
    }
    EXPECT_NO_THROW(open());
}

// The service may have applied any of the pending events before the device heard its answer; a sequence
// outside them is another run's.
TEST_F(NuzlockeJournalTest, StoredRunReopensForEveryServiceSequenceItsEventsExplain)
{
    {
        NuzlockeJournal journal = open();
        recordEvents(journal, 4);
        // Leaves events 3 and 4 pending, so the service may stand at 2, 3 or 4.
        journal.acknowledge(2, bound.operation(2));
    }
    const auto before = written();
    for (const std::int64_t serverSequence : { 2, 3, 4 }) {
        const NuzlockeJournal reopened = open(serverSequence);
        // A service sequence of 3 or 4 settles nothing by itself: the acknowledged sequence waits
        // for acknowledge.
        EXPECT_EQ(reopened.acknowledgedSequence(), 2);
        EXPECT_EQ(reopened.state().sequence, 4);
        ASSERT_EQ(reopened.pending().size(), 2u);
        EXPECT_EQ(reopened.pending()[0].sequence, 3);
    }
    // 1 lies before the acknowledged event and 5 after the last recorded one.
    for (const std::int64_t serverSequence : { 1, 5 })
        expectError(Case::sequenceConflict, [&] { open(serverSequence); });
    // Neither the accepted reopenings nor the refused ones rewrote the file.
    EXPECT_EQ(written(), before);
}

TEST_F(NuzlockeJournalTest, ReboundSessionStartsOverFromASnapshotThatKeepsTheStoredRun)
{
    {
        NuzlockeJournal journal = open();
        recordEvents(journal, 3);
    }
    // An event still pending binds the run to its session.
    expectError(Case::sequenceConflict, [&] { open(9, rebound, settledSnapshot(9)); });
    {
        // The old session has to come back and settle its events first; acknowledging 4 clears all
        // four.
        NuzlockeJournal journal = open(3);
        recordEvents(journal, 1);
        journal.acknowledge(4, bound.operation(4));
    }
    // Three refusals with nothing pending: no snapshot, a snapshot at 8 for a service at 9, and a
    // snapshot that agrees with the service at 3 but is behind the stored run's 4.
    expectError(Case::sequenceConflict, [&] { open(9, rebound); });
    expectError(Case::sequenceConflict, [&] { open(9, rebound, settledSnapshot(8)); });
    expectError(Case::sequenceConflict, [&] { open(3, rebound, settledSnapshot(3)); });

    const NuzlockeJournal journal = open(9, rebound, settledSnapshot(9));
    EXPECT_EQ(journal.binding(), rebound);
    // The new run starts with everything up to the snapshot's sequence acknowledged.
    EXPECT_EQ(journal.acknowledgedSequence(), 9);
    EXPECT_EQ(journal.state(), NuzlockeRunState::fromServer(settledSnapshot(9)));
    EXPECT_TRUE(journal.mayLeaveDevice(settledSnapshot(9)));
    NuzlockeServerSnapshot sessionless = settledSnapshot(9);
    // A snapshot that names no session is accepted, but one that names another session is not, as
    // the last check shows.
    sessionless.session.reset();
    EXPECT_TRUE(journal.mayLeaveDevice(sessionless));
    NuzlockeServerSnapshot trailing = settledSnapshot(9);
    // Reconciled to 8 out of 9, the service has not yet settled everything it received.
    trailing.reconciledSequence = 8;
    EXPECT_FALSE(journal.mayLeaveDevice(trailing));
    EXPECT_FALSE(journal.mayLeaveDevice(settledSnapshot(9, session)));
}

TEST_F(NuzlockeJournalTest, RecordingTheSameOperationAgainReturnsItsEventWithoutWriting)
{
    NuzlockeJournal journal = open();
    const Event first = eventAt(1);
    const NuzlockeJournalEvent recorded = journal.record(bound.operation(1), fireRed, 1, first);
    EXPECT_EQ(recorded.sequence, 1);
    const auto before = written();
    // A repeat with equal contents is a harmless retry; the same operation with a different value,
    // as below, is a conflict.
    EXPECT_EQ(journal.record(bound.operation(1), fireRed, 1, first), recorded);
    EXPECT_EQ(written(), before);
    expectError(Case::sequenceConflict, [&] { journal.record(bound.operation(1), fireRed, 2, first); });
    // Only the next sequence's operation is recorded, and a refused event changes nothing.
    expectError(Case::sequenceConflict, [&] { journal.record(bound.operation(3), fireRed, 1, eventAt(2)); });
    // The operation is the right one for sequence 2, but the run state refuses a second start
    // while the first encounter is open.
    expectError(Case::encounterInProgress, [&] { journal.record(bound.operation(2), fireRed, 1, first); });
    EXPECT_EQ(journal.pending(), std::vector { recorded });
    EXPECT_EQ(journal.state().sequence, 1);
}

TEST_F(NuzlockeJournalTest, AcknowledgingAnEventSettlesEveryEventBeforeIt)
{
    NuzlockeJournal journal = open();
    recordEvents(journal, 5);
    const NuzlockeRunState state = journal.state();
    // Copied, because the acknowledgement below removes this event from pending.
    const NuzlockeJournalEvent third = journal.pending()[2];
    journal.acknowledge(3, third.operation);
    EXPECT_EQ(journal.acknowledgedSequence(), 3);
    EXPECT_EQ(journal.pending().size(), 2u);
    // The state took in each event when it was recorded, so settling events does not alter it.
    EXPECT_EQ(journal.state(), state);

    const auto before = written();
    journal.acknowledge(3, third.operation);
    EXPECT_EQ(written(), before);
    // Refused in turn: the right sequence with another operation, a sequence already passed, and
    // one never recorded.
    expectError(Case::acknowledgementConflict, [&] { journal.acknowledge(3, bound.operation(4)); });
    expectError(Case::acknowledgementConflict, [&] { journal.acknowledge(2, bound.operation(2)); });
    expectError(Case::acknowledgementConflict, [&] { journal.acknowledge(6, bound.operation(6)); });

    // The last acknowledged event can still be looked up after it has left pending.
    EXPECT_EQ(journal.retainedEvent(3, third.operation), third);
    EXPECT_EQ(journal.retainedEvent(4, bound.operation(4)), journal.pending()[0]);
    // An event not recorded yet is an empty answer, while a known sequence paired with the wrong
    // operation is an error.
    EXPECT_EQ(journal.retainedEvent(7, bound.operation(7)), std::nullopt);
    expectError(Case::sequenceConflict, [&] { journal.retainedEvent(4, bound.operation(5)); });
    expectError(Case::sequenceConflict, [&] { journal.retainedEvent(3, bound.operation(4)); });
}

TEST_F(NuzlockeJournalTest, CaughtLinesMergeOnlyIntoASettledRun)
{
    NuzlockeRunState merged;
    {
        NuzlockeJournal journal = open();
        recordEvents(journal, 1);
        // Event 1 is still pending and its encounter open, so the merge has to wait.
        expectError(Case::sequenceConflict, [&] { journal.mergeAcceptedCaughtLines({ 7 }); });
        recordEvents(journal, 1);
        journal.acknowledge(2, bound.operation(2));
        // The refused line leaves no trace: the set checked below holds 7 alone.
        expectError(Case::invalidEvent, [&] { journal.mergeAcceptedCaughtLines({ 494 }); });
        journal.mergeAcceptedCaughtLines({ 7 });
        merged = journal.state();
    }
    EXPECT_EQ(merged.caughtLines, std::set<std::int64_t> { 7 });
    // No event carries the merged line, so it survives the reopening because the merge itself
    // wrote the image.
    EXPECT_EQ(open(2).state(), merged);
}

TEST_F(NuzlockeJournalTest, FailedWriteFaultsTheJournalAndKeepsTheImageBeforeIt)
{
    // Declared before the journal, whose callback refers to it, and false at first so that the
    // opening write succeeds.
    bool failing = false;
    NuzlockeJournal journal = open(0, bound, std::nullopt, [&](JournalWriteStage stage) {
        if (failing && stage == JournalWriteStage::partialWrite)
            throw pryltradestorage::TradeJournalError(pryltradestorage::TradeJournalError::Case::io);
    });
    recordEvents(journal, 1);
    const NuzlockeRunState state = journal.state();
    failing = true;
    expectError(Case::journalCorrupt, [&] { recordEvents(journal, 1); });
    failing = false;
    // The fault lasts although writes would work again. Even repeating operation 1 or looking it
    // up, which need no write, is refused from here on.
    expectError(Case::journalCorrupt, [&] { recordEvents(journal, 1); });
    expectError(Case::journalCorrupt, [&] { journal.record(bound.operation(1), fireRed, 1, eventAt(1)); });
    expectError(Case::journalCorrupt, [&] { journal.retainedEvent(1, bound.operation(1)); });
    EXPECT_EQ(journal.state(), state);
    // Event 1 was stored but never acknowledged, so it is still waiting.
    EXPECT_FALSE(journal.eventQueueDrained());
}

TEST_F(NuzlockeJournalTest, FaultedJournalNeverLetsTheRunLeaveTheDevice)
{
    bool failing = false;
    NuzlockeJournal journal = open(9, rebound, settledSnapshot(9), [&](JournalWriteStage stage) {
        if (failing && stage == JournalWriteStage::renamed)
            throw pryltradestorage::TradeJournalError(pryltradestorage::TradeJournalError::Case::io);
    });
    ASSERT_TRUE(journal.mayLeaveDevice(settledSnapshot(9)));
    failing = true;
    expectError(Case::journalCorrupt, [&] { journal.mergeAcceptedCaughtLines({ 7 }); });
    EXPECT_FALSE(journal.state().caughtLines.contains(7));
    // A drained queue is not enough to leave: the fault alone turns the answer from true to false.
    EXPECT_TRUE(journal.eventQueueDrained());
    EXPECT_FALSE(journal.mayLeaveDevice(settledSnapshot(9)));
}

// A stored image that breaks one of the journal's rules is refused whole, whatever its digest says.
TEST_F(NuzlockeJournalTest, StoredImageThatBreaksARuleIsRefused)
{
    NuzlockeJournalImage valid;
    {
        NuzlockeJournal journal = open();
        recordEvents(journal, 3);
        // Leaves event 1 acknowledged with 2 and 3 pending, so each part that is broken below has
        // a value.
        journal.acknowledge(1, bound.operation(1));
    }
    valid = *NuzlockeJournalFile(directory()).read();
    const std::vector<std::pair<const char*, std::function<void(NuzlockeJournalImage&)>>> breaks {
        { "schema", [](auto& image) { image.schema = 2; } },
        { "profile", [](auto& image) { image.binding.profile = identifier('7'); } },
        { "acknowledged", [](auto& image) { image.acknowledged = 2; } },
        { "acknowledged operation", [](auto& image) { image.acknowledgedOperation = bound.operation(2); } },
        { "pending operations",
            [](auto& image) { std::swap(image.pending[0].operation, image.pending[1].operation); } },
        { "replayed state", [](auto& image) { image.state.caughtLines.insert(9); } },
    };
    for (const auto& [rule, breakRule] : breaks) {
        SCOPED_TRACE(rule);
        NuzlockeJournalImage broken = valid;
        breakRule(broken);
        // Persisting gives the broken image a correct digest, so the refusal must come from the
        // journal's own rules. The temporary object frees the directory before open needs it.
        NuzlockeJournalFile(directory()).persist(broken);
        // 1 is the acknowledged sequence, so the service's position gives no other reason to
        // refuse.
        expectError(Case::journalCorrupt, [&] { open(1); });
        // The refused file is left as it was, neither repaired nor replaced.
        EXPECT_EQ(NuzlockeJournalFile(directory()).read(), broken);
    }
}

} // namespace
