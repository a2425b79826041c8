/*
 * Drives the journal operations of a trade's delivery, from the recorded plan to the confirmed
 * collection, against a story of prebuilt events. `story::Journal` applies the same events in
 * memory and yields the files and snapshot that the real journal must match. The path tests write
 * each step through a TradeJournal, while the refusal tests put a path's files on disk directly
 * and then make one call that must fail. Steps are chained by the head token: each call takes the
 * token of the snapshot before it. The last test covers a journal object whose write has failed.
 */
#include "PrylTradeStorage/tests/TradeJournalOperationsFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>

namespace {

namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::JournalWriteStage;
using pryltradestorage::TradeJournal;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using pryltradestorage::TradeJournalToken;
using DeliveryCase = pryltradestorage::TradeJournalError::Case;
using journaltests::journalStoryEvent;

// Returned by value, because callers pass a temporary event and go on to read a member of the
// result. std::get throws std::bad_variant_access when the event is of another type.
template <typename Event> Event deliveryFact(const JournalEvent& event)
{
    return std::get<Event>(event.value);
}

// A trade taken through the operations, step by step. The events are built by the test that uses them:
// a table's values are built whenever the executable starts, once for every test CTest runs.
using StoryEvents = std::vector<JournalEvent> (*)();
struct DeliveryPath {
    const char* name;
    StoryEvents events;
    TradeJournalPhase phase;
};

class TradeJournalDeliveryPath : public journaltests::TradeJournalFolderTest,
                                 public testing::WithParamInterface<DeliveryPath> { };

// Every step writes the story's record; the same call again (but for the action steps, whose repeats are
// tested with the operations), with the head it was given or the one it returned, writes nothing and
// answers the snapshot on disk.
TEST_P(TradeJournalDeliveryPath, WritesTheStoryRecordsAndAnswersRepeatsFromDisk)
{
    TradeJournal journal(url());
    story::Journal told;
    // Empty before the first step, when the journal has no record a token could name.
    std::optional<TradeJournalToken> head;
    for (const JournalEvent& event : GetParam().events()) {
        // `given` keeps the head from before the step and `head` is emptied until the call
        // answers, so both are at hand for the repeats below.
        const std::optional<TradeJournalToken> given = std::exchange(head, std::nullopt);
        const TradeJournalSnapshot after = journalStoryEvent(journal, event, given);
        told.apply(event);
        // Stops the test on a mismatch, since each later step builds on this head.
        ASSERT_EQ(after, *told.snapshot()) << "step " << told.files().size();
        head = after.token;
        if (std::holds_alternative<JournalEvent::ActionPrepared>(event.value)
            || std::holds_alternative<JournalEvent::ActionCompleted>(event.value))
            continue;
        // `given` now predates the record just written, yet the repeat must be answered from disk
        // and not refused as stale. The following line repeats the call with the head it returned.
        EXPECT_EQ(journalStoryEvent(journal, event, given), after) << "step " << told.files().size();
        EXPECT_EQ(journalStoryEvent(journal, event, head), after) << "step " << told.files().size();
    }
    // Equal files also show that the repeats added nothing. EXPECT_TRUE keeps the file contents
    // out of the failure message.
    EXPECT_TRUE(revisionFiles() == told.files());
    EXPECT_EQ(told.snapshot()->phase, GetParam().phase);
    // A new journal object has no memory of the calls above, so its snapshot has to come from the
    // files.
    EXPECT_EQ(TradeJournal(url()).load(story::scope(), std::nullopt), told.snapshot());
}

// Five records, ending with the peer's commitment: from here the trade is a debt and a delivery
// plan may be recorded.
std::vector<JournalEvent> deliveryStoryThroughDebt()
{
    return { story::reserved(), story::prepareReserve(), story::completeReserve(), story::requested(),
        story::peerCommitted() };
}

std::vector<JournalEvent> deliveryPathOf(
    std::vector<JournalEvent> head, const std::vector<JournalEvent>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(Table, TradeJournalDeliveryPath,
    testing::Values(DeliveryPath { "collected", story::collectedTrade, TradeJournalPhase::collected },
        DeliveryPath { "repreparedThenDelivered",
            [] {
                // A recovery plan may follow the first plan directly, before anything is
                // delivered. With the five records before them, these three make a path of 8.
                return deliveryPathOf(deliveryStoryThroughDebt(),
                    { story::prepared(), story::reprepared(), story::delivered() });
            },
            TradeJournalPhase::delivered },
        // A delivered save whose deliver was never journaled is played again on another load.
        DeliveryPath { "deliveredThenRepreparedAndDeliveredAgain",
            [] {
                return deliveryPathOf(deliveryStoryThroughDebt(),
                    { story::prepared(), story::delivered(), story::reprepared(), story::delivered() });
            },
            TradeJournalPhase::delivered },
        DeliveryPath { "acceptedThenPrepared",
            [] {
                // An accepted trade goes from the completed accept straight to `committed`,
                // without the requested and peerCommitted records of the reserving side.
                return std::vector<JournalEvent> { story::reservedAccepting(), story::prepareAccept(),
                    story::completeAccept(), story::committed(), story::prepared() };
            },
            TradeJournalPhase::deliveryPrepared },
        // Another device's delivery of the trade overtook this device's before it was sent, and is
        // collected here in its place.
        DeliveryPath { "overtakenByAnotherDevicesDeliveryThenCollected",
            [] {
                // The adopted delivery is followed directly by the collect: no deliver is prepared
                // and no synchronized save is recorded on this path.
                return std::vector<JournalEvent> { story::reservedAccepting(), story::prepareAccept(),
                    story::completeAccept(), story::committed(), story::prepared(), story::delivered(),
                    story::adoptedDelivered(story::nextReservation()), story::prepareCollect(),
                    story::completeCollect(), story::collected() };
            },
            TradeJournalPhase::collected }),
    [](const testing::TestParamInfo<DeliveryPath>& info) { return std::string(info.param.name); });

TradeJournalToken olderHead(const TradeJournalSnapshot& head)
{
    // The digest and the other members stay those of the newest record; the revision alone moves
    // back, for example from 5 to 4 after the path up to the debt. The head must be at revision 1
    // or later for the subtraction to make sense.
    TradeJournalToken token = head.token;
    token.revision -= 1;
    return token;
}

TradeJournalToken headOfAnotherScope(const TradeJournalSnapshot& head)
{
    TradeJournalToken token = head.token;
    // The revision, reservation and digest still name the true head, so a wrongScope refusal can
    // come only from this key.
    token.scopeKey = journaltests::sampleScope().storageKey();
    return token;
}

// The planner's result that adds the received record as a new party member: the journal cannot hold it.
pryltrade::TradeDeliveryPlan appendingPlan()
{
    pryltrade::TradeDeliveryPlan plan = story::deliveryPlan();
    plan.disposition.kind = pryltrade::TradeDeliveryPlan::Disposition::Kind::append;
    return plan;
}

// A delivery operation refused once the story's `path` is journaled.
struct DeliveryRefusal {
    const char* name;
    StoryEvents path;
    // Receives the snapshot after the whole path, so a row can pass its true head or an altered
    // one.
    std::function<void(TradeJournal&, const TradeJournalSnapshot& head)> call;
    DeliveryCase refusal;
};

class TradeJournalDeliveryRefusal : public journaltests::TradeJournalFolderTest,
                                    public testing::WithParamInterface<DeliveryRefusal> { };

// The path is put on disk as the story's files, which the path test proves to be what the operations write.
TEST_P(TradeJournalDeliveryRefusal, RefusesWithoutWritingAndStaysUsable)
{
    story::Journal told;
    told.applyAll(GetParam().path());
    putRevisions(told.files());
    const std::optional<TradeJournalSnapshot> head = told.snapshot();
    TradeJournal journal(url());
    const auto before = revisionFiles();
    EXPECT_EQ(journaltests::journalErrorOf([&] { GetParam().call(journal, *head); }).errorCase(),
        GetParam().refusal);
    EXPECT_TRUE(revisionFiles() == before);
    // The same journal object must still answer: a refusal does not poison it, unlike the failed
    // write tested at the end.
    EXPECT_EQ(journal.load(story::scope(), std::nullopt), head);
}

std::vector<JournalEvent> deliveryThroughPlan()
{
    return deliveryPathOf(deliveryStoryThroughDebt(), { story::prepared() });
}

std::vector<JournalEvent> deliveryThroughSave()
{
    return deliveryPathOf(deliveryThroughPlan(), { story::delivered() });
}

// Eleven records: the seven up to the delivered save, then the deliver prepared and completed, the
// synchronized save and the collect, which is left unanswered.
std::vector<JournalEvent> deliveryThroughCollect()
{
    return deliveryPathOf(deliveryThroughSave(),
        { story::prepareDeliver(), story::completeDeliver(), story::synchronized(),
            story::prepareCollect() });
}

// Takes the snapshot, as the table's `call` does, so a row can name this function directly. The
// two helpers that take a token need a lambda, which lets a row pass an altered head.
void recordStoryPlan(TradeJournal& journal, const TradeJournalSnapshot& head)
{
    journal.recordPlan(story::deliveryPlan(), story::scope(), head.token);
}

void recordStoryRecoveryPlan(TradeJournal& journal, const TradeJournalToken& head)
{
    journal.recordRecoveryPlan(story::redeliveryPlan(),
        deliveryFact<JournalEvent::Reprepared>(story::reprepared()).recovery, story::scope(), head);
}

void recordStoryDeliveredSave(TradeJournal& journal, const TradeJournalToken& head)
{
    journal.recordDeliveredSave(
        deliveryFact<JournalEvent::Delivered>(story::delivered()).receipt, story::scope(), head);
}

void recordStorySynchronizedSave(TradeJournal& journal, const TradeJournalSnapshot& head)
{
    journal.recordServerSynchronizedSave(
        deliveryFact<JournalEvent::Synchronized>(story::synchronized()).receipt, story::scope(), head.token);
}

// Rows about a wrong phase pass the true head, and rows about a wrong head use a path on which the
// call would otherwise be allowed, so the refusal has one cause. The appending plan is the
// exception: it has two faults, to show which is met first.
INSTANTIATE_TEST_SUITE_P(Table, TradeJournalDeliveryRefusal,
    testing::Values(DeliveryRefusal { "planOfARequestNotCommitted",
                        [] {
                            return std::vector<JournalEvent> { story::reserved(), story::prepareReserve(),
                                story::completeReserve(), story::requested() };
                        },
                        recordStoryPlan, DeliveryCase::invalidTransition },
        // The plan is converted before the caller's head is looked at.
        DeliveryRefusal { "appendingPlanWithAnotherScopesHead", deliveryStoryThroughDebt,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                journal.recordPlan(appendingPlan(), story::scope(), headOfAnotherScope(head));
            },
            DeliveryCase::invalidInput },
        DeliveryRefusal { "planWithAnOlderHead", deliveryStoryThroughDebt,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                journal.recordPlan(story::deliveryPlan(), story::scope(), olderHead(head));
            },
            DeliveryCase::staleRevision },
        DeliveryRefusal { "recoveryPlanBeforeAPlan", deliveryStoryThroughDebt,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                recordStoryRecoveryPlan(journal, head.token);
            },
            DeliveryCase::invalidTransition },
        DeliveryRefusal { "recoveryPlanWhileTheDeliverIsOpen",
            [] { return deliveryPathOf(deliveryThroughSave(), { story::prepareDeliver() }); },
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                // The same call is allowed after a delivered save while no deliver is journaled,
                // as the path test shows; a prepared but unanswered deliver blocks it.
                recordStoryRecoveryPlan(journal, head.token);
            },
            DeliveryCase::invalidTransition },
        DeliveryRefusal { "recoveryPlanWithAnotherScopesHead", deliveryThroughPlan,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                recordStoryRecoveryPlan(journal, headOfAnotherScope(head));
            },
            DeliveryCase::wrongScope },
        DeliveryRefusal { "deliveredSaveBeforeAPlan", deliveryStoryThroughDebt,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                recordStoryDeliveredSave(journal, head.token);
            },
            DeliveryCase::invalidTransition },
        DeliveryRefusal { "deliveredSaveWithAnOlderHead", deliveryThroughPlan,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                recordStoryDeliveredSave(journal, olderHead(head));
            },
            DeliveryCase::staleRevision },
        DeliveryRefusal { "synchronizedBeforeTheDeliverIsSent", deliveryThroughSave,
            recordStorySynchronizedSave, DeliveryCase::invalidTransition },
        DeliveryRefusal { "synchronizedBeforeTheDeliverIsAnswered",
            [] { return deliveryPathOf(deliveryThroughSave(), { story::prepareDeliver() }); },
            recordStorySynchronizedSave, DeliveryCase::invalidTransition },
        DeliveryRefusal { "collectedBeforeTheCollectIsAnswered", deliveryThroughCollect,
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                journal.confirmCollected(story::scope(), head.token);
            },
            DeliveryCase::invalidTransition },
        DeliveryRefusal { "collectedWithAnotherScopesHead",
            [] { return deliveryPathOf(deliveryThroughCollect(), { story::completeCollect() }); },
            [](TradeJournal& journal, const TradeJournalSnapshot& head) {
                journal.confirmCollected(story::scope(), headOfAnotherScope(head));
            },
            DeliveryCase::wrongScope }),
    [](const testing::TestParamInfo<DeliveryRefusal>& info) { return std::string(info.param.name); });

