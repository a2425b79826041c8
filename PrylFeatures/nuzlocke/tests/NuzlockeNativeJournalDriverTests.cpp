/*
 * Plays native events into the journal driver and checks, after each one, the three places that
 * hold a run: the session's journal, the recovery store and the service that receives sent events.
 * The fixture keeps session and store in a temporary folder, and the drivers are built over both,
 * so a second driver or a reopened session continues from the same files. A driver has to be
 * prepared before it processes events. Journaling and sending are separate: an ordinary event
 * waits in the journal for a flush, while an authorised start is sent within the call. Refusals
 * are compared by error case, together with the counts that must not move.
 */
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeDriverTestEvents.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace prylfeatures;
using namespace nuzlocketest;
using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using pryltrade::fixtures::MonFields;
using testsupport::runTask;

namespace {

// The run's profile, not the namespace of the record fixtures.
using nuzlocketest::profile;

using SessionCase = NuzlockeSessionError::Case;
using RecoveryCase = NuzlockeRecoveryError::Case;
using RuleCase = NuzlockeError::Case;
using Kind = NuzlockeNativeEvent::Kind;

// The rules are a function-local static built once from the FireRed tables, so the reference
// outlives the drivers that receive it.
const NuzlockeSpeciesRules& speciesRules()
{
    return fireRedRules();
}

// The start, the capture and the expected end all derive from this one encounter, so they carry
// the same id and belong together in the journal.
const NuzlockeEncounter leftOpen = encounter();
const NuzlockeEvent leftOpenStart { NuzlockeEvent::EncounterStart { leftOpen } };
const NuzlockeEvent leftOpenCapture { NuzlockeEvent::CaptureIntent { intent(leftOpen) } };
// This is the end that preparing is expected to write; the test compares it with the journal entry
// instead of recording it itself.
const NuzlockeEvent leftOpenInterrupted { NuzlockeEvent::EncounterEnd {
    leftOpen.id, NuzlockeOutcome::interrupted } };

using Refusal = DriverRefusal;
// Drivers are built with this value, and an event whose nativeGeneration differs from it is
// refused with invalidBinding.
constexpr std::uint64_t generation = driverGeneration;

// The fixture owns session and store while the tests own their drivers as locals, so a driver is
// destroyed before the objects it was given.
class NuzlockeNativeJournalDriverTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override
    {
        // The store has its own subfolder and openSession() does not rebuild it, so its record
        // survives the restart that a test plays by opening the session again.
        openSession();
        store = std::make_unique<NuzlockeRecoveryStore>(folder() / "recovery", profile);
    }

    // The rules session of a process that starts (again) on the folder; every write of its files fails
    // while `failWrites` is set.
    void openSession()
    {
        // The old coordinator is destroyed first. Assigning the new one directly would construct
        // it while the old one still lived on the same folder.
        session.reset();
        session = std::make_unique<NuzlockeSessionCoordinator>(
            folder() / "session", profile, service.transport(), [this](pryltradestorage::JournalWriteStage) {
                // The flag is read through `this` at each write, so a test can switch failures on
                // after the session was opened and off again before a restart.
                if (failWrites)
                    throw pryltradestorage::TradeJournalError(pryltradestorage::TradeJournalError::Case::io);
            });
        runTask(session->openSession());
    }
    // Gives a driver that is ready to process events. The token decides whose driver it is, which
    // matters when a stored record is to be finished by its owner.
    std::unique_ptr<NuzlockeNativeJournalDriver> preparedDriver(const std::string& token = ownerToken)
    {
        auto driver = std::make_unique<NuzlockeNativeJournalDriver>(
            *session, speciesRules(), generation, token, store.get());
        // Preparing uses revision 3, the same one the tests pass with their events.
        runTask(driver->prepareColdOwner(3));
        return driver;
    }
    // Pairs the event with a checkpoint made from that same event. Tests that need a missing or
    // foreign checkpoint call the driver's own process() instead.
    NuzlockeNativeDecision process(NuzlockeNativeJournalDriver& driver, const NuzlockeNativeEvent& event,
        std::optional<std::string> authorization = std::nullopt)
    {
        return runTask(driver.process(event, 3, nativeCheckpoint(event), std::move(authorization)));
    }
    // The wire kinds of the rule events sent, in order.
    std::vector<std::string> sentKinds() const
    {
        // Parses the bodies the service received; requests with another action than "event" are
        // passed over, so the result can be compared directly with the expected rules.
        std::vector<std::string> kinds;
        for (const auto& body : service.sent) {
            const auto request = nlohmann::json::parse(body.begin(), body.end());
            if (request.at("action") == "event")
                kinds.push_back(request.at("event").at("kind"));
        }
        return kinds;
    }

