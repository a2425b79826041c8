/*
 * Runs a NuzlockeSessionCoordinator on a temporary folder against a rules service that runs in the
 * test. Events first go into a journal in the folder and reach the service on a flush or a close,
 * while a session file keeps the phase, so that a restarted coordinator can finish what was cut
 * short. The tests tamper with replies, drop requests, fail writes and restart on the same folder,
 * then compare the requests sent, the stored file and both sides' run state. The later fixture
 * covers the replay of encounters on a replacement cartridge.
 */
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "tests/service/FakeDevices.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <fstream>
#include <iterator>

using namespace prylfeatures;
using namespace nuzlocketest;
using Coordinator = NuzlockeSessionCoordinator;
using Event = NuzlockeEvent;
using SessionCase = NuzlockeSessionError::Case;
using RuleCase = NuzlockeError::Case;
using testsupport::runTask;

namespace {

// A death needs no encounter and stays allowed after the run has ended, which makes it a useful
// event for recovery sessions and for replays that must be refused.
const Event pikachuFainted { Event::Death { { 0x01020304, 0x05060708, false }, 25, NuzlockeCause::battle } };

// Holds the service and the coordinator under test. The service outlives a restart, so it keeps
// its run and its list of requests while the coordinator starts again from the folder.
class NuzlockeSessionCoordinatorTest : public testsupport::TemporaryFolderTest {
protected:
    void SetUp() override { coordinator = make(); }

    // The fault hook is called at the stages of a journal write and can throw to simulate a
    // failing disk; by default there is none.
    std::unique_ptr<Coordinator> make(pryltradestorage::JournalFault fault = {})
    {
        return std::make_unique<Coordinator>(folder(), profile, service.transport(), std::move(fault));
    }
    // The coordinator of a process that starts again on the folder.
    void restart()
    {
        // The old coordinator has to be gone first. Assigning make() alone would build the new one
        // on the folder while the old one still exists.
        coordinator.reset();
        coordinator = make();
    }

    NuzlockeServerSnapshot open() { return runTask(coordinator->openSession()); }
    NuzlockeJournalEvent record(const Event& event, std::int64_t saveRevision = 0)
    {
        return runTask(coordinator->record(fireRed, saveRevision, event));
    }
    // Records the run's events up to `sequence`.
    void recordThrough(std::int64_t sequence)
    {
        // Starts after the last journaled event, so repeated calls carry on: recordThrough(2)
        // after recordThrough(1) adds just event 2.
        for (std::int64_t next = coordinator->currentState().sequence + 1; next <= sequence; ++next)
            record(fleeingRunEvent(next));
    }
    NuzlockeServerSnapshot flush() { return runTask(coordinator->flush()); }

    // Runs the task and gives the case of the session error it failed with. The tests use it for
    // refusals by the coordinator itself, and ruleFailure for those by the rules of the run.
    template <typename Value> std::optional<SessionCase> sessionFailure(QCoro::Task<Value> task)
    {
        return failureOf<NuzlockeSessionError>(std::move(task));
    }
    template <typename Value> std::optional<RuleCase> ruleFailure(QCoro::Task<Value> task)
    {
        return failureOf<NuzlockeError>(std::move(task));
    }

    // Reads the session file from disk instead of asking the coordinator, so a test sees what a
    // restarted process would find. The metadata is JSON, encoded as base64 inside the payload of
    // a JSON envelope.
    NuzlockeSessionMetadata stored() const
    {
        std::ifstream in(folder() / Coordinator::metadataName, std::ios::binary);
        const nlohmann::json envelope = nlohmann::json::parse(in);
        const auto payload = prylcore::base64Decoded(envelope.at("payload").get<std::string>()).value();
        return nlohmann::json::parse(payload.begin(), payload.end()).get<NuzlockeSessionMetadata>();
    }
    // Counts the events the service has applied, not the requests it got: an event sent again
    // after a lost answer adds nothing.
    std::size_t applied() const { return service.runs().applied(profile); }
    // The bodies sent from request `from` on.
    std::vector<std::string> actionsFrom(std::size_t from) const
    {
        // `from` is a count of requests taken earlier and must not exceed the present one, or the
        // iterators would run past the end.
        const std::vector<std::string> all = service.actions();
        return { all.begin() + static_cast<std::ptrdiff_t>(from), all.end() };
    }

