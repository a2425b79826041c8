/*
 * Checks which journal events may follow which, and the phase each leaves behind. A story::Journal
 * is brought to a state by a path of events; next then builds the record for one more event, and
 * JournalRecord::applying either returns the new snapshot or throws. Three parameterized suites
 * share this pattern: one tries every named event in each state, one tries a single event after a
 * path, and one takes a record that follows and changes it until it must be refused. The snapshots
 * returned are only inspected, so the journal stays in the state its path gave it.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace {

namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalReleaseReason;
using Phase = TradeJournalPhase;
using Reason = TradeJournalReleaseReason;

// Every event the story can tell, by name, built once.
const std::map<std::string, JournalEvent>& storyEvents()
{
    // An entry added here is tried in every row of JournalTransitionTable, so each row whose state
    // admits it has to list it. Events such as adopted and prepareAbortOfAccept are not in the
    // map; the JournalPath tables use them directly.
    static const std::map<std::string, JournalEvent> events {
        { "reserved", story::reserved() },
        { "reservedAccepting", story::reservedAccepting() },
        { "reservedOnLaterSave", story::reservedOnLaterSave() },
        { "reservedAfterCollected", story::reservedAfterCollected() },
        { "reservedAfterAborted", story::reservedAfterAborted() },
        { "reservedAfterCancelled", story::reservedAfterCancelled() },
        { "prepareReserve", story::prepareReserve() },
        { "completeReserve", story::completeReserve() },
        { "prepareAccept", story::prepareAccept() },
        { "completeAccept", story::completeAccept() },
        { "prepareWithdraw", story::prepareWithdraw() },
        { "completeWithdraw", story::completeWithdraw() },
        { "prepareAbortOfReserve", story::prepareAbortOfReserve() },
        { "completeAbortOfReserve", story::completeAbortOfReserve() },
        { "prepareDeliver", story::prepareDeliver() },
        { "completeDeliver", story::completeDeliver() },
        { "prepareCollect", story::prepareCollect() },
        { "completeCollect", story::completeCollect() },
        { "requested", story::requested() },
        { "peerCommitted", story::peerCommitted() },
        { "committed", story::committed() },
        { "prepared", story::prepared() },
        { "reprepared", story::reprepared() },
        { "delivered", story::delivered() },
        { "synchronized", story::synchronized() },
        { "collected", story::collected() },
        { "releasedDeclined", story::released(Reason::declined) },
        { "releasedCancelled", story::released(Reason::cancelled) },
        { "releasedAborted", story::released(Reason::aborted) },
        { "adoptedDelivered", story::adoptedDelivered(story::nextReservation()) },
    };
    return events;
}

std::vector<JournalEvent> storyEventsNamed(const std::vector<std::string>& names)
{
    std::vector<JournalEvent> events;
    // at throws on an unknown name, so a misspelled path fails its test instead of leading to
    // another state.
    for (const std::string& name : names)
        events.push_back(storyEvents().at(name));
    return events;
}

// A state the journal reaches, and every story event it admits with the phase after it; any other event is
// refused with `refusal` unless `otherRefusals` names its own error.
struct TradeTransitionRow {
    const char* name;
    std::vector<std::string> path;
    // Keys are names from storyEvents. The test walks the events and looks each one up here, so a
    // key that matches no event is not checked.
    std::map<std::string, Phase> admitted;
    std::map<std::string, TradeJournalError::Case> otherRefusals = {};
};

class JournalTransitionTable : public testing::TestWithParam<TradeTransitionRow> { };

// Splits the events into admitted and refused for one state. With 30 named events, the noJournal
// row checks 4 phases and 26 refusals, so an event that becomes possible by mistake fails the test
// just as one that no longer is.
TEST_P(JournalTransitionTable, AdmitsExactlyTheEventsThatFollow)
{
    story::Journal journal;
    journal.applyAll(storyEventsNamed(GetParam().path));
    for (const auto& [name, event] : storyEvents()) {
        const auto record = journal.next(event);
        const auto admitted = GetParam().admitted.find(name);
        if (admitted != GetParam().admitted.end()) {
            // A refusal is caught here so that it is reported under the event's name and the
            // remaining events are still tried.
            try {
                EXPECT_EQ(record.applying(journal.snapshot(), std::string(64, '7')).phase, admitted->second)
                    << name;
            } catch (const TradeJournalError& error) {
                ADD_FAILURE() << name << " was refused with " << error.what();
            }
            continue;
        }
        const auto other = GetParam().otherRefusals.find(name);
        // Events without an entry of their own must fail with exactly invalidTransition;
        // corruptJournal, for example, would mean that the record was refused for its place in the
        // chain and not for its event.
        const auto expected = other == GetParam().otherRefusals.end()
            ? TradeJournalError::Case::invalidTransition
            : other->second;
        EXPECT_EQ(journaltests::journalErrorOf([&] {
            record.applying(journal.snapshot(), std::string(64, '7'));
        }).errorCase(),
            expected)
            << name << " should be refused with " << TradeJournalError::caseName(expected);
    }
}

// The reserve is sent and answered, but the phase is still reserved; peerCommitted may follow from
// here even without requested.
const std::vector<std::string> storyThroughReserve { "reserved", "prepareReserve", "completeReserve" };

// head is taken by value, so the shared paths passed to it stay unchanged.
std::vector<std::string> storyPath(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// These paths build on one another, and such constants are initialized from top to bottom within a
// source file, so each must stay below the one it extends.
const std::vector<std::string> storyThroughCommit
    = storyPath(storyThroughReserve, { "requested", "peerCommitted" });
// Ends in the delivered phase with no deliver sent yet, which is why the delivered row still
// admits reprepared and adoptedDelivered.
const std::vector<std::string> storyThroughDelivery
    = storyPath(storyThroughCommit, { "prepared", "delivered" });
const std::vector<std::string> storyThroughSync
    = storyPath(storyThroughDelivery, { "prepareDeliver", "completeDeliver", "synchronized" });

// A release as declined or cancelled is open only while nothing has been sent, or, for cancelled,
// after an answered withdrawal. A withdrawal, even answered, does not shut out peerCommitted; the
// release does. completeAbortOfReserve ends the trade by itself, so releasedAborted is admitted in
// none of these rows. After an ended trade a new reservation needs either a later save or the
// reservedAfter event that belongs to that same ending, which a declined trade does not have.
INSTANTIATE_TEST_SUITE_P(Table, JournalTransitionTable,
    testing::Values(
        TradeTransitionRow { "noJournal", {},
            { { "reserved", Phase::reserved }, { "reservedAccepting", Phase::reserved },
                { "reservedOnLaterSave", Phase::reserved }, { "adoptedDelivered", Phase::synchronized } } },
        TradeTransitionRow { "reserved", { "reserved" },
            { { "prepareReserve", Phase::reserved }, { "releasedDeclined", Phase::released },
                { "releasedCancelled", Phase::released } } },
        TradeTransitionRow { "reserveOpen", { "reserved", "prepareReserve" },
            { { "completeReserve", Phase::reserved }, { "prepareAbortOfReserve", Phase::reserved } } },
        // An abort not yet answered proves nothing: the reserve may still be answered.
        TradeTransitionRow { "abortOpen", { "reserved", "prepareReserve", "prepareAbortOfReserve" },
            { { "completeAbortOfReserve", Phase::released }, { "completeReserve", Phase::reserved } } },
        TradeTransitionRow { "reserveAnswered", storyThroughReserve,
            { { "requested", Phase::requested }, { "peerCommitted", Phase::committed } } },
        TradeTransitionRow { "requested", storyPath(storyThroughReserve, { "requested" }),
            { { "prepareWithdraw", Phase::requested }, { "peerCommitted", Phase::committed } } },
        TradeTransitionRow { "withdrawOpen",
            storyPath(storyThroughReserve, { "requested", "prepareWithdraw" }),
            { { "completeWithdraw", Phase::requested }, { "peerCommitted", Phase::committed } } },
        TradeTransitionRow { "withdrawAnswered",
            storyPath(storyThroughReserve, { "requested", "prepareWithdraw", "completeWithdraw" }),
            { { "releasedCancelled", Phase::released }, { "peerCommitted", Phase::committed } } },
        TradeTransitionRow { "accepting", { "reservedAccepting" },
            { { "prepareAccept", Phase::reserved }, { "prepareWithdraw", Phase::reserved },
                { "releasedDeclined", Phase::released }, { "releasedCancelled", Phase::released } } },
        TradeTransitionRow { "acceptOpen", { "reservedAccepting", "prepareAccept" },
            { { "completeAccept", Phase::reserved }, { "prepareWithdraw", Phase::reserved } } },
        TradeTransitionRow { "acceptAnswered", { "reservedAccepting", "prepareAccept", "completeAccept" },
            { { "committed", Phase::committed }, { "prepareWithdraw", Phase::reserved } } },
        // Until a deliver of its own leaves, another device's delivery of the trade may overtake it.
        TradeTransitionRow { "committed", storyThroughCommit,
            { { "prepared", Phase::deliveryPrepared }, { "adoptedDelivered", Phase::synchronized } } },
        TradeTransitionRow { "deliveryPrepared", storyPath(storyThroughCommit, { "prepared" }),
            { { "delivered", Phase::delivered }, { "reprepared", Phase::deliveryPrepared },
                { "adoptedDelivered", Phase::synchronized } } },
        // A delivered save no deliver has left for yet may be played again on another load.
        TradeTransitionRow { "delivered", storyThroughDelivery,
            { { "prepareDeliver", Phase::delivered }, { "reprepared", Phase::deliveryPrepared },
                { "adoptedDelivered", Phase::synchronized } } },
        TradeTransitionRow { "deliverOpen", storyPath(storyThroughDelivery, { "prepareDeliver" }),
            { { "completeDeliver", Phase::delivered } } },
        TradeTransitionRow { "deliverAnswered",
            storyPath(storyThroughDelivery, { "prepareDeliver", "completeDeliver" }),
            { { "synchronized", Phase::synchronized } } },
        TradeTransitionRow {
            "synchronized", storyThroughSync, { { "prepareCollect", Phase::synchronized } } },
        TradeTransitionRow { "collectOpen", storyPath(storyThroughSync, { "prepareCollect" }),
            { { "completeCollect", Phase::synchronized } } },
        TradeTransitionRow { "collectAnswered",
            storyPath(storyThroughSync, { "prepareCollect", "completeCollect" }),
            { { "collected", Phase::collected } } },
        TradeTransitionRow { "collected",
            storyPath(storyThroughSync, { "prepareCollect", "completeCollect", "collected" }),
            { { "reservedOnLaterSave", Phase::reserved }, { "reservedAfterCollected", Phase::reserved } } },
        TradeTransitionRow { "aborted",
            { "reserved", "prepareReserve", "prepareAbortOfReserve", "completeAbortOfReserve" },
            { { "reservedOnLaterSave", Phase::reserved }, { "reservedAfterAborted", Phase::reserved },
                { "adoptedDelivered", Phase::synchronized } } },
        TradeTransitionRow { "cancelled",
            storyPath(storyThroughReserve,
                { "requested", "prepareWithdraw", "completeWithdraw", "releasedCancelled" }),
            { { "reservedOnLaterSave", Phase::reserved }, { "reservedAfterCancelled", Phase::reserved },
                { "adoptedDelivered", Phase::synchronized } } },
        TradeTransitionRow { "declined", { "reserved", "releasedDeclined" },
            { { "reservedOnLaterSave", Phase::reserved }, { "adoptedDelivered", Phase::synchronized } } }),
    [](const testing::TestParamInfo<TradeTransitionRow>& info) { return std::string(info.param.name); });

// An event after the events of a path: the phase it leaves, or none where it may not follow. The events are
// told when a case runs, not while the table is made.
struct PathCase {
    const char* name;
    // Kept as a function pointer, so a lambda given here cannot capture anything.
    std::vector<JournalEvent> (*path)();
    JournalEvent (*event)();
    std::optional<Phase> admitted;
};

class JournalPath : public testing::TestWithParam<PathCase> { };

// Brings the journal through the whole path and judges only the last event. Unlike the table
// above, it says nothing about other events in that state, so each combination that matters needs
// a case of its own.
TEST_P(JournalPath, AdmitsTheEventOnlyWhereItMayFollow)
{
    story::Journal journal;
    journal.applyAll(GetParam().path());
    const auto record = journal.next(GetParam().event());
    if (GetParam().admitted) {
        EXPECT_EQ(record.applying(journal.snapshot(), std::string(64, '7')).phase, *GetParam().admitted);
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        record.applying(journal.snapshot(), std::string(64, '7'));
    }).errorCase(),
        TradeJournalError::Case::invalidTransition);
}

// The abort is answered, yet the reservation stays open: a committed or delivered trade from
// another device is refused here until a release has been recorded.
std::vector<JournalEvent> acceptanceAborted()
{
    return { story::reservedAccepting(), story::prepareAccept(), story::prepareAbortOfAccept(),
        story::completeAbortOfAccept() };
}

std::vector<JournalEvent> acceptanceReleasedAsAborted()
{
    auto path = acceptanceAborted();
    path.push_back(story::released(Reason::aborted));
    return path;
}

std::vector<JournalEvent> abortUnanswered()
{
    // Stops one event short of acceptanceAborted: while the abort is unanswered the acceptance
    // might still be applied, so a release as aborted is refused.
    return { story::reservedAccepting(), story::prepareAccept(), story::prepareAbortOfAccept() };
}

std::vector<JournalEvent> acceptanceAnswered()
{
    return { story::reservedAccepting(), story::prepareAccept(), story::completeAccept() };
}

std::vector<JournalEvent> nothingSent()
{
    // A release as aborted needs an answered abort, and nothing was even prepared here. The
    // accepting row of the table shows that declined and cancelled are possible from this state.
    return { story::reservedAccepting() };
}

std::vector<JournalEvent> declinedUnsent()
{
    return { story::reservedAccepting(), story::released(Reason::declined) };
}

JournalEvent releasedAborted()
{
    // A wrapper, because PathCase::event takes no arguments while released needs its reason;
    // several functions below exist for the same purpose.
    return story::released(Reason::aborted);
}

JournalEvent releasedCancelled()
{
    return story::released(Reason::cancelled);
}

// A reservation made to accept, whose acceptance the ledger is proven never to have applied, may end as
// aborted, and the next trade start on the same saved state; a release as aborted needs that proof.
INSTANTIATE_TEST_SUITE_P(AbortedAcceptance, JournalPath,
    testing::Values(
        PathCase { "releasedOnceTheAbortIsProven", acceptanceAborted, releasedAborted, Phase::released },
        PathCase { "notCancelledWithoutACancel", acceptanceAborted, releasedCancelled, std::nullopt },
        PathCase { "notWhileTheAbortIsUnanswered", abortUnanswered, releasedAborted, std::nullopt },
        PathCase { "notWhenTheAcceptanceWasAnswered", acceptanceAnswered, releasedAborted, std::nullopt },
        PathCase { "notWhenNothingWasSent", nothingSent, releasedAborted, std::nullopt },
        PathCase { "followedOnTheSameSavedState", acceptanceReleasedAsAborted,
            story::reservedAfterAbortedAccept, Phase::reserved },
        PathCase {
            "notFollowedAfterADecline", declinedUnsent, story::reservedAfterAbortedAccept, std::nullopt }),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

JournalEvent takenOver()
{
    return story::adopted(story::firstReservation());
}

JournalEvent takenOverNext()
{
    // After takenOverToTheEnd this is refused although the journal was started with the other
    // reservation id, so a fresh id alone does not make the same trade a new one.
    return story::adopted(story::nextReservation());
}

std::vector<JournalEvent> noJournal()
{
    return {};
}

std::vector<JournalEvent> takenOverAndDelivered()
{
    // adopted reaches the committed phase at once, so prepared follows with no reserve, accept or
    // commit of this device's own.
    return { takenOver(), story::prepared(), story::delivered() };
}

std::vector<JournalEvent> takenOverAndSynchronized()
{
    auto path = takenOverAndDelivered();
    path.insert(path.end(), { story::prepareDeliver(), story::completeDeliver(), story::synchronized() });
    return path;
}

std::vector<JournalEvent> takenOverAndCollected()
{
    auto path = takenOverAndSynchronized();
    // The collect is answered here but the phase is still synchronized; the collected event that
    // closes the trade is left to the case under test or to takenOverToTheEnd.
    path.insert(path.end(), { story::prepareCollect(), story::completeCollect() });
    return path;
}

std::vector<JournalEvent> takenOverToTheEnd()
{
    auto path = takenOverAndCollected();
    path.push_back(story::collected());
    return path;
}

// A trade another device committed starts a journal, or follows a reservation that ended, already
// committed; it is delivered and collected as any other, and taken over once.
INSTANTIATE_TEST_SUITE_P(TakenOverTrade, JournalPath,
    testing::Values(PathCase { "startsAJournal", noJournal, takenOver, Phase::committed },
        PathCase { "followsAnAcceptanceReleasedAsAborted", acceptanceReleasedAsAborted, takenOverNext,
            Phase::committed },
        PathCase { "notBesideAnOpenReservation", acceptanceAborted, takenOverNext, std::nullopt },
        PathCase { "deliveredAsAnyOther", takenOverAndDelivered, story::prepareDeliver, Phase::delivered },
        PathCase {
            "collectedAsAnyOther", takenOverAndSynchronized, story::prepareCollect, Phase::synchronized },
        PathCase { "endsCollected", takenOverAndCollected, story::collected, Phase::collected },
        PathCase { "notTakenOverAgain", takenOverToTheEnd, takenOverNext, std::nullopt }),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

std::vector<JournalEvent> acceptanceCommitted()
{
    // The accepting side commits with the committed event after its answered accept, where the
    // requesting side in storyThroughCommit gets there through peerCommitted.
    return { story::reservedAccepting(), story::prepareAccept(), story::completeAccept(),
        story::committed() };
}

JournalEvent releasedCollectedElsewhere()
{
    // Needs a trade that is committed and not yet collected: it is admitted after committed, after
    // delivered and after a delivery taken over, and refused after acceptanceAborted and
    // takenOverToTheEnd.
    return story::released(Reason::collectedElsewhere);
}

// A committed trade, this device's own or taken over, whose collection another device made ends released;
// nothing before a commit does.
INSTANTIATE_TEST_SUITE_P(CollectedElsewhere, JournalPath,
    testing::Values(
        PathCase { "afterItsCommit", acceptanceCommitted, releasedCollectedElsewhere, Phase::released },
        PathCase { "afterItsDelivery", takenOverAndDelivered, releasedCollectedElsewhere, Phase::released },
        PathCase { "notBeforeACommit", acceptanceAborted, releasedCollectedElsewhere, std::nullopt },
        PathCase { "notOnceCollected", takenOverToTheEnd, releasedCollectedElsewhere, std::nullopt }),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

JournalEvent deliveryTakenOver()
{
    // Lands in the synchronized phase directly, with no prepared, delivered or synchronized event,
    // since the delivery was already made elsewhere; collecting is what remains.
    return story::adoptedDelivered(story::firstReservation());
}

JournalEvent deliveryTakenOverNext()
{
    // Built like the adoptedDelivered entry of storyEvents, so the table above tries it too. There
    // it is admitted with no journal, after an aborted, cancelled or declined trade, and during an
    // own trade from its commit until a deliver is prepared.
    return story::adoptedDelivered(story::nextReservation());
}

std::vector<JournalEvent> deliveryTakenOverAndCollecting()
{
    // Three events lead to an answered collect, where takenOverAndCollected needs eight, because
    // the trade arrives already delivered.
    return { deliveryTakenOver(), story::prepareCollect(), story::completeCollect() };
}

std::vector<JournalEvent> deliveryTakenOverToTheEnd()
{
    auto path = deliveryTakenOverAndCollecting();
    path.push_back(story::collected());
    return path;
}

JournalEvent reservedAfterTakenOverDelivery()
{
    // The same event that follows a trade this device delivered itself: once the trade is
    // collected, its delivered save can carry the next reservation, whichever device made the
    // delivery.
    return story::reservedAfterCollected();
}

std::vector<JournalEvent> ownDeliveryAborting()
{
    // The deliver is prepared and its abort not yet answered, so this device's delivery may still
    // be applied; until that is settled, another device's delivery is refused.
    return { story::reservedAccepting(), story::prepareAccept(), story::completeAccept(), story::committed(),
        story::prepared(), story::delivered(), story::prepareDeliver(), story::prepareAbortOfDeliver() };
}

std::vector<JournalEvent> ownDeliveryAborted()
{
    auto path = ownDeliveryAborting();
    // The answer settles that the own deliver was not applied, so the trade can be overtaken
    // again, as it could before prepareDeliver.
    path.push_back(story::completeAbortOfDeliver());
    return path;
}

// A trade another device committed and delivered starts a journal on its delivered save, or follows a
// reservation that ended, left to collect; it is collected and its save starts the next trade, and it is
// taken over once.
INSTANTIATE_TEST_SUITE_P(TakenOverDelivery, JournalPath,
    testing::Values(PathCase { "startsAJournal", noJournal, deliveryTakenOver, Phase::synchronized },
        PathCase { "followsAnAcceptanceReleasedAsAborted", acceptanceReleasedAsAborted, deliveryTakenOverNext,
            Phase::synchronized },
        PathCase { "notBesideAnOpenReservation", acceptanceAborted, deliveryTakenOverNext, std::nullopt },
        PathCase { "collected", [] { return std::vector { deliveryTakenOver() }; }, story::prepareCollect,
            Phase::synchronized },
        PathCase { "endsCollected", deliveryTakenOverAndCollecting, story::collected, Phase::collected },
        PathCase { "startsTheNextTrade", deliveryTakenOverToTheEnd, reservedAfterTakenOverDelivery,
            Phase::reserved },
        PathCase { "notTakenOverAgain", deliveryTakenOverToTheEnd, deliveryTakenOverNext, std::nullopt },
        PathCase { "notAfterTheSameTradeCommitted", takenOverToTheEnd, deliveryTakenOverNext, std::nullopt },
        PathCase { "releasedOnceCollectedElsewhere", [] { return std::vector { deliveryTakenOver() }; },
            releasedCollectedElsewhere, Phase::released },
        PathCase {
            "overtakesTheOwnAcceptedTrade", acceptanceCommitted, deliveryTakenOverNext, Phase::synchronized },
        PathCase { "overtakesTheOwnDeliveryProvenAborted", ownDeliveryAborted, deliveryTakenOverNext,
            Phase::synchronized },
        PathCase {
            "notWhileTheOwnDeliveryMayStillLand", ownDeliveryAborting, deliveryTakenOverNext, std::nullopt },
        PathCase { "notTakenOverAgainOnceOvertaking",
            [] {
                auto path = acceptanceCommitted();
                // Overtakes the own trade under the next reservation's id; the case then offers
                // the delivery again under the first id and expects a refusal.
                path.push_back(deliveryTakenOverNext());
                return path;
            },
            deliveryTakenOver, std::nullopt }),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(JournalTransition, FirstReservationStartsTheTokenAtRevisionOneWithItsDigest)
{
    story::Journal journal;
    const auto record = journal.next(story::reserved());
    // nullopt stands for a journal without records, so the record must have revision 1 and no
    // previous digest, as the firstRecord cases further down show.
    const auto snapshot = record.applying(std::nullopt, std::string(64, '7'));
    EXPECT_EQ(snapshot.token.revision, 1u);
    EXPECT_EQ(snapshot.token.digest, std::string(64, '7'));
    EXPECT_EQ(snapshot.token.scopeKey, story::scope().storageKey());
    EXPECT_EQ(snapshot.token.reservationID, story::firstReservation());
    // A reservation made to request has no request id yet, as the request comes later; one made to
    // accept already names the request it accepts.
    EXPECT_FALSE(snapshot.requestID);
    EXPECT_EQ(
        journal.next(story::reservedAccepting()).applying(std::nullopt, "").requestID, std::string(32, 'e'));
}

// A record that the story's next step would be, changed so that it no longer follows.
struct TradeRefusalCase {
    const char* name;
    std::vector<std::string> path;
    std::string event;
    std::function<void(pryltradestorage::JournalRecord&)> change;
    TradeJournalError::Case refusal;
};

class JournalTransitionRefusal : public testing::TestWithParam<TradeRefusalCase> { };

TEST_P(JournalTransitionRefusal, RefusesTheChangedRecord)
{
    story::Journal journal;
    journal.applyAll(storyEventsNamed(GetParam().path));
    auto record = journal.next(storyEvents().at(GetParam().event));
    // Shows that the record follows before it is changed, so the refusal afterwards can only come
    // from the change. The returned snapshot is dropped, so both attempts start from the same
    // state.
    EXPECT_NO_THROW(record.applying(journal.snapshot(), std::string(64, '7')));
    GetParam().change(record);
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        record.applying(journal.snapshot(), std::string(64, '7'));
    }).errorCase(),
        GetParam().refusal);
}

// Narrows a change to one event type. std::get throws when the record holds another event, so
// Event has to match the event the case names; reservedOnLaterSave, for instance, is held as a
// Reserved event. The type is written out at each call because it cannot be deduced from a lambda.
template <typename Event>
std::function<void(pryltradestorage::JournalRecord&)> changedEvent(std::function<void(Event&)> change)
{
    return [change](pryltradestorage::JournalRecord& record) { change(std::get<Event>(record.event.value)); };
}

using TransitionRecord = pryltradestorage::JournalRecord;
// For a record that does not fit the chain by its schema, revision or previous digest, whatever
// its event says.
constexpr auto transitionChainBroken = TradeJournalError::Case::corruptJournal;
constexpr auto transitionRefused = TradeJournalError::Case::invalidTransition;

// The first cases change the record around the event, the later ones mostly the event's contents.
// In revisionSkipped the journal holds revision 1 and expects 2, so adding 1 offers 3.
// completedTwice swaps the admitted requested event for a second completeReserve. The two counter
// cases use 40 and 0x80000029; the second lies 0x80000001 above the first, more than half the
// 32-bit range, and counts as behind the baseline although the number is larger.
INSTANTIATE_TEST_SUITE_P(Table, JournalTransitionRefusal,
    testing::Values(TradeRefusalCase { "schemaTwo", { "reserved" }, "prepareReserve",
                        [](TransitionRecord& r) { r.schema = 2; }, transitionChainBroken },
        TradeRefusalCase { "firstRecordNumberedTwo", {}, "reserved",
            [](TransitionRecord& r) { r.revision = 2; }, transitionChainBroken },
        TradeRefusalCase { "firstRecordWithPredecessor", {}, "reserved",
            [](TransitionRecord& r) { r.previousDigest = std::string(64, '7'); }, transitionChainBroken },
        TradeRefusalCase { "revisionSkipped", { "reserved" }, "prepareReserve",
            [](TransitionRecord& r) { r.revision += 1; }, transitionChainBroken },
        TradeRefusalCase { "previousDigestOfAnotherRecord", { "reserved" }, "prepareReserve",
            [](TransitionRecord& r) { r.previousDigest = std::string(64, '8'); }, transitionChainBroken },
        TradeRefusalCase { "previousDigestMissing", { "reserved" }, "prepareReserve",
            [](TransitionRecord& r) { r.previousDigest.reset(); }, transitionChainBroken },
        TradeRefusalCase { "anotherScope", { "reserved" }, "prepareReserve",
            [](TransitionRecord& r) { r.scope.playerID = "player-c"; }, TradeJournalError::Case::wrongScope },
        TradeRefusalCase { "reservedOnAnotherScopesSave", {}, "reserved",
            changedEvent<JournalEvent::Reserved>(
                [](auto& e) { e.baseline.serverSave.scope.playerID = "player-c"; }),
            TradeJournalError::Case::wrongScope },
        TradeRefusalCase { "reservedOnTheLastTradesTransaction", { "reserved", "releasedDeclined" },
            "reservedOnLaterSave", changedEvent<JournalEvent::Reserved>([](auto& e) {
                // The same id as in synchronizedWithTheBaselineTransaction: a save for the next
                // trade needs a transaction of its own, even when its revision has moved on.
                e.baseline.serverSave.transactionID = std::string(31, 'a') + "0";
            }),
            transitionRefused },
        TradeRefusalCase { "reservedOnTheLastTradesRevisionFromAnotherImage",
            { "reserved", "releasedDeclined" }, "reservedOnLaterSave",
            changedEvent<JournalEvent::Reserved>([](auto& e) {
                // Both ends move together to keep the save one revision long. What remains wrong
                // is that it accepts revision 7, already taken by the last trade's save, with a
                // different image.
                e.baseline.serverSave.previousRevision = 6;
                e.baseline.serverSave.acceptedRevision = 7;
            }),
            transitionRefused },
        TradeRefusalCase { "deliveredWithTheBaselineCounter", storyPath(storyThroughCommit, { "prepared" }),
            "delivered", changedEvent<JournalEvent::Delivered>([](auto& e) { e.receipt.saveCounter = 40; }),
            transitionRefused },
        TradeRefusalCase { "deliveredWithACounterBehindTheBaseline",
            storyPath(storyThroughCommit, { "prepared" }), "delivered",
            changedEvent<JournalEvent::Delivered>([](auto& e) { e.receipt.saveCounter = 0x80000029; }),
            transitionRefused },
        TradeRefusalCase { "completedTwice", { "reserved", "prepareReserve", "completeReserve" }, "requested",
            [](TransitionRecord& r) { r.event = storyEvents().at("completeReserve"); }, transitionRefused },
        TradeRefusalCase { "synchronizedAsCheckpoint",
            storyPath(storyThroughDelivery, { "prepareDeliver", "completeDeliver" }), "synchronized",
            changedEvent<JournalEvent::Synchronized>([](auto& e) {
                // Purpose and trade id change together, so the receipt is a checkpoint that names
                // no trade and not a mix of two kinds; synchronized needs the receipt of the
                // trade's own save.
                e.receipt.purpose = pryltradestorage::TradeServerSavePurpose::onlineCheckpoint;
                e.receipt.tradeID.reset();
            }),
            transitionRefused },
        TradeRefusalCase { "synchronizedWithTheBaselineTransaction",
            storyPath(storyThroughDelivery, { "prepareDeliver", "completeDeliver" }), "synchronized",
            changedEvent<JournalEvent::Synchronized>(
                [](auto& e) { e.receipt.transactionID = std::string(31, 'a') + "0"; }),
            transitionRefused },
        TradeRefusalCase { "afterCollectedOnAnotherServerHead",
            storyPath(storyThroughSync, { "prepareCollect", "completeCollect", "collected" }),
            "reservedAfterCollected", changedEvent<JournalEvent::ReservedAfterCollected>([](auto& e) {
                // One step off is enough: the next trade may start on the collected save only
                // while the server's head is exactly the one expected.
                e.reconciliation.currentServerHead.saveCounter += 1;
            }),
            transitionRefused },
        TradeRefusalCase { "afterCollectedWithAnotherPartyByte",
            storyPath(storyThroughSync, { "prepareCollect", "completeCollect", "collected" }),
            "reservedAfterCollected", changedEvent<JournalEvent::ReservedAfterCollected>([](auto& e) {
                // Index 599 is the last byte of a 600-byte party, and a single flipped bit there
                // must be noticed, so comparing only the front of the party would not do.
                e.baseline.party.bytes[599] ^= 1;
            }),
            transitionRefused },
        TradeRefusalCase { "afterAbortedTargetingAnotherOperation",
            { "reserved", "prepareReserve", "prepareAbortOfReserve", "completeAbortOfReserve" },
            "reservedAfterAborted", changedEvent<JournalEvent::ReservedAfterAborted>([](auto& e) {
                // An abort proves something only about the operation it names, so it has to target
                // the reserve this journal prepared.
                std::get<pryltradestorage::TradeJournalActionOutcome::Aborted>(
                    e.reconciliation.abort.outcome.value)
                    .targetOperationID
                    = std::string(32, '9');
            }),
            transitionRefused },
        TradeRefusalCase { "afterCancelledOfAnotherRequest",
            storyPath(storyThroughReserve,
                { "requested", "prepareWithdraw", "completeWithdraw", "releasedCancelled" }),
            "reservedAfterCancelled", changedEvent<JournalEvent::ReservedAfterCancelled>([](auto& e) {
                // Likewise a cancellation counts only for the request this trade made; one for
                // another request leaves the own request unsettled.
                std::get<pryltradestorage::TradeJournalActionOutcome::Cancelled>(
                    e.reconciliation.cancellation.outcome.value)
                    .requestID
                    = std::string(32, 'c');
            }),
            transitionRefused },
        // Another device's delivery overtakes only this device's reservation of the trade, delivered from
        // the save that reservation stands on.
        TradeRefusalCase { "overtakingFromALaterSave", storyThroughCommit, "adoptedDelivered",
            changedEvent<JournalEvent::AdoptedDelivered>([](auto& e) {
                // The reservation stands on the save that reached revision 7, so going from 7 to 8
                // makes this a delivery from one save later.
                e.baseline.serverSave.previousRevision = 7;
                e.baseline.serverSave.acceptedRevision = 8;
            }),
            transitionRefused },
        TradeRefusalCase { "overtakingATradeWithAnotherPlayer", storyThroughCommit, "adoptedDelivered",
            changedEvent<JournalEvent::AdoptedDelivered>([](auto& e) { e.peer = "player-c"; }),
            transitionRefused }),
    [](const testing::TestParamInfo<TradeRefusalCase>& info) { return std::string(info.param.name); });

} // namespace