    // Leaves the driver unprepared, for the tests whose subject is the preparation itself.
    std::unique_ptr<NuzlockeNativeJournalDriver> makeDriver()
    {
        return std::make_unique<NuzlockeNativeJournalDriver>(
            *session, speciesRules(), generation, ownerToken, store.get());
    }
    // Writes to the session directly, past any driver, to stand for what an earlier game left
    // behind. It records under revision 3 while those tests prepare with 4, so the two revisions
    // can be told apart.
    void recordRun(const std::vector<NuzlockeEvent>& events)
    {
        for (const NuzlockeEvent& event : events)
            runTask(session->record(fireRed, 3, event));
    }
    // The sequence starts at 0 and grows by one per recorded event, so it serves as the number of
    // journaled events.
    std::int64_t journaled() const { return session->currentState().sequence; }
    // Counts what the service applied for this profile, not the requests made; a send that fails
    // beforehand adds nothing.
    std::size_t sent() const { return service.runs().applied(profile); }

    // Declared before the session because the session is built on its transport. Members are
    // destroyed in reverse order, so the service also outlives the session.
    RulesService service { profile };
    bool failWrites = false;
    std::unique_ptr<NuzlockeSessionCoordinator> session;
    std::unique_ptr<NuzlockeRecoveryStore> store;
};

// Each refused row breaks one argument and leaves the other valid. The capitals row has 32
// characters, so its letter case is what gets it refused, not its length.
TEST_F(NuzlockeNativeJournalDriverTest, ADriverNeedsAGenerationAndAnOwnerTokenThatIsAnIdentifier)
{
    const struct {
        const char* name;
        std::uint64_t generation;
        std::string token;
    } refused[] = {
        { "generation 0", 0, ownerToken },
        { "a token one character short", 1, ownerToken.substr(1) },
        { "a token in capitals", 1, std::string(32, 'A') },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        expectError(NuzlockeError::Case::invalidBinding, [&] {
            NuzlockeNativeJournalDriver(*session, speciesRules(), c.generation, c.token, store.get());
        });
    }
    // A driver may be constructed without a recovery store: the null pointer is accepted here.
    EXPECT_NO_THROW(NuzlockeNativeJournalDriver(*session, speciesRules(), 1, ownerToken, nullptr));
}

// With no encounter left open there is nothing to end, so the journal stays at sequence 0.
TEST_F(NuzlockeNativeJournalDriverTest, PreparingWithoutAnOpenEncounterRecordsNothing)
{
    const auto driver = makeDriver();
    runTask(driver->prepareColdOwner(4));
    EXPECT_EQ(journaled(), 0);
}

// The encounter an earlier game session left open ends as interrupted, on the encounter's own cartridge
// and the running save's revision, and waits in the journal for the owner's flush.
TEST_F(NuzlockeNativeJournalDriverTest, PreparingEndsTheEncounterAnEarlierGameLeftOpenOnceWithoutSending)
{
    // The earlier game's start takes sequence 1, recorded under revision 3.
    recordRun({ leftOpenStart });
    const auto driver = makeDriver();
    runTask(driver->prepareColdOwner(4));
    // Two entries: the start at 1 and the interruption that preparing added at 2.
    ASSERT_EQ(journaled(), 2);
    EXPECT_FALSE(session->currentState().active);
    // Replaying the expected end at sequence 2 returns the entry that is already there. Were it
    // different, the check would fail; the unchanged count of 2 afterwards shows that nothing was
    // appended instead.
    EXPECT_EQ(
        runTask(session->recordOrReplay(fireRed, 4, leftOpenInterrupted, 2)).event, leftOpenInterrupted);
    EXPECT_EQ(journaled(), 2) << "the encounter's end differs from the one expected";
    EXPECT_EQ(sent(), 0u);

    // Preparing succeeds once per driver. A second call is refused and must not write a second
    // end.
    EXPECT_EQ(failureOf<NuzlockeSessionError>(driver->prepareColdOwner(4)), SessionCase::operationInProgress);
    EXPECT_EQ(journaled(), 2);
}