    // Declared before the coordinator and so destroyed after it, since the coordinator holds a
    // transport that leads to this service.
    RulesService service { profile };
    std::unique_ptr<Coordinator> coordinator;
};

TEST_F(NuzlockeSessionCoordinatorTest, EventsReachTheServiceOneAtATimeAndTheSessionClosesOnlyWhenBothAgree)
{
    const NuzlockeServerSnapshot opened = open();
    // The session is optional in a snapshot and is dereferenced on the next line.
    ASSERT_TRUE(opened.session);
    EXPECT_EQ(coordinator->binding(), NuzlockeBinding::make(profile, *opened.session, 1));
    // The coordinator asks for the service's state before it opens a session, as the open request
    // depends on it.
    EXPECT_EQ(service.actions(), (std::vector<std::string> { "state", "open_session" }));
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::open);
    // From now on a missing journal counts as an error and not as a first start.
    EXPECT_TRUE(stored().journalExpected);

    recordThrough(4);
    EXPECT_EQ(applied(), 0u) << "recording sent something";
    const std::size_t before = service.sent.size();
    const NuzlockeServerSnapshot flushed = flush();
    EXPECT_EQ(actionsFrom(before), std::vector<std::string>(4, "event"));
    for (std::int64_t sequence = 1; sequence <= 4; ++sequence) {
        // Sequence 1 is the first request after `before`, hence the minus one. The loop shows that
        // the events left in journal order, one per request.
        const auto& body = service.sent[before + static_cast<std::size_t>(sequence) - 1];
        EXPECT_EQ(nlohmann::json::parse(body.begin(), body.end()).at("sequence"), sequence);
    }
    EXPECT_EQ(flushed.sequence, 4);
    EXPECT_EQ(applied(), 4u);
    // The two sides reached their state separately, one by journaling and the other by applying
    // requests, so equality here checks the rules on both.
    EXPECT_EQ(NuzlockeRunState::fromServer(flushed), coordinator->currentState());

    const std::size_t beforeClose = service.sent.size();
    const NuzlockeServerSnapshot closed = runTask(coordinator->closeSession());
    // Nothing is pending after the flush, so the close sends no event. It asks for the state
    // before closing, because a session may be closed only when both sides agree.
    EXPECT_EQ(actionsFrom(beforeClose), (std::vector<std::string> { "state", "state", "close_session" }));
    EXPECT_FALSE(closed.session);
    const NuzlockeSessionMetadata file = stored();
    EXPECT_EQ(file.phase, NuzlockeSessionPhase::closed);
    // A closed session keeps its binding in the file, although the coordinator no longer offers
    // one.
    EXPECT_EQ(file.binding, NuzlockeBinding::make(profile, *opened.session, 1));
    EXPECT_FALSE(file.journalExpected);
    // Once closed, the coordinator has no live run: reading fails just as a flush does.
    EXPECT_THROW(coordinator->currentState(), NuzlockeSessionError);
    EXPECT_THROW(coordinator->binding(), NuzlockeSessionError);
    EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::notConnected);

    // The next open starts a new session that goes on from the service's run.
    const NuzlockeServerSnapshot reopened = open();
    EXPECT_NE(reopened.session, opened.session);
    // The new session has a journal of its own, yet the run goes on at sequence 4 with the areas
    // and lines from before.
    EXPECT_EQ(coordinator->currentState(), NuzlockeRunState::fromServer(flushed));
}

TEST_F(NuzlockeSessionCoordinatorTest, OpenReplyThatDoesNotAnswerTheRequestLeavesItStoredToSendAgain)
{
    // One byte over the limit, the smallest size that must be refused.
    const std::size_t tooLarge = NuzlockeLimits::responseBytes + 1;
    const struct {
        const char* reply;
        std::function<void(nlohmann::json&)> change;
        SessionCase failure;
    } cases[] = {
        { "of another profile", [](nlohmann::json& reply) { reply["profile"] = identifier('e'); },
            SessionCase::invalidResponse },
        { "without the operation", [](nlohmann::json& reply) { reply.erase("operation"); },
            SessionCase::invalidResponse },
        { "of another operation", [](nlohmann::json& reply) { reply["operation"] = identifier('e'); },
            SessionCase::invalidResponse },
        { "empty", [](nlohmann::json& reply) { reply = nlohmann::json::object(); },
            SessionCase::invalidResponse },
        { "one byte too large",
            [&](nlohmann::json& reply) {
                // The empty member is added first so that its name, quotes and comma are counted
                // by dump(). If the reply then has 600 bytes, the padding gets tooLarge - 600
                // letters, one byte each, and the total is exactly tooLarge.
                reply["padding"] = "";
                reply["padding"] = std::string(tooLarge - reply.dump().size(), 'x');
            },
            SessionCase::invalidResponse },
        { "at another save revision", [](nlohmann::json& reply) { reply["save_revision"] = 7; },
            SessionCase::invalidResponse },
        { "at another sequence", [](nlohmann::json& reply) { reply["sequence"] = 1; },
            SessionCase::invalidResponse },
        { "naming no session", [](nlohmann::json& reply) { reply.erase("session"); },
            SessionCase::invalidResponse },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.reply);
        // Without a folder the next coordinator knows nothing of the previous case and sends a new
        // open.
        std::filesystem::remove_all(folder());
        restart();
        service.tamper = [&](nlohmann::json& reply) {
            // Only replies to an operation are changed. The state reply that comes before the open
            // has none and must pass, or the open would not be sent at all.
            if (reply.contains("operation"))
                refused.change(reply);
        };
        const std::size_t before = service.sent.size();
        EXPECT_EQ(sessionFailure(coordinator->openSession()), refused.failure);
        // The file stays at "opening": the service may have opened the session although its reply
        // was unusable, so the request can't be forgotten.
        EXPECT_EQ(stored().phase, NuzlockeSessionPhase::opening);
        const std::vector<std::uint8_t> first = service.sent.back();

        service.tamper = nullptr;
        restart();
        open();
        // Three requests in total: the state and the refused open from before, then the repeated
        // open. No second state request comes before it.
        EXPECT_EQ(service.sent.size(), before + 3) << "the stored open was not sent alone";
        // The same bytes include the same operation, so the service can recognise the repeat and
        // need not open a second session.
        EXPECT_EQ(service.sent.back(), first);
        EXPECT_EQ(stored().phase, NuzlockeSessionPhase::open);
    }
}

