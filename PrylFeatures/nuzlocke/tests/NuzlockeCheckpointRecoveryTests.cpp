#include "PrylFeatures/nuzlocke/NuzlockeCheckpointRecovery.hpp"

#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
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

const NuzlockeEncounter met = encounter();
const NuzlockeEvent started { NuzlockeEvent::EncounterStart { met } };
const NuzlockeEvent capturing { NuzlockeEvent::CaptureIntent { intent(met) } };
const prylcore::NuzlockeNativeEvent catchEvent = nativeEvent(5);

class NuzlockeCheckpointRecoveryTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override { startRun(folder()); }

    // An open rules session and an empty recovery store in `directory`.
    void startRun(const fs::path& directory)
    {
        session.reset();
        store.reset();
        service = std::make_unique<RulesService>(profile);
        session = std::make_unique<NuzlockeSessionCoordinator>(
            directory / "session", profile, service->transport());
        runTask(session->openSession());
        store = std::make_unique<NuzlockeRecoveryStore>(
            directory / "recovery", profile, [this](JournalWriteStage stage) {
                if (stage == JournalWriteStage::temporaryCreated)
                    ++storeWrites;
            });
    }

    // The checkpoint of the catch event with `rule` reserved at `sequence`, in the open session's run unless
    // another `binding` is given.
    Record prepare(std::optional<NuzlockeEvent> rule, std::int64_t sequence,
        std::uint32_t saveCounter = prylcoretests::sampleCheckpoint().saveCounter,
        std::optional<NuzlockeBinding> binding = std::nullopt)
    {
        const NuzlockeBinding run = binding.value_or(session->binding());
        prylcore::NuzlockeNativeCheckpoint checkpoint = nativeCheckpoint(catchEvent, run);
        checkpoint.saveCounter = saveCounter;
        return store->prepare(run, ownerToken, catchEvent, checkpoint, 3, sequence, rule);
    }

    Record recordPending() { return runTask(NuzlockeCheckpointRecovery::recordPending(*session, *store)); }
    std::int64_t journaled() const { return session->currentState().sequence; }
    std::size_t sent() const { return service->runs().applied(profile); }
    // Whether the journal holds exactly `event` at `sequence`: replaying it there adds nothing.
    bool holds(const NuzlockeEvent& event, std::int64_t sequence)
    {
        const std::int64_t before = journaled();
        runTask(session->recordOrReplay(fireRed, 3, event, sequence));
        return journaled() == before;
    }

    std::unique_ptr<RulesService> service;
    std::unique_ptr<NuzlockeSessionCoordinator> session;
    std::unique_ptr<NuzlockeRecoveryStore> store;
    int storeWrites = 0;
};

TEST_F(NuzlockeCheckpointRecoveryTest, AnEmptyStoreHasNothingToRecover)
{
    expectRecoveryError(RecoveryRefusal::unavailable, [&] { recordPending(); });
    EXPECT_EQ(journaled(), 0);
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordOfAnotherSessionIsNotRecorded)
{
    prepare(started, 1, prylcoretests::sampleCheckpoint().saveCounter,
        NuzlockeBinding::make(profile, identifier('5'), 1));
    expectRecoveryError(RecoveryRefusal::unavailable, [&] { recordPending(); });
    EXPECT_EQ(journaled(), 0);
    EXPECT_FALSE(store->current()->rulesRecorded);
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordedRecordIsGivenBackUntouched)
{
    const Record prepared = prepare(started, 1);
    store->markRulesRecorded(prepared.checkpointSHA256, 1);
    storeWrites = 0;
    EXPECT_EQ(recordPending(), store->current());
    EXPECT_EQ(storeWrites, 0);
    EXPECT_EQ(journaled(), 0);
}

TEST_F(NuzlockeCheckpointRecoveryTest, ARecordWithoutARuleEventIsOnlyMarked)
{
    prepare(std::nullopt, 0);
    EXPECT_TRUE(recordPending().rulesRecorded);
    EXPECT_EQ(journaled(), 0);
}

// The first attempt journaled the rule event and died before the store heard of it: the next attempts find
// the event at its reserved sequence, so the run holds it once.
TEST_F(NuzlockeCheckpointRecoveryTest, TheRuleEventIsRecordedOnceAcrossAttempts)
{
    prepare(started, 1);
    runTask(session->recordOrReplay(fireRed, 3, started, 1));
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(recordPending().rulesRecorded);
        EXPECT_EQ(journaled(), 1);
    }
    EXPECT_TRUE(holds(started, 1));
    runTask(session->flush());
    EXPECT_EQ(sent(), 1u);
}

// The app stopped once the record of an encounter's start was written and before the journal took the start.
// The session the recovery opens takes no new encounter, yet it journals the record's start, which the
// rebuilt save then ends as interrupted: the run holds the encounter as it would had the app stopped later.
TEST_F(NuzlockeCheckpointRecoveryTest, AStartTheJournalMissedIsRecoveredAndEndedAsInterrupted)
{
    const Record record = prepare(started, 1);
    session.reset();
    session
        = std::make_unique<NuzlockeSessionCoordinator>(folder() / "session", profile, service->transport());
    runTask(session->openRecoverySession());
    NuzlockeNativeRecoveredSave save = rebuiltSave(catchEvent, record.checkpoint);
    save.captureDelivered = false;
    save.deliveryLocation.reset();
    runTask(NuzlockeCheckpointRecovery::project(save, *session, *store));
    EXPECT_TRUE(store->current()->rulesRecorded);
    EXPECT_TRUE(holds({ NuzlockeEvent::EncounterEnd { met.id, NuzlockeOutcome::interrupted } }, 2))
        << "the start, then its end";
    EXPECT_FALSE(session->currentState().active);
    EXPECT_EQ(sent(), 2u);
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
        startRun(folder() / std::to_string(run++));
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

        const std::int64_t recordedBefore = c.run == Run::capturing ? 2 : journaled();
        try {
            runTask(NuzlockeCheckpointRecovery::project(save, *session, *store));
            ASSERT_TRUE(std::holds_alternative<std::optional<NuzlockeEvent>>(c.outcome)) << "no refusal";
            const std::optional<NuzlockeEvent>& shown = std::get<std::optional<NuzlockeEvent>>(c.outcome);
            ASSERT_EQ(journaled(), recordedBefore + (shown ? 1 : 0));
            EXPECT_EQ(sent(), static_cast<std::size_t>(journaled())) << "the journal was not sent";
            if (shown)
                EXPECT_TRUE(holds(*shown, journaled()));
        } catch (const NuzlockeRecoveryError& error) {
            ASSERT_TRUE(std::holds_alternative<RecoveryRefusal>(c.outcome)) << error.what();
            EXPECT_EQ(error.errorCase(), std::get<RecoveryRefusal>(c.outcome));
            EXPECT_EQ(journaled(), recordedBefore);
            EXPECT_EQ(sent(), 0u);
            EXPECT_TRUE(store->current()->rulesRecorded) << "the record's rule event was recorded";
        }
    }
}

} // namespace