// A pending capture must be recovered from its checkpoint first; the driver stays unprepared, so the
// owner may prepare it again once the capture is recovered.
TEST_F(NuzlockeNativeJournalDriverTest, PreparingIsRefusedWhileACaptureIsPending)
{
    recordRun({ leftOpenStart, leftOpenCapture });
    const auto driver = makeDriver();
    // The second attempt has to give the same error as the first. An operationInProgress here
    // would mean that the refused call had marked the driver as prepared.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(failureOf<NuzlockeRecoveryError>(driver->prepareColdOwner(4)), RecoveryCase::unavailable);
    EXPECT_EQ(journaled(), 2);
}

// A run told by its native events: each step's decision, and the rule event it journals and the service
// accepts by its own rules, or none.
TEST_F(NuzlockeNativeJournalDriverTest, EachNativeEventGetsItsDecisionAndAtMostOneRuleEvent)
{
    // Deaths and wipes are accepted for a Pokémon at 0 HP, so both of those steps carry this
    // record.
    const MonFields fainted = ivysaur([](auto& mon) { mon.currentHP = 0; });
    const struct {
        const char* name;
        NuzlockeNativeEvent event;
        // The flee is told without a checkpoint, which shows that an encounter's end does not need
        // one, while a catch does.
        bool withCheckpoint;
        std::optional<std::string> authorization;
        // The first value is set for starts alone: true for a new line or an authorised start,
        // false for a line that was already caught. The third is true for the wipe, the one step
        // here that ends the run.
        NuzlockeNativeDecision decision;
        // Empty for the battle that ends as a capture, because the delivery before it has already
        // finalized that encounter.
        std::optional<std::string> rule;
    } steps[] = {
        { "a wild encounter begins", monEvent(1, Kind::wildStart, 9), true, std::nullopt,
            { true, false, false }, "encounter_start" },
        { "it is caught", monEvent(2, Kind::caught, 9), true, std::nullopt, { std::nullopt, false, false },
            "capture_intent" },
        { "the catch goes into a box", monEvent(3, Kind::captureDelivered, 9), true, std::nullopt,
            { std::nullopt, true, false }, "capture_finalized" },
        { "its battle ends as a capture", battleEnd(4, 9, 7), true, std::nullopt,
            { std::nullopt, true, false }, std::nullopt },
        { "an encounter of a caught line", monEvent(5, Kind::wildStart, 10), true, std::nullopt,
            { false, false, false }, "encounter_start" },
        { "it flees, told without a checkpoint", battleEnd(6, 10, 4), false, std::nullopt,
            { std::nullopt, true, false }, "encounter_end" },
        { "an authorised encounter of a caught line", monEvent(7, Kind::wildStart, 11), true, identifier('7'),
            { true, false, false }, "encounter_start" },
        { "it is defeated", battleEnd(8, 11, 1), true, std::nullopt, { std::nullopt, true, false },
            "encounter_end" },
        { "poison takes a last hit point", monEvent(9, Kind::death, 11, record(fainted)), true, std::nullopt,
            { std::nullopt, true, false }, "death" },
        { "the party is down", monEvent(10, Kind::wipe, 11, record(fainted)), true, std::nullopt,
            { std::nullopt, true, true }, "wipe" },
    };
    const auto driver = preparedDriver();
    std::vector<std::string> rules;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::int64_t before = journaled();
        // Kept for the step without a checkpoint, which must leave the previous record in place.
        const std::optional<NuzlockeRecoveryRecord> recordBefore = store->current();
        const auto checkpoint
            = step.withCheckpoint ? std::optional(nativeCheckpoint(step.event)) : std::nullopt;
        const NuzlockeNativeDecision decision
            = runTask(driver->process(step.event, 3, checkpoint, step.authorization));
        EXPECT_EQ(decision, step.decision);
        EXPECT_EQ(journaled(), before + (step.rule ? 1 : 0));
        // `rules` still holds the earlier steps here, and all of them have been flushed. Before
        // the authorised start there are five rules from six steps, so the service must show 5 + 1
        // = 6 events without a flush.
        EXPECT_EQ(sent(), rules.size() + (step.authorization ? 1 : 0))
            << "only an authorised start is sent at once";
        if (checkpoint) {
            // The record is replaced even when no rule results. At the fourth step the journal
            // stays at 3, and the new record is still marked as recorded, with rulesSequence 3.
            const std::optional<NuzlockeRecoveryRecord> stored = store->current();
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->event, step.event);
            EXPECT_TRUE(stored->rulesRecorded);
            EXPECT_EQ(stored->rulesSequence, journaled());
        } else {
            EXPECT_EQ(store->current(), recordBefore);
        }
        if (step.rule)
            rules.push_back(*step.rule);
        // Flushing after each step gives the next one a known base for sent(). It also shows that
        // an authorised start is not sent twice, since sentKinds() would then list it twice.
        runTask(session->flush());
        EXPECT_EQ(sentKinds(), rules);
    }
    // The wipe ends the run, so it has to stay the last step of the table.
    EXPECT_TRUE(session->currentState().ended);
}

