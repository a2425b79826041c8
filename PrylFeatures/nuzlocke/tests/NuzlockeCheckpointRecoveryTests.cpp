#include "PrylFeatures/nuzlocke/NuzlockeCheckpointRecovery.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeRecoveredSave;
using pryltradestorage::JournalWriteStage;
using testsupport::runTask;

namespace {

namespace fs = std::filesystem;
using Record = NuzlockeRecoveryStore::Record;
using RecoveryRefusal = NuzlockeRecoveryError::Case;

// The rules session as the recovery uses it, over a real journal; it counts what it is asked.
class JournalSession {
public:
    explicit JournalSession(const fs::path& directory)
        : m_journal(directory, runBinding(), 0, std::nullopt)
    {
    }

    NuzlockeBinding binding() const { return bound; }
    NuzlockeRunState currentState() const { return m_journal.state(); }
    QCoro::Task<NuzlockeJournalEvent> record(std::string rom, std::int64_t saveRevision, NuzlockeEvent event)
    {
        co_return journal(rom, saveRevision, event, m_journal.state().sequence + 1);
    }
    // Gives back the journaled event of `sequence` when it is this one, else journals it there.
    QCoro::Task<NuzlockeJournalEvent> recordOrReplay(
        std::string rom, std::int64_t saveRevision, NuzlockeEvent event, std::int64_t sequence)
    {
        ++replays;
        const std::string operation = m_journal.binding().operation(sequence);
        if (const std::optional<NuzlockeJournalEvent> kept = m_journal.retainedEvent(sequence, operation)) {
            requireNuzlocke(
                *kept == NuzlockeJournalEvent::make(operation, sequence, rom, saveRevision, event),
                NuzlockeError::Case::sequenceConflict);
            co_return *kept;
        }
        co_return journal(rom, saveRevision, event, sequence);
    }
    QCoro::Task<> flush()
    {
        ++flushes;
        co_return;
    }

    const std::vector<NuzlockeJournalEvent>& journaled() const { return m_journal.pending(); }

    NuzlockeBinding bound = runBinding();
    int replays = 0;
    int flushes = 0;

private:
    NuzlockeJournalEvent journal(
        const std::string& rom, std::int64_t saveRevision, const NuzlockeEvent& event, std::int64_t sequence)
    {
        return m_journal.record(m_journal.binding().operation(sequence), rom, saveRevision, event);
    }

    NuzlockeJournal m_journal;
};

const NuzlockeEncounter met = encounter();
const NuzlockeEvent started { NuzlockeEvent::EncounterStart { met } };
const NuzlockeEvent capturing { NuzlockeEvent::CaptureIntent { intent(met) } };
const prylcore::NuzlockeNativeEvent catchEvent = nativeEvent(5);

class NuzlockeCheckpointRecoveryTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override
    {
        session = std::make_unique<JournalSession>(folder() / "events");
        store = std::make_unique<NuzlockeRecoveryStore>(
            folder() / "recovery", profile, [this](JournalWriteStage stage) {
                if (stage == JournalWriteStage::temporaryCreated)
                    ++storeWrites;
            });
    }

    // The checkpoint of the catch event with `rule` reserved at `sequence`.
    Record prepare(std::optional<NuzlockeEvent> rule, std::int64_t sequence,
        std::uint32_t saveCounter = prylcoretests::sampleCheckpoint().saveCounter)
    {
        prylcore::NuzlockeNativeCheckpoint checkpoint = nativeCheckpoint(catchEvent);
        checkpoint.saveCounter = saveCounter;
        return store->prepare(runBinding(), ownerToken, catchEvent, checkpoint, 3, sequence, rule);
    }

    Record recordPending() { return runTask(NuzlockeCheckpointRecovery::recordPending(*session, *store)); }

    std::unique_ptr<JournalSession> session;
    std::unique_ptr<NuzlockeRecoveryStore> store;
    int storeWrites = 0;
};

TEST_F(NuzlockeCheckpointRecoveryTest, AnEmptyStoreHasNothingToRecover)
{
    expectRecoveryError(RecoveryRefusal::unavailable, [&] { recordPending(); });
    EXPECT_EQ(session->replays, 0);
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordOfAnotherSessionIsNotRecorded)
{
    prepare(started, 1);
    session->bound.session = identifier('5');
    expectRecoveryError(RecoveryRefusal::unavailable, [&] { recordPending(); });
    EXPECT_TRUE(session->journaled().empty());
    EXPECT_FALSE(store->current()->rulesRecorded);
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordedRecordIsGivenBackUntouched)
{
    const Record prepared = prepare(started, 1);
    store->markRulesRecorded(prepared.checkpointSHA256, 1);
    storeWrites = 0;
    EXPECT_EQ(recordPending(), store->current());
    EXPECT_EQ(session->replays, 0);
    EXPECT_EQ(storeWrites, 0);
    EXPECT_TRUE(session->journaled().empty());
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordWithoutARuleEventIsOnlyMarked)
{
    prepare(std::nullopt, 0);
    EXPECT_TRUE(recordPending().rulesRecorded);
    EXPECT_EQ(session->replays, 0);
    EXPECT_TRUE(session->journaled().empty());
}