// Once a write has failed, a plan the journal cannot hold is still refused as such, and every other call
// is refused as poisoned.
using TradeJournalPoisonedDelivery = journaltests::TradeJournalFolderTest;

TEST_F(TradeJournalPoisonedDelivery, ConvertsThePlanBeforeRefusing)
{
    // Captured by reference in the hook, so the five setup writes go through and the failure can
    // be switched on afterwards.
    bool failWrites = false;
    TradeJournal journal(url(), [&](JournalWriteStage stage) {
        if (failWrites && stage == JournalWriteStage::temporaryCreated)
            throw std::runtime_error("the disk is full");
    });
    std::optional<TradeJournalToken> head;
    for (const JournalEvent& event : deliveryStoryThroughDebt())
        head = journalStoryEvent(journal, event, head).token;
    failWrites = true;
    // The hook's exception reaches the caller unchanged. This failure is what poisons the journal
    // object for the calls below.
    EXPECT_THROW(journal.recordPlan(story::deliveryPlan(), story::scope(), *head), std::runtime_error);
    EXPECT_EQ(journaltests::journalErrorOf([&] {
        journal.recordPlan(appendingPlan(), story::scope(), *head);
    }).errorCase(),
        DeliveryCase::invalidInput);
    // On a healthy journal in this phase the recovery plan and the delivered save would be refused
    // with invalidTransition, as the refusal table shows, so getting `poisoned` proves that this
    // check comes before the one on the phase.
    for (const auto& call : std::vector<std::function<void()>> {
             [&] { journal.recordPlan(story::deliveryPlan(), story::scope(), *head); },
             [&] { recordStoryRecoveryPlan(journal, *head); },
             [&] { recordStoryDeliveredSave(journal, *head); },
             [&] { journal.confirmCollected(story::scope(), *head); } })
        EXPECT_EQ(journaltests::journalErrorOf(call).errorCase(), DeliveryCase::poisoned);
}

} // namespace