// Whatever refuses an event, the journal, the recovery store and the service keep the run as it was, and
// the driver takes the right event next.
TEST_F(NuzlockeNativeJournalDriverTest, RefusedEventsLeaveTheRunAsItWas)
{
    const auto driver = preparedDriver();
    // Sequence 2 is refused on a fresh driver and leaves it usable: sequence 1 is accepted right
    // after it.
    const NuzlockeNativeEvent secondFirst = monEvent(2, Kind::wildStart, 9);
    EXPECT_EQ(refusalOf(driver->process(secondFirst, 3, nativeCheckpoint(secondFirst), std::nullopt)),
        Refusal(RuleCase::sequenceConflict))
        << "a session's first event is its sequence 1";
    // Opens battle 9 and takes sequence 1, so the refusals below meet a run with an active
    // encounter that expects sequence 2.
    process(*driver, monEvent(1, Kind::wildStart, 9));
    // The valid next event. Several rows change a single field of it or its company, and it is
    // accepted unchanged after the loop.
    const NuzlockeNativeEvent theCatch = monEvent(2, Kind::caught, 9);
    const struct {
        const char* name;
        NuzlockeNativeEvent event;
        // Rows without a checkpoint also show the order of the checks. A catch from another
        // cartridge gives invalidBinding, not unavailable, so the binding is examined before the
        // missing checkpoint.
        std::optional<NuzlockeNativeCheckpoint> checkpoint;
        std::optional<std::string> authorization;
        Refusal refusal;
    } refused[] = {
        { "a malformed event", changed(theCatch, [](auto& e) { e.partyCount = 7; }), std::nullopt,
            std::nullopt, prylcore::NuzlockeNativeEventError::Case::invalid },
        { "an authorisation with a catch", theCatch, nativeCheckpoint(theCatch), identifier('7'),
            RuleCase::invalidEvent },
        { "an authorisation that is no identifier", monEvent(2, Kind::wildStart, 10),
            nativeCheckpoint(monEvent(2, Kind::wildStart, 10)), "7", RuleCase::invalidEvent },
        { "another cartridge generation", changed(theCatch, [](auto& e) { e.generation = 5; }),
            nativeCheckpoint(theCatch), std::nullopt, RuleCase::invalidBinding },
        { "another cartridge", changed(theCatch, [](auto& e) { e.rom = emerald; }), std::nullopt,
            std::nullopt, RuleCase::invalidBinding },
        { "another native layer generation", changed(theCatch, [](auto& e) { e.nativeGeneration = 3; }),
            std::nullopt, std::nullopt, RuleCase::invalidBinding },
        { "another event under the last sequence", monEvent(1, Kind::wildStart, 10), std::nullopt,
            std::nullopt, RuleCase::sequenceConflict },
        { "a skipped sequence", monEvent(3, Kind::caught, 9), nativeCheckpoint(monEvent(3, Kind::caught, 9)),
            std::nullopt, RuleCase::sequenceConflict },
        { "a catch without its checkpoint", theCatch, std::nullopt, std::nullopt, RecoveryCase::unavailable },
        { "the checkpoint of another event", theCatch, nativeCheckpoint(monEvent(3, Kind::caught, 9)),
            std::nullopt, prylcore::NuzlockeNativeEventError::Case::invalid },
        { "a second start of the battle", monEvent(2, Kind::wildStart, 9),
            nativeCheckpoint(monEvent(2, Kind::wildStart, 9)), std::nullopt, RuleCase::encounterInProgress },
        { "a catch of another Pokémon",
            monEvent(2, Kind::caught, 9, record(ivysaur([](auto& mon) { mon.personality = 7; }))),
            nativeCheckpoint(theCatch), std::nullopt, RuleCase::encounterMissing },
    };
    const std::optional<NuzlockeRecoveryRecord> recordBefore = store->current();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(driver->process(c.event, 3, c.checkpoint, c.authorization)), c.refusal);
        // The one entry is the start. It was not flushed, which is why the service must still show
        // 0.
        EXPECT_EQ(journaled(), 1);
        EXPECT_EQ(store->current(), recordBefore);
        EXPECT_EQ(sent(), 0u);
    }
    // Accepting the catch shows that none of the refusals used up sequence 2 or left the driver
    // busy.
    EXPECT_EQ(process(*driver, theCatch), (NuzlockeNativeDecision { std::nullopt, false, false }));
    EXPECT_EQ(journaled(), 2);

    // This driver is new and was not prepared. Even a first event with sequence 1 is refused until
    // prepareColdOwner() has run.
    const auto unprepared = std::make_unique<NuzlockeNativeJournalDriver>(
        *session, speciesRules(), generation, identifier('b'), store.get());
    EXPECT_EQ(refusalOf(unprepared->process(monEvent(1, Kind::wildStart, 10), 3, std::nullopt, std::nullopt)),
        Refusal(SessionCase::operationInProgress));
}