TEST_F(NuzlockeSessionCoordinatorTest, ResumedOpenMustNameTheSameSession)
{
    open();
    // The session was left open, so the next open resumes it instead of asking for a new one.
    restart();
    service.tamper = [](nlohmann::json& reply) {
        if (reply.contains("operation"))
            reply["session"] = identifier('e');
    };
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::invalidResponse);
    // The request has to name the stored session, and a reply that names a different one must not
    // replace it.
    const auto body = nlohmann::json::parse(service.sent.back().begin(), service.sent.back().end());
    EXPECT_EQ(body.at("resume_session"), stored().binding->session);
}

TEST_F(NuzlockeSessionCoordinatorTest, TerminalRunOpensOnlyForRecovery)
{
    open();
    record({ Event::Wipe { NuzlockeCause::whiteout } });
    flush();
    restart();
    // Stays in place for the rest of the test, so the recovery session, too, works against a
    // service that calls the run terminal.
    service.tamper = [](nlohmann::json& reply) { reply["terminal"] = true; };
    const NuzlockeSessionMetadata before = stored();
    EXPECT_EQ(ruleFailure(coordinator->openSession()), RuleCase::runEnded);
    // A refused open must leave the file as it was, or the recovery open below would find a
    // changed phase.
    EXPECT_EQ(stored(), before);

    runTask(coordinator->openRecoverySession());
    // The wipe was event 1, so the death becomes event 2 although the run has ended.
    EXPECT_EQ(record(pikachuFainted).sequence, 2);
    EXPECT_EQ(flush().sequence, 2);
}

TEST_F(NuzlockeSessionCoordinatorTest, RecoverySessionNeedsABoundJournalAndStartsNoEncounter)
{
    // Nothing is stored yet, so there is nothing to recover, and the refusal comes without asking
    // the service.
    EXPECT_EQ(sessionFailure(coordinator->openRecoverySession()), SessionCase::missingJournal);
    EXPECT_TRUE(service.sent.empty());

    open();
    const NuzlockeJournalEvent started = record(fleeingRunEvent(1));
    flush();
    restart();
    runTask(coordinator->openRecoverySession());
    // What was journaled before may be confirmed; nothing new may open an encounter.
    EXPECT_EQ(runTask(coordinator->recordOrReplay(fireRed, 0, fleeingRunEvent(1), 1)), started);
    // A permission is refused like a start, since it too would open up an encounter. The case is
    // runEnded even though this run has not ended.
    const Event permission { Event::CapturePermission { identifier('a'), identifier('f') } };
    EXPECT_EQ(ruleFailure(coordinator->record(fireRed, 0, permission)), RuleCase::runEnded);
    EXPECT_EQ(
        ruleFailure(coordinator->recordOrReplay(fireRed, 0, fleeingRunEvent(3), 2)), RuleCase::runEnded);
    // This ends the encounter that was already under way, which is allowed. With the death as
    // event 3, the recovered start below takes sequence 4.
    record(fleeingRunEvent(2));
    record(pikachuFainted);
    // A recovery record's start was decided before the app stopped: the recovery journals it.
    EXPECT_EQ(runTask(coordinator->recordRecovered(fireRed, 0, fleeingRunEvent(3), 4)).sequence, 4);
    EXPECT_EQ(flush().sequence, 4);
}

