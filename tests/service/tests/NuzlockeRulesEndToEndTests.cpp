#include "DeviceClientFixture.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeServerSnapshot.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "PrylServices/ServiceNuzlockeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylTrade/ledger/ServiceSaveAction.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

namespace fakeservice::nuzlockerulestests {
namespace {

using namespace prylfeatures;
using namespace prylservices;
using namespace nuzlocketest;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;
using Event = NuzlockeEvent;

// The run's event at `sequence`: an encounter in a new area at odd sequences that flees at even ones.
Event eventAt(std::int64_t sequence)
{
    const std::string id = identifier(static_cast<char>('a' + (sequence - 1) / 2));
    if (sequence % 2 == 0)
        return { Event::EncounterEnd { id, NuzlockeOutcome::fled } };
    return { Event::EncounterStart { encounter(id, area(sequence), sequence) } };
}

// One request of a rules session through the device's "/v3/nuzlocke" client; a refusal is thrown.
QCoro::Task<std::vector<std::uint8_t>> throughClient(
    std::shared_ptr<ServiceNuzlockeClient> client, std::string player, std::vector<std::uint8_t> body)
{
    auto promise = std::make_shared<QPromise<ServiceNuzlockeResult>>();
    QFuture<ServiceNuzlockeResult> replied = promise->future();
    promise->start();
    client->start(std::move(body), player, [promise](ServiceNuzlockeResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    ServiceNuzlockeResult result = co_await replied;
    if (auto* error = std::get_if<ServiceSaveError>(&result))
        throw std::move(*error);
    co_return std::get<std::vector<std::uint8_t>>(std::move(result));
}

NuzlockeJournalEvent journaled(std::int64_t sequence, const Event& event, const NuzlockeBinding& binding)
{
    return NuzlockeJournalEvent::make(binding.operation(sequence), sequence, fireRed, 1, event);
}

class NuzlockeRulesEndToEndTest : public DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        nuzlocke = std::make_shared<ServiceNuzlockeClient>(account, http, clock);
        nuzlocke->setActive(true);
        const std::string open = nlohmann::json { { "action", "open_session" }, { "expected_sequence", 0 },
            { "operation", identifier('1') }, { "save_revision", 0 },
            { "v", 1 } }.dump();
        const NuzlockeServerSnapshot opened = answered(send({ open.begin(), open.end() }));
        ASSERT_TRUE(opened.session);
        bound = NuzlockeBinding::make(red.id, *opened.session, 1);
    }

    ServiceNuzlockeResult send(std::vector<std::uint8_t> body)
    {
        return await<ServiceNuzlockeResult>(
            [&](auto completion) { nuzlocke->start(std::move(body), red.id, completion); });
    }

    ServiceNuzlockeResult send(const NuzlockeJournalEvent& event, const NuzlockeBinding& binding)
    {
        return send(event.request(binding));
    }

    // The service's snapshot of the run that a reply carries.
    static NuzlockeServerSnapshot answered(const ServiceNuzlockeResult& result)
    {
        if (const auto* error = std::get_if<ServiceSaveError>(&result))
            throw std::runtime_error(std::string("The nuzlocke service refused a request: ") + error->what());
        return NuzlockeServerSnapshot::parse(std::get<std::vector<std::uint8_t>>(result));
    }

    // Sends the event and reads the service's snapshot of the run.
    NuzlockeServerSnapshot accepted(const NuzlockeJournalEvent& event)
    {
        return answered(send(event, bound));
    }

    NuzlockeJournal journal(std::int64_t serverSequence) const
    {
        return NuzlockeJournal(folder.path() / "events", bound, serverSequence, std::nullopt);
    }

    // Red's run of `runs` as the service reads it back: rebuilt from the requests it applied.
    const FakeNuzlockeRuns& restoredRun(const FakeNuzlockeRuns& runs)
    {
        restoredRecords[red.id] = FakeNuzlockeRuns::replayed(red.id, runs.requests(red.id));
        return restored;
    }

    // The binding of red's run.
    NuzlockeBinding bound;
    std::shared_ptr<ServiceNuzlockeClient> nuzlocke;
    testsupport::TemporaryFolder folder;
    FakeRecords<std::string, FakeNuzlockeRun> restoredRecords;
    FakeNuzlockeRuns restored { restoredRecords };
};

// The device dies after the service applied an event but before it acknowledged it: after the restart the
// journal sends every event it still holds, and the service applies each one exactly once.
TEST_F(NuzlockeRulesEndToEndTest, EventsNotAcknowledgedBeforeACrashAreAppliedOnceAfterTheRestart)
{
    {
        NuzlockeJournal before = journal(0);
        for (std::int64_t sequence = 1; sequence <= 4; ++sequence)
            before.record(bound.operation(sequence), fireRed, 1, eventAt(sequence));
        accepted(before.pending()[0]);
        before.acknowledge(1, bound.operation(1));
        accepted(before.pending()[0]);
    }
    const auto& runs = fake.devices().nuzlocke.rules();
    ASSERT_EQ(runs.applied(red.id), 2u);

    NuzlockeJournal restarted = journal(2);
    ASSERT_EQ(restarted.pending().size(), 3u);
    std::optional<NuzlockeServerSnapshot> last;
    while (!restarted.pending().empty()) {
        const NuzlockeJournalEvent next = restarted.pending().front();
        last = accepted(next);
        EXPECT_EQ(last->sequence, next.sequence);
        restarted.acknowledge(next.sequence, next.operation);
    }
    EXPECT_EQ(runs.applied(red.id), 4u);
    // The service ruled exactly as the device did.
    EXPECT_TRUE(restarted.mayLeaveDevice(*last));
}

// An event the device's rules refuse is refused by the service too, and the service's run stays as it was.
TEST_F(NuzlockeRulesEndToEndTest, EventThatBreaksTheRunIsRefusedByTheService)
{
    const NuzlockeServerSnapshot started = accepted(journaled(1, eventAt(1), bound));
    const NuzlockeBinding otherSession = NuzlockeBinding::make(red.id, identifier('9'), 1);
    const struct {
        const char* breaks;
        NuzlockeJournalEvent event;
        NuzlockeBinding binding;
    } cases[] = {
        { "a second encounter while one is active", journaled(2, eventAt(3), bound), bound },
        { "a gap in the sequence", journaled(3, eventAt(2), bound), bound },
        { "a rules session that is not open", journaled(2, eventAt(2), otherSession), otherSession },
        { "a capture of an encounter that is not active",
            journaled(2, { Event::CaptureIntent { intent(encounter(identifier('f'))) } }, bound), bound },
        { "an operation that is not the run's for its sequence",
            NuzlockeJournalEvent::make(bound.operation(3), 2, fireRed, 1, eventAt(2)), bound },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.breaks);
        EXPECT_EQ(std::get<ServiceSaveError>(send(refused.event, refused.binding)),
            ServiceSaveError::httpStatus(409));
        EXPECT_EQ(fake.devices().nuzlocke.rules().applied(red.id), 1u);
    }
    EXPECT_EQ(accepted(journaled(2, eventAt(2), bound)).sequence, started.sequence + 1);
}

// The device's rules session speaks the service's wire through its own client: a session opened, events
// sent one at a time and acknowledged, and the session closed with journal and service agreeing.
TEST_F(NuzlockeRulesEndToEndTest, RulesSessionRunsThroughTheDevicesClient)
{
    const std::string player = red.id;
    NuzlockeSessionCoordinator coordinator(
        folder.path() / "session", red.id, [client = nuzlocke, player](std::vector<std::uint8_t> body) {
            return throughClient(client, player, std::move(body));
        });
    EXPECT_TRUE(testsupport::runTask(coordinator.openSession()).session);
    for (std::int64_t sequence = 1; sequence <= 4; ++sequence)
        testsupport::runTask(coordinator.record(fireRed, 1, eventAt(sequence)));
    EXPECT_EQ(testsupport::runTask(coordinator.flush()).sequence, 4);
    EXPECT_EQ(fake.devices().nuzlocke.rules().applied(red.id), 4u);
    const NuzlockeServerSnapshot closed = testsupport::runTask(coordinator.closeSession());
    EXPECT_FALSE(closed.session);
    EXPECT_EQ(closed.sequence, 4);
}

// The save service and the rules run agree on the character's save: a save the service accepts moves the
// open run to its revision once, so that a rules session reconciled or closed on that save is taken.
TEST_F(NuzlockeRulesEndToEndTest, ASaveTheServiceAcceptsMovesTheRunToItsRevisionOnce)
{
    auto saves = std::make_shared<ServiceSaveClient>(account, http, clock);
    saves->setActive(true);
    const ServiceSaveAction enrol { ServiceSaveAction::Enroll {
        red.rom, identifier('2'), std::vector<std::uint8_t>(131'072, 0) } };
    const auto requestsOfRun = [&] { return fake.devices().nuzlocke.rules().requests(red.id).size(); };
    const std::size_t before = requestsOfRun();
    for (int sent = 0; sent < 2; ++sent) {
        const auto result
            = await<ServiceSaveResult>([&](auto completion) { saves->start(enrol, completion); });
        ASSERT_TRUE(std::holds_alternative<ServiceSaveReply>(result));
        EXPECT_EQ(requestsOfRun(), before + 1) << "the repeated enrolment moved the run again";
    }
    const std::string state = R"({"action":"state","v":1})";
    EXPECT_EQ(answered(send({ state.begin(), state.end() })).saveRevision, 1);
    const std::string close = nlohmann::json { { "action", "close_session" }, { "expected_sequence", 0 },
        { "operation", identifier('3') }, { "save_revision", 1 }, { "session", bound.session },
        { "v", 1 } }.dump();
    EXPECT_FALSE(answered(send({ close.begin(), close.end() })).session);
}

// The service's record of an area the run used tells its encounter's species and how it went: in progress
// until it ends, then its outcome, also as the service restores the run.
TEST_F(NuzlockeRulesEndToEndTest, TheRecordOfAnAreaTellsItsEncountersSpeciesAndOutcome)
{
    const auto statusAfter = [&](std::int64_t sequence) {
        const NuzlockeServerSnapshot answer = accepted(journaled(sequence, eventAt(sequence), bound));
        EXPECT_EQ(answer.areas.size(), 1u);
        EXPECT_EQ(answer.areas.at(0).species, 1);
        return answer.areas.at(0).status;
    };
    EXPECT_EQ(statusAfter(1), "active");
    EXPECT_EQ(statusAfter(2), "fled");
    const auto& runs = fake.devices().nuzlocke.rules();
    EXPECT_EQ(restoredRun(runs).runState(red.id), runs.runState(red.id));
}

// A wiped party ends the run, which then waits until a save the service accepts holds its end and its last
// rules session is closed; from then on the run is final, also as the service restores it.
TEST_F(NuzlockeRulesEndToEndTest, AnEndedRunWaitsForASaveOfItsEndAndTheCloseOfItsSession)
{
    const auto& runs = fake.devices().nuzlocke.rules();
    EXPECT_FALSE(runs.endedRunPending(red.id)) << "the run goes on";
    const NuzlockeServerSnapshot ended
        = accepted(journaled(1, { Event::Wipe { NuzlockeCause::battle } }, bound));
    EXPECT_TRUE(ended.ended);
    EXPECT_FALSE(ended.terminal);
    EXPECT_EQ(runs.endedRunPending(red.id), true);

    auto saves = std::make_shared<ServiceSaveClient>(account, http, clock);
    saves->setActive(true);
    const pryltrade::ServiceSaveAction enrol { pryltrade::ServiceSaveAction::Enroll {
        red.rom, identifier('2'), std::vector<std::uint8_t>(131'072, 0) } };
    const auto result = await<ServiceSaveResult>([&](auto completion) { saves->start(enrol, completion); });
    ASSERT_TRUE(std::holds_alternative<pryltrade::ServiceSaveReply>(result));
    const std::string state = R"({"action":"state","v":1})";
    EXPECT_TRUE(answered(send({ state.begin(), state.end() })).terminal);
    EXPECT_EQ(runs.endedRunPending(red.id), true) << "its session is still open";

    const std::string close = nlohmann::json { { "action", "close_session" }, { "expected_sequence", 1 },
        { "operation", identifier('3') }, { "save_revision", 1 }, { "session", bound.session },
        { "v", 1 } }.dump();
    const NuzlockeServerSnapshot closed = answered(send({ close.begin(), close.end() }));
    EXPECT_TRUE(closed.terminal);
    EXPECT_FALSE(closed.session);
    EXPECT_EQ(runs.endedRunPending(red.id), false);

    EXPECT_EQ(restoredRun(runs).endedRunPending(red.id), false);
    EXPECT_EQ(restoredRun(runs).runState(red.id), runs.runState(red.id));
}

} // namespace
} // namespace fakeservice::nuzlockerulestests