TEST_F(NuzlockeNativeJournalDriverTest, TheLastEventAgainGetsTheSameDecisionWithoutTouchingTheRun)
{
    const auto driver = preparedDriver();
    const NuzlockeNativeEvent start = monEvent(1, Kind::wildStart, 9);
    const NuzlockeNativeDecision decision = process(*driver, start);
    const std::optional<NuzlockeRecoveryRecord> stored = store->current();
    // The repeat carries no checkpoint and is still answered. Equality of the whole event decides:
    // a different event under the same sequence is a sequenceConflict, as the refused events show.
    EXPECT_EQ(runTask(driver->process(start, 3, std::nullopt, std::nullopt)), decision);
    EXPECT_EQ(journaled(), 1);
    EXPECT_EQ(store->current(), stored);
}

// The owner may not present the next event while the authorised start still waits on the service.
TEST_F(NuzlockeNativeJournalDriverTest, AnEventWhileAnotherWaitsIsRefusedNotQueued)
{
    const auto driver = preparedDriver();
    // Set before the start is presented, so that the send inside process() does not finish at
    // once.
    service.deferred = true;
    const NuzlockeNativeEvent start = monEvent(1, Kind::wildStart, 9);
    // A QCoro task runs as soon as it is called, up to its first suspension. The start is
    // therefore under way while the test holds the task without waiting for it.
    QCoro::Task<NuzlockeNativeDecision> starting
        = driver->process(start, 3, nativeCheckpoint(start), identifier('7'));
    const NuzlockeNativeEvent theCatch = monEvent(2, Kind::caught, 9);
    EXPECT_EQ(refusalOf(driver->process(theCatch, 3, nativeCheckpoint(theCatch), std::nullopt)),
        Refusal(SessionCase::operationInProgress));
    // The first call finishes with its own decision, undisturbed by the refusal in between.
    EXPECT_EQ(runTask(std::move(starting)), (NuzlockeNativeDecision { true, false, false }));
    EXPECT_EQ(sent(), 1u);
    // The refused catch did not use up its sequence, so the same event is accepted once the start
    // is done.
    EXPECT_EQ(process(*driver, theCatch), (NuzlockeNativeDecision { std::nullopt, false, false }));
}