TEST_F(NuzlockeSessionCoordinatorTest, MissingJournalFileStopsEveryOpen)
{
    open();
    restart();
    // The session file is left in place and still expects a journal. Going on with an empty one
    // would lose events that were recorded but not sent, so both kinds of open refuse.
    std::filesystem::remove(folder() / Coordinator::journalFolderName / NuzlockeJournalFile::fileName);
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::missingJournal);
    EXPECT_EQ(sessionFailure(coordinator->openRecoverySession()), SessionCase::missingJournal);
}

TEST_F(NuzlockeSessionCoordinatorTest, OnlyOneStateChangingOperationRunsAtATime)
{
    open();
    // A session that is already open counts as an operation under way.
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::operationInProgress);
    recordThrough(2);
    service.deferred = true;
    // QCoro tasks start at once and run up to their first wait. With the answers deferred, the
    // close is therefore still in progress while the calls below are made.
    QCoro::Task<NuzlockeServerSnapshot> closing = coordinator->closeSession();
    EXPECT_EQ(sessionFailure(coordinator->closeSession()), SessionCase::operationInProgress);
    EXPECT_EQ(sessionFailure(coordinator->record(fireRed, 0, fleeingRunEvent(3))),
        SessionCase::operationInProgress);
    EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::operationInProgress);
    // Reading is not held up.
    EXPECT_EQ(coordinator->currentState().sequence, 2);
    // The close is not disturbed by the refused calls. It sends the two pending events itself,
    // which is why two are applied afterwards.
    EXPECT_EQ(runTask(std::move(closing)).sequence, 2);
    EXPECT_EQ(applied(), 2u);
}

TEST_F(NuzlockeSessionCoordinatorTest, OpenAcceptsEventsTheServiceHasNotSeenOnlyWhenTheyLeadToTheJournal)
{
    open();
    recordThrough(3);
    flush();
    // The service applied event 4, but its answer never arrived; event 5 never left.
    const NuzlockeJournalEvent lost = record(fleeingRunEvent(4));
    record(fleeingRunEvent(5));
    // Hands the request of event 4 to the service behind the coordinator's back, so the service is
    // ahead of what the coordinator has seen confirmed.
    service.runs().answer(profile, nlohmann::json::parse(lost.request(coordinator->binding())));
    restart();
    // The service is at 4 and the journal at 5. The open accepts this because adding event 5 to
    // the service's state gives the journal's state.
    EXPECT_EQ(open().sequence, 4);
    EXPECT_EQ(flush().sequence, 5);
    // Five and not six: event 4 was not applied a second time.
    EXPECT_EQ(applied(), 5u);

    recordThrough(7);
    restart();
    // A service that says something else than the journal and its unseen events.
    service.tamper = [](nlohmann::json& reply) { reply["caught_lines"] = { 7 }; };
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::invalidResponse);
    // The disagreement may be temporary, so the session stays open in the file and a later open
    // can try again, but the coordinator offers no state meanwhile.
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::open);
    EXPECT_THROW(coordinator->currentState(), NuzlockeSessionError);
    service.tamper = nullptr;
    open();
    // Events 6 and 7 survived the failed open in the journal.
    EXPECT_EQ(flush().sequence, 7);
}

TEST_F(NuzlockeSessionCoordinatorTest, AcceptedSaveBringsTheServicesCaughtLinesIntoTheJournal)
{
    open();
    const NuzlockeEncounter met = encounter(identifier('c'), area(9), 9);
    record({ Event::EncounterStart { met } }, 3);
    record({ Event::CaptureIntent { intent(met) } }, 3);
    record({ Event::CaptureFinalized { finalized(met) } }, 3);

    const std::size_t before = service.sent.size();
    // Neither call may reach the service: events are still pending, and they have to be settled
    // before a save can be.
    EXPECT_EQ(sessionFailure(coordinator->reconcileAcceptedSave(-1)), SessionCase::saveNotReconciled);
    EXPECT_EQ(sessionFailure(coordinator->reconcileAcceptedSave(3)), SessionCase::saveNotReconciled);
    EXPECT_EQ(service.sent.size(), before) << "a refused reconciliation asked the service";
    flush();
    // Everything is sent now, but the service has not accepted revision 4 yet, so the case stays
    // the same for a new reason.
    EXPECT_EQ(sessionFailure(coordinator->reconcileAcceptedSave(4)), SessionCase::saveNotReconciled);

    // The save service accepted a save whose boxes hold two more lines.
    service.runs().acceptSave(profile, 4, { 9, 12, 30 });
    const NuzlockeServerSnapshot reconciled = runTask(coordinator->reconcileAcceptedSave(4));
    EXPECT_EQ(reconciled.saveRevision, 4);
    EXPECT_EQ(coordinator->currentState().caughtLines, (std::set<std::int64_t> { 9, 12, 30 }));

    // A service that lost a line the journal holds does not agree with it.
    restart();
    service.tamper = [](nlohmann::json& reply) { reply["caught_lines"] = { 12, 30 }; };
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::invalidResponse);
    service.tamper = nullptr;
    // And a service with more lines than the journal gives them to it as the session opens.
    service.runs().acceptSave(profile, 5, { 9, 12, 30, 41 });
    open();
    EXPECT_EQ(coordinator->currentState().caughtLines, (std::set<std::int64_t> { 9, 12, 30, 41 }));
}