// The first attempt journaled the rule event and died before the store heard of it: the next attempts find
// the event at its reserved sequence, so the run holds it once.
TEST_F(NuzlockeCheckpointRecoveryTest, TheRuleEventIsRecordedOnceAcrossAttempts)
{
    prepare(started, 1);
    runTask(session->recordOrReplay(fireRed, 3, started, 1));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Record recorded = recordPending();
        EXPECT_TRUE(recorded.rulesRecorded);
        ASSERT_EQ(session->journaled().size(), 1u);
        EXPECT_EQ(session->journaled()[0].sequence, 1);
        EXPECT_EQ(session->journaled()[0].event, started);
    }
    EXPECT_EQ(session->replays, 2);
}

// What the run holds when the recovery starts: the catch's intent waiting in the checkpoint's record, an
// encounter of an earlier event, or nothing.
enum class Run { capturing, inEncounter, idle };

std::vector<std::uint8_t> deliveredRecord(std::size_t size)
{
    std::vector<std::uint8_t> bytes = prylcoretests::counting(100, 50);
    bytes.resize(size);
    return bytes;
}

NuzlockeEvent finalizedInto(std::uint16_t location, std::size_t bytes)
{
    return { NuzlockeEvent::CaptureFinalized { NuzlockeCaptureFinalized::make(met.id,
        intent(met).checkpointSHA256, deliveredRecord(bytes), NuzlockeCaptureDestination::make(location)) } };
}

struct ProjectionCase {
    const char* name;
    Run run;
    std::function<void(NuzlockeNativeRecoveredSave&)> change;
    // The rule event the save shows, or the refusal.
    std::variant<std::optional<NuzlockeEvent>, RecoveryRefusal> outcome;
    std::uint32_t checkpointCounter = prylcoretests::sampleCheckpoint().saveCounter;
};

// The rebuilt save finishes the capture or the encounter the crash interrupted, and the session is sent
// its journal; a save that does not belong to the checkpoint, or contradicts the run, records nothing and
// leaves the record pending.
TEST_F(NuzlockeCheckpointRecoveryTest, TheRebuiltSaveShowsHowTheEncounterEnded)
{
    const std::vector<ProjectionCase> cases {
        { "a capture delivered into the party", Run::capturing, {}, finalizedInto(2, 100) },
        { "a capture delivered into a box", Run::capturing, [](auto& save) { save.deliveryLocation = 6; },
            finalizedInto(6, 80) },
        { "a capture the save does not show delivered", Run::capturing,
            [](auto& save) {
                save.captureDelivered = false;
                save.deliveryLocation.reset();
            },
            RecoveryRefusal::conflict },
        { "a capture of another Pokémon", Run::capturing, [](auto& save) { save.originalPokemon[0] ^= 1; },
            RecoveryRefusal::conflict },
        { "a save of the checkpoint's own counter", Run::capturing, [](auto& save) { save.saveCounter -= 1; },
            RecoveryRefusal::conflict },
        { "a save of another battle", Run::capturing, [](auto& save) { save.battleSerial = 1; },
            RecoveryRefusal::conflict },
        { "a save after the last counter", Run::capturing, {}, finalizedInto(2, 100), 0xFFFFFFFF },
        { "an encounter the crash interrupted", Run::inEncounter, {},
            NuzlockeEvent { NuzlockeEvent::EncounterEnd { met.id, NuzlockeOutcome::interrupted } } },
        { "an encounter whose save shows a capture nobody intended", Run::inEncounter,
            [](auto& save) {
                save.captureDelivered = true;
                save.deliveryLocation = 2;
            },
            RecoveryRefusal::conflict },
        { "no encounter", Run::idle, {}, std::optional<NuzlockeEvent>() },
    };
    int run = 0;
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_unique<JournalSession>(folder() / std::to_string(run) / "events");
        store.reset();
        store = std::make_unique<NuzlockeRecoveryStore>(folder() / std::to_string(run++), profile);
        if (c.run != Run::idle)
            runTask(session->record(fireRed, 3, started));
        const Record record = c.run == Run::capturing
            ? prepare(capturing, 2, c.checkpointCounter)
            : prepare(std::nullopt, c.run == Run::idle ? 0 : 1, c.checkpointCounter);
        NuzlockeNativeRecoveredSave save = rebuiltSave(catchEvent, record.checkpoint);
        save.originalPokemon = intent(met).source;
        save.deliveredPokemon = deliveredRecord(100);
        save.captureDelivered = c.run == Run::capturing;
        save.deliveryLocation = c.run == Run::capturing ? std::optional<std::uint16_t>(2) : std::nullopt;
        if (c.change)
            c.change(save);

        const std::size_t recordedBefore = c.run == Run::capturing ? 2 : session->journaled().size();
        try {
            runTask(NuzlockeCheckpointRecovery::project(save, *session, *store));
            ASSERT_TRUE(std::holds_alternative<std::optional<NuzlockeEvent>>(c.outcome)) << "no refusal";
            const std::optional<NuzlockeEvent>& shown = std::get<std::optional<NuzlockeEvent>>(c.outcome);
            ASSERT_EQ(session->journaled().size(), recordedBefore + (shown ? 1 : 0));
            if (shown)
                EXPECT_EQ(session->journaled().back().event, *shown);
            EXPECT_EQ(session->flushes, 1);
        } catch (const NuzlockeRecoveryError& error) {
            ASSERT_TRUE(std::holds_alternative<RecoveryRefusal>(c.outcome)) << error.what();
            EXPECT_EQ(error.errorCase(), std::get<RecoveryRefusal>(c.outcome));
            EXPECT_EQ(session->journaled().size(), recordedBefore);
            EXPECT_EQ(session->flushes, 0);
            EXPECT_TRUE(store->current()->rulesRecorded) << "the record's rule event was recorded";
        }
    }
}

} // namespace