// The checkpoint is stored before the journal is written; when that write fails, the same owner finishes
// the event under the record's sequence after a restart, and another owner's driver never takes the record
// for its own.
TEST_F(NuzlockeNativeJournalDriverTest, ACheckpointWhoseRuleWasNotJournaledIsFinishedByItsOwnerOnly)
{
    const NuzlockeNativeEvent start = monEvent(1, Kind::wildStart, 9);
    {
        // The block destroys the driver before openSession() replaces the session it was built on.
        const auto driver = preparedDriver();
        // Failures begin after the preparation, so the event's own journal write is the one that
        // breaks.
        failWrites = true;
        EXPECT_EQ(refusalOf(driver->process(start, 3, nativeCheckpoint(start), std::nullopt)),
            Refusal(RuleCase::journalCorrupt));
        // Writes work again before the session is reopened and the event is presented anew.
        failWrites = false;
    }
    // The record outlives the failed write: it is not marked as recorded but already holds the
    // rule event to be finished.
    const std::optional<NuzlockeRecoveryRecord> stored = store->current();
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->rulesRecorded);
    ASSERT_TRUE(stored->rulesEvent);
    openSession();
    // The failed write left nothing behind, so the reopened journal starts empty.
    EXPECT_EQ(journaled(), 0);

    // Another token gets a conflict, and both journal and record stay as they were, so the
    // rightful owner can still finish the event.
    EXPECT_EQ(
        refusalOf(preparedDriver(identifier('b'))->process(start, 3, nativeCheckpoint(start), std::nullopt)),
        Refusal(RecoveryCase::conflict));
    EXPECT_EQ(journaled(), 0);
    EXPECT_EQ(store->current(), stored);

    // Built with the default token, the one under which the record was stored.
    const auto again = preparedDriver();
    EXPECT_EQ(process(*again, start), (NuzlockeNativeDecision { true, false, false }));
    EXPECT_EQ(journaled(), 1);
    EXPECT_TRUE(store->current()->rulesRecorded);
    // Replaying the stored rule at sequence 1 shows that the journal holds exactly that rule, not
    // a newly made one; an append would raise the count to 2.
    EXPECT_EQ(
        runTask(session->recordOrReplay(fireRed, 3, *stored->rulesEvent, 1)).event, *stored->rulesEvent);
    EXPECT_EQ(journaled(), 1) << "the journaled start differs from the stored one";
}

// A start journaled and marked whose send failed is presented again: the record's rule is confirmed in the
// journal, not translated again against a run that already holds it, and sent.
TEST_F(NuzlockeNativeJournalDriverTest, AnAuthorisedStartWhoseSendFailedIsSentWhenPresentedAgain)
{
    const auto driver = preparedDriver();
    const NuzlockeNativeEvent start = monEvent(1, Kind::wildStart, 9);
    // Fails requests that carry a rule event and lets other actions through, so the journaling
    // before the send is unaffected.
    service.beforeService = [](const nlohmann::json& body) {
        if (body.at("action") == "event")
            throw std::runtime_error("the connection dropped");
    };
    // The transport's error reaches the caller as it is. By then the start is journaled and its
    // record marked, because sending comes last.
    EXPECT_THROW(process(*driver, start, identifier('7')), std::runtime_error);
    EXPECT_EQ(journaled(), 1);
    EXPECT_TRUE(store->current()->rulesRecorded);

    service.beforeService = nullptr;
    // The same sequence is accepted again because the failed call did not complete the event.
    EXPECT_EQ(process(*driver, start, identifier('7')), (NuzlockeNativeDecision { true, false, false }));
    // One journal entry and one applied event after two presentations: the repeat sent the
    // existing entry and wrote no second one.
    EXPECT_EQ(journaled(), 1);
    EXPECT_EQ(sent(), 1u);
}

} // namespace