TEST_F(NuzlockeSessionCoordinatorTest, RecordOrReplayConfirmsOnlyTheSameEventAtItsSequence)
{
    open();
    // Sequence 1 is the next free one, so this call records the event.
    const NuzlockeJournalEvent first
        = runTask(coordinator->recordOrReplay(fireRed, 2, fleeingRunEvent(1), 1));
    // The same event at the same sequence and save revision is already journaled. The call returns
    // that entry and records nothing, which lets a caller safely repeat a call whose result it
    // lost.
    EXPECT_EQ(runTask(coordinator->recordOrReplay(fireRed, 2, fleeingRunEvent(1), 1)), first);
    EXPECT_EQ(coordinator->currentState().sequence, 1);
    // Each call differs from a valid one in one respect. Sequence 1 is taken, so a different event
    // or save revision there is a conflict; sequence 3 would leave a gap after 1; and event 3
    // starts an encounter while the one from event 1 is still active.
    const struct {
        const char* call;
        std::int64_t saveRevision;
        Event event;
        std::int64_t sequence;
        RuleCase failure;
    } cases[] = {
        { "another save revision", 3, fleeingRunEvent(1), 1, RuleCase::sequenceConflict },
        { "another event", 2, fleeingRunEvent(3), 1, RuleCase::sequenceConflict },
        { "a sequence past the next", 2, fleeingRunEvent(2), 3, RuleCase::sequenceConflict },
        { "sequence 0", 2, fleeingRunEvent(2), 0, RuleCase::invalidEvent },
        { "an event against the rules", 2, fleeingRunEvent(3), 2, RuleCase::encounterInProgress },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.call);
        EXPECT_EQ(ruleFailure(coordinator->recordOrReplay(
                      fireRed, refused.saveRevision, refused.event, refused.sequence)),
            refused.failure);
    }
    EXPECT_EQ(coordinator->currentState().sequence, 1);
    // The refused calls used up nothing, so sequence 2 is still free for the proper event.
    EXPECT_EQ(runTask(coordinator->recordOrReplay(fireRed, 2, fleeingRunEvent(2), 2)).sequence, 2);
}

TEST_F(NuzlockeSessionCoordinatorTest, FlushStopsAtAFailedRequestAndSendsTheRestLater)
{
    open();
    recordThrough(3);
    int events = 0;
    // Lets the first event through and drops the second before the service handles it. Other
    // requests are not counted.
    service.beforeService = [&](const nlohmann::json& body) {
        if (body.at("action") == "event" && ++events == 2)
            throw std::runtime_error("the connection dropped");
    };
    // The transport's own error reaches the caller unchanged, not wrapped in a session error.
    EXPECT_THROW(flush(), std::runtime_error);
    EXPECT_EQ(applied(), 1u);
    service.beforeService = nullptr;
    restart();
    open();
    const std::size_t before = service.sent.size();
    EXPECT_EQ(flush().sequence, 3);
    // Event 1 was confirmed before the failure and is not sent again; 2 and 3 are still in the
    // journal after the restart.
    EXPECT_EQ(actionsFrom(before), (std::vector<std::string> { "event", "event" }));
    EXPECT_EQ(applied(), 3u);
}

TEST_F(NuzlockeSessionCoordinatorTest, EventReplyMustAnswerTheHeadAtItsSaveRevisionOrLater)
{
    open();
    // Both events are recorded at save revision 5, so a reply to them may not be at an older one.
    record(fleeingRunEvent(1), 5);
    record(fleeingRunEvent(2), 5);
    const struct {
        const char* reply;
        std::function<void(nlohmann::json&)> change;
    } cases[] = {
        { "at an older save revision", [](nlohmann::json& reply) { reply["save_revision"] = 4; } },
        { "at another sequence",
            [](nlohmann::json& reply) {
                reply["sequence"] = 2;
                // Both numbers are set to 2, which keeps the rule that the reconciled sequence is
                // not past the sequence. The reply is thus valid in itself and fails only as an
                // answer to event 1.
                reply["reconciled_sequence"] = 2;
            } },
        { "of another state", [](nlohmann::json& reply) { reply["caught_lines"] = { 7 }; } },
        { "of another operation", [](nlohmann::json& reply) { reply["operation"] = identifier('e'); } },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.reply);
        service.tamper = refused.change;
        // Event 1 stays at the head of the journal after a refused reply, so each round sends it
        // again.
        EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::invalidResponse);
    }
    // A newer save revision is the service's to have.
    service.tamper = [](nlohmann::json& reply) { reply["save_revision"] = 6; };
    EXPECT_EQ(flush().sequence, 2);
    // Event 1 went out in each round but was applied once, so with event 2 the count is two.
    EXPECT_EQ(applied(), 2u);
}

TEST_F(NuzlockeSessionCoordinatorTest, FlushWithNothingPendingChecksTheServicesState)
{
    open();
    const std::size_t before = service.sent.size();
    // With no event to send, a flush still asks for the state, so its result is the service's
    // present answer and not a remembered one.
    EXPECT_EQ(flush().sequence, 0);
    EXPECT_EQ(actionsFrom(before), std::vector<std::string> { "state" });
    // The journal is at 0 and has nothing pending that could explain a service at 1.
    service.tamper = [](nlohmann::json& reply) { reply["sequence"] = 1; };
    EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::invalidResponse);
}

TEST_F(NuzlockeSessionCoordinatorTest, EventTheServiceRefusesStaysPendingAndLeavesTheRunAsItWas)
{
    open();
    recordThrough(2);
    flush();
    const std::size_t before = service.runs().requests(profile).size();
    // Another device took the character's run into a session of its own.
    const auto state = service.runs().answer(profile, { { "action", "state" }, { "v", 1 } });
    // The other device copies the sequence and save revision from the state it just read, so its
    // open is accepted and the coordinator's session is no longer the current one.
    service.runs().answer(profile,
        { { "action", "open_session" }, { "v", 1 }, { "operation", identifier('9') },
            { "expected_sequence", state.at("sequence") }, { "save_revision", state.at("save_revision") } });
    record(fleeingRunEvent(3));
    // Caught by hand, because the test also looks at the status and code of the refusal.
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
        flush();
        ADD_FAILURE() << "the event of a session that is no longer open was accepted";
    } catch (const fakeservice::FakeDeviceRefusal& refusal) {
        EXPECT_EQ(refusal.status, 409);
        EXPECT_EQ(refusal.code, "nuzlocke_refused");
    }
    EXPECT_EQ(applied(), 2u);
    EXPECT_EQ(service.runs().requests(profile).size(), before + 1) << "only the other device's open was kept";
    // The refused event stays journaled: the local run is at 3 while the service is still at 2.
    EXPECT_EQ(coordinator->currentState().sequence, 3);
}

TEST_F(NuzlockeSessionCoordinatorTest, CloseWaitsForAnEncounterToEndAndWritesNothingMeanwhile)
{
    open();
    // Event 1 starts an encounter, which is still active when the close is tried.
    recordThrough(1);
    const NuzlockeSessionMetadata before = stored();
    EXPECT_EQ(sessionFailure(coordinator->closeSession()), SessionCase::saveNotReconciled);
    // The "closing" phase must not be written before the close is certain to be sent, since play
    // goes on in this session.
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(applied(), 1u) << "the pending event was sent first";
    recordThrough(2);
    runTask(coordinator->closeSession());
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::closed);
}

TEST_F(NuzlockeSessionCoordinatorTest, InterruptedCloseIsFinishedWithTheSameRequestBeforeTheNextOpen)
{
    const NuzlockeServerSnapshot first = open();
    recordThrough(2);
    // Picks out the reply to the close: it answers an operation but names no session, whereas the
    // state replies have no operation. Adding a session makes it look as if nothing had been
    // closed.
    service.tamper = [](nlohmann::json& reply) {
        if (reply.value("operation", "") != "" && !reply.contains("session"))
            reply["session"] = identifier('e');
    };
    EXPECT_EQ(sessionFailure(coordinator->closeSession()), SessionCase::invalidResponse);
    // The phase tells the next process that a close was sent and its outcome is not known.
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::closing);
    const std::vector<std::uint8_t> close = service.sent.back();
    service.tamper = nullptr;

    restart();
    // A restarted coordinator has no session until it is opened, whatever the file says.
    EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::notConnected);
    const std::size_t before = service.sent.size();
    const NuzlockeServerSnapshot reopened = open();
    ASSERT_GT(service.sent.size(), before);
    // The stored close goes out first and byte for byte the same, so the service can recognise it.
    // Only then does the usual pair of state and open_session follow.
    EXPECT_EQ(service.sent[before], close);
    EXPECT_EQ(actionsFrom(before), (std::vector<std::string> { "close_session", "state", "open_session" }));
    EXPECT_NE(reopened.session, first.session);
    // The run's events outlast both the interrupted close and the change of session.
    EXPECT_EQ(coordinator->currentState().sequence, 2);
}

TEST_F(NuzlockeSessionCoordinatorTest, FailedWriteOfTheSessionFileFaultsTheCoordinator)
{
    int writes = 0;
    // The coordinator from SetUp has to go before another one with a fault hook is made on the
    // same folder.
    coordinator.reset();
    coordinator = make([&](pryltradestorage::JournalWriteStage stage) {
        // Throws when the second write reaches this stage. The first write, which stores the open
        // request, succeeds, so the failure comes after the service has answered.
        if (stage == pryltradestorage::JournalWriteStage::fileSynced && ++writes == 2)
            throw pryltradestorage::TradeJournalError(pryltradestorage::TradeJournalError::Case::io);
    });
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::storageFailed);
    // The file keeps the write before the failed one.
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::opening);
    // After a failed write the coordinator can't know what the disk holds, so it refuses further
    // work, even reading the state, until a new one loads the folder.
    EXPECT_EQ(sessionFailure(coordinator->openSession()), SessionCase::storageFailed);
    EXPECT_EQ(sessionFailure(coordinator->flush()), SessionCase::storageFailed);
    EXPECT_EQ(sessionFailure(coordinator->closeSession()), SessionCase::storageFailed);
    EXPECT_THROW(coordinator->currentState(), NuzlockeSessionError);

    restart();
    // Works because the stored phase is still "opening": the open is finished from the file as
    // after a lost reply.
    open();
    EXPECT_EQ(stored().phase, NuzlockeSessionPhase::open);
}

// An encounter of the replacement ROM in its area `number`.
Event replacementStart(char id, std::int64_t number)
{
    return { Event::EncounterStart { encounter(identifier(id), area(number, radicalRed), number) } };
}

Event replacementEnd(char id, NuzlockeOutcome outcome)
{
    return { Event::EncounterEnd { identifier(id), outcome } };
}

// Adds shortcuts for events on the replacement cartridge and for the replay, which settles the
// encounters a stopped app left in the journal.
class NuzlockeColdReplayTest : public NuzlockeSessionCoordinatorTest {
protected:
    void recordReplacement(const Event& event) { runTask(coordinator->record(radicalRed, 0, event)); }
    NuzlockeServerSnapshot replay()
    {
        return runTask(coordinator->replayColdReplacementEncounters(radicalRed));
    }
    // The encounter ID of the interrupted end the service was sent last, if that is what it was sent.
    std::optional<std::string> lastInterruptedEnd() const
    {
        // Expects the last request to carry an event; at() throws if it was a state or session
        // request.
        const auto body = nlohmann::json::parse(service.sent.back().begin(), service.sent.back().end());
        const nlohmann::json& end = body.at("event");
        if (end.value("kind", "") != "encounter_end" || end.value("outcome", "") != "interrupted")
            return std::nullopt;
        return end.at("encounter").get<std::string>();
    }
};

TEST_F(NuzlockeColdReplayTest, PendingEncounterEventsAreSentWithTheRangeStoredMeanwhile)
{
    open();
    recordReplacement(replacementStart('a', 1));
    recordReplacement(replacementEnd('a', NuzlockeOutcome::fled));
    std::vector<std::optional<NuzlockeColdEncounterReplay>> storedAtEvents;
    // Reads the session file at the moment an event goes out, which shows whether the range was on
    // disk before and not merely by the end.
    service.onStep = [&](const std::string& step) {
        if (step == "event sent")
            storedAtEvents.push_back(stored().coldEncounterReplay);
    };
    const std::size_t before = service.sent.size();
    const NuzlockeServerSnapshot replayed = replay();
    // The service's state is checked first, and the events follow only when it agrees.
    EXPECT_EQ(actionsFrom(before), (std::vector<std::string> { "state", "event", "event" }));
    const NuzlockeColdEncounterReplay range { radicalRed, coordinator->binding().session, 0, 0, 2 };
    // Both events see the same range: it is written once for the whole replay and not shortened as
    // events are confirmed.
    EXPECT_EQ(storedAtEvents, (std::vector<std::optional<NuzlockeColdEncounterReplay>>(2, range)));
    // A range left behind would make the next open take the replay for unfinished.
    EXPECT_FALSE(stored().coldEncounterReplay);
    EXPECT_EQ(replayed.sequence, 2);
    EXPECT_EQ(NuzlockeRunState::fromServer(replayed), coordinator->currentState());
}

TEST_F(NuzlockeColdReplayTest, EncounterStillInProgressEndsAsInterrupted)
{
    open();
    recordReplacement(replacementStart('a', 1));
    const NuzlockeServerSnapshot replayed = replay();
    // One event was journaled by the test. The replay adds the second, an end with the outcome
    // "interrupted", as the game can't finish that encounter any more.
    EXPECT_EQ(applied(), 2u);
    EXPECT_EQ(lastInterruptedEnd(), identifier('a'));
    EXPECT_EQ(replayed.sequence, 2);
    EXPECT_FALSE(replayed.activeEncounter);
    EXPECT_FALSE(coordinator->currentState().active);
    // An interrupted encounter still costs its area, so stopping the app doesn't win another try
    // there.
    EXPECT_TRUE(coordinator->currentState().usedAreas.contains(area(1, radicalRed)));
    EXPECT_FALSE(stored().coldEncounterReplay);
}

TEST_F(NuzlockeColdReplayTest, AnythingButEncounterBookkeepingIsRefusedBeforeAnEventIsSent)
{
    // `sent` is flushed before the replay and `pending` is still in the journal when it runs. The
    // first case ends in a death, which isn't encounter bookkeeping; in the second nothing is left
    // to send.
    const struct {
        const char* journal;
        std::vector<Event> sent;
        std::vector<Event> pending;
    } cases[] = {
        { "a death", {},
            { replacementStart('a', 1), replacementEnd('a', NuzlockeOutcome::fled), pikachuFainted } },
        { "nothing to replay", { replacementStart('a', 1), replacementEnd('a', NuzlockeOutcome::fled) }, {} },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.journal);
        std::filesystem::remove_all(folder());
        // The folder and the service are both replaced, since a new journal against a service with
        // an old run would not start at sequence 0. The restart then connects to the new service.
        service = RulesService(profile);
        restart();
        open();
        for (const Event& event : refused.sent)
            recordReplacement(event);
        flush();
        for (const Event& event : refused.pending)
            recordReplacement(event);
        const std::size_t before = service.sent.size();
        EXPECT_EQ(sessionFailure(coordinator->replayColdReplacementEncounters(radicalRed)),
            SessionCase::saveNotReconciled);
        // The one request is the state check. Refusing before an event leaves matters because a
        // sent event can't be taken back.
        EXPECT_EQ(actionsFrom(before), std::vector<std::string> { "state" });
        EXPECT_FALSE(stored().coldEncounterReplay);
    }
}

TEST_F(NuzlockeColdReplayTest, RunsOnlyForAReplacementRomInASessionOpenForPlay)
{
    EXPECT_EQ(
        sessionFailure(coordinator->replayColdReplacementEncounters(radicalRed)), SessionCase::notConnected);
    open();
    recordReplacement(replacementStart('a', 1));
    // The session is open and an encounter is pending, so the FireRed cartridge alone is the
    // reason for this refusal.
    EXPECT_EQ(
        sessionFailure(coordinator->replayColdReplacementEncounters(fireRed)), SessionCase::notConnected);
    restart();
    // A recovery session is open but not for play, and the replay treats it as if there were no
    // connection.
    runTask(coordinator->openRecoverySession());
    const std::size_t before = service.sent.size();
    EXPECT_EQ(
        sessionFailure(coordinator->replayColdReplacementEncounters(radicalRed)), SessionCase::notConnected);
    EXPECT_EQ(service.sent.size(), before);
}

TEST_F(NuzlockeColdReplayTest, ReplayCutShortIsFinishedByTheNextOpen)
{
    // Cut short after the range was stored, and after the interrupted end was journaled but before it left.
    const struct {
        const char* where;
        int failingEvent;
    } cases[] = { { "before the first event", 1 }, { "before the interrupted end", 3 } };
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.where);
        std::filesystem::remove_all(folder());
        service = RulesService(profile);
        restart();
        open();
        recordReplacement(replacementStart('a', 1));
        recordReplacement(replacementEnd('a', NuzlockeOutcome::fled));
        // Encounter b is still under way, so the replay has to add its interrupted end as event 4.
        // This is where the 4 expected after the reopening comes from.
        recordReplacement(replacementStart('b', 2));
        int events = 0;
        service.beforeService = [&](const nlohmann::json& body) {
            if (body.at("action") == "event" && ++events == cut.failingEvent + 1)
                throw std::runtime_error("the process died");
        };
        EXPECT_THROW(replay(), std::runtime_error);
        // The range must have survived the failure, as it is how the next open learns that a
        // replay is unfinished.
        ASSERT_TRUE(stored().coldEncounterReplay);
        service.beforeService = nullptr;

        restart();
        // No call to replay follows: opening the session is enough to send what is left.
        const NuzlockeServerSnapshot opened = open();
        EXPECT_EQ(opened.sequence, 4);
        // Events that the service had applied before the cut are not counted twice, and the
        // interrupted end is there once.
        EXPECT_EQ(applied(), 4u);
        EXPECT_EQ(lastInterruptedEnd(), identifier('b'));
        EXPECT_FALSE(stored().coldEncounterReplay);
        EXPECT_FALSE(coordinator->currentState().active);
    }
}

} // namespace
