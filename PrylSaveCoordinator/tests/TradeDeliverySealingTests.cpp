/*
 * Follows one committed trade from its sealed plan to the journaled deliver intent. A recovered
 * session yields a plan, sealing writes it to the journal, a completed save is turned into a local
 * receipt, and persisting records that receipt and then the intent. Each step takes the snapshot
 * and token left by the step before it, so the tests count journal writes by comparing token
 * revisions. Refusals are compared by error case, and several are followed by a check that the
 * latest token did not move.
 */
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::deliverysealingtests {
namespace {

using Case = TradeDeliveryError::Case;
using deliveryfixtures::Probe;
using deliveryfixtures::TradeDeliveryTest;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

class TradeDeliverySealingTest : public TradeDeliveryTest {
protected:
    TradeJournalSnapshot sealed(const RecoveredTradeSession& session,
        const pryltrade::TradeDeliveryPlan& planned, const TradeJournalSnapshot& snapshot)
    {
        // The epoch is taken anew for each call, so a refusal seen through this helper comes from
        // the plan, session or snapshot and not from a stale epoch.
        return testsupport::runTask(coordinator->seal(planned, session, snapshot, coordinator->admit()));
    }
    // The committed trade with its plan journaled.
    TradeJournalSnapshot prepared()
    {
        const auto session = recovered();
        return sealed(session, plan(session), commit->journal);
    }
};

TEST_F(TradeDeliverySealingTest, ThePlanOfACommittedTradeIsJournaledBeforeTheGameChanges)
{
    const auto session = recovered();
    const auto planned = plan(session);
    const auto snapshot = sealed(session, planned, commit->journal);
    EXPECT_EQ(snapshot.phase, TradeJournalPhase::deliveryPrepared);
    EXPECT_EQ(snapshot.plan, pryltradestorage::TradeJournalPlan::of(planned));
    // The returned snapshot equals what the journal now holds, so its token can be used for the
    // next write without reading the journal again.
    EXPECT_EQ(snapshot, *latest());
}

TEST_F(TradeDeliverySealingTest, AnInterruptedRunsPlanIsPreparedAgainForTheNextLoad)
{
    const auto first = prepared();
    const auto session = reloaded(recovered());
    const auto planned = plan(session);
    // Here the snapshot is already in phase deliveryPrepared, so sealing has to accept that phase
    // as well as the committed one.
    const auto again = sealed(session, planned, first);
    EXPECT_EQ(again.phase, TradeJournalPhase::deliveryPrepared);
    EXPECT_EQ(again.plan, pryltradestorage::TradeJournalPlan::of(planned));
    // The second plan replaces the first: the journaled generation is that of the session loaded
    // last.
    EXPECT_EQ(again.plan->nativeGeneration, session.selection().generation);
    EXPECT_EQ(again.token.revision, first.token.revision + 1);
}

TEST_F(TradeDeliverySealingTest, APlanThatIsNotTheSessionsTradeOrCartridgeIsRefusedBeforeAnyWrite)
{
    struct Row {
        const char* name;
        std::function<void(pryltrade::TradeDeliveryPlan&)> change;
    };
    const Row rows[] = {
        { "another trade", [](auto& p) { p.tradeID = std::string(32, '3'); } },
        { "another load",
            [](auto& p) {
                // The other three identity parts are copied unchanged, so the generation, raised
                // by one, is the only difference from the session's cartridge.
                p.identity = { p.identity.romSHA1(), p.identity.lineage(), p.identity.cartridgeToken(),
                    p.identity.nativeGeneration() + 1 };
            } },
        { "another received record",
            [](auto& p) {
                auto bytes = p.received.bytes();
                // One flipped bit is enough to make it another record. The storage is passed on as
                // it was, so the refusal rests on the bytes alone.
                bytes[8] ^= 1;
                p.received = pryltrade::PartyMon(bytes, p.received.storage());
            } },
    };
    const auto session = recovered();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh plan, otherwise the change of one row would still be there
        // in the next.
        auto planned = plan(session);
        row.change(planned);
        EXPECT_EQ(refusal([&] { sealed(session, planned, commit->journal); }), Case::unsealedPlan);
        // The token is still that of the commit, which shows that the refusal came before the
        // journal was touched.
        EXPECT_EQ(latest()->token, commit->journal.token);
    }
    // Once the ledger holds the delivered save, the trade is never played again.
    const auto synchronized = [&] {
        // Only this copy is moved to synchronized; the journal itself still holds the committed
        // trade. The refusal therefore follows from the phase of the snapshot passed in, and it
        // has its own case because the plan is not at fault.
        auto snapshot = commit->journal;
        snapshot.phase = TradeJournalPhase::synchronized;
        return snapshot;
    }();
    EXPECT_EQ(refusal([&] { sealed(session, plan(session), synchronized); }), Case::recoveryRequired);
}

TEST_F(TradeDeliverySealingTest, TheSealSealsOnceAndOnlyWhileTheRunIsOpen)
{
    const auto session = recovered();
    const auto planned = plan(session);
    // The progress is shared between the returned function and the test: sealing sets its flag and
    // replaces its snapshot, and the test reads both afterwards.
    auto progress
        = std::make_shared<Probe::DeliveryPlanProgress>(Probe::DeliveryPlanProgress { commit->journal });
    const auto seal = coordinator->sealing(progress, session, coordinator->admit());
    testsupport::runTask(seal(planned));
    EXPECT_TRUE(progress->sealed);
    EXPECT_EQ(progress->snapshot, *latest());
    // Even the very plan that was sealed is refused a second time, and the revision stays one past
    // the commit.
    EXPECT_EQ(refusal([&] { testsupport::runTask(seal(planned)); }), Case::unsealedPlan);
    EXPECT_EQ(latest()->token.revision, commit->journal.token.revision + 1);

    auto closed
        = std::make_shared<Probe::DeliveryPlanProgress>(Probe::DeliveryPlanProgress { commit->journal });
    // With open false a valid plan is refused too, the progress is not marked sealed, and the
    // journal keeps its revision.
    closed->open = false;
    EXPECT_EQ(refusal([&] {
        testsupport::runTask(coordinator->sealing(closed, session, coordinator->epoch())(planned));
    }),
        Case::unsealedPlan);
    EXPECT_FALSE(closed->sealed);
    EXPECT_EQ(latest()->token.revision, commit->journal.token.revision + 1);
}

TEST_F(TradeDeliverySealingTest, TheLocalReceiptProvesThePlannedPartySavedOnceAfterTheBaseline)
{
    const auto snapshot = prepared();
    const auto session = recovered();
    const auto planned = plan(session);
    const auto saved = completion(planned);
    const auto receipt = Probe::localReceipt(saved, session, snapshot);
    // The receipt joins two digests: the raw one comes from the save's proof, the storage one from
    // the battery image as it was stored.
    EXPECT_EQ(receipt.rawImageDigest, saved.proof.image.digest);
    EXPECT_EQ(receipt.storageDigest, saved.battery.stored.image.digest());
    EXPECT_EQ(receipt.saveCounter, fixtures::baselineCounter + 1);
    EXPECT_EQ(receipt.party, pryltradestorage::TradeJournalParty::of(planned.postimage));
    EXPECT_EQ(receipt.cartridgeToken, "01020000-0000-0000-0000-000000000000");
    EXPECT_EQ(receipt.nativeGeneration, session.selection().generation);
    EXPECT_EQ(receipt.completionFrame, saved.proof.frameSequence);
    EXPECT_EQ(receipt.ramTransactionID, "04020000-0000-0000-0000-000000000000");
    EXPECT_EQ(receipt.diskCommitID, "09090000-0000-0000-0000-000000000000");

    struct Row {
        const char* name;
        std::function<ControlledSaveCompletion()> made;
        std::optional<Case> error;
    };
    // Wraps one edit of the good completion. The copy is made when the row runs, so rows do not
    // affect each other, and the edit is captured by value because the parameter is gone by then.
    const auto changed = [&](std::function<void(ControlledSaveCompletion&)> change) {
        return [&, change] {
            auto made = saved;
            change(made);
            return made;
        };
    };
    // A completion without a plan or RAM receipt, or with a plan other than the sealed one, is
    // unsealedPlan; a save that fails to prove the sealed plan is invalidCompletion. The frame 0
    // row also sets the battery's frame to 0, so the battery does not come before the save and
    // only the zero itself can be refused. The battery's frame may not lie even one frame before
    // the save's.
    const Row rows[] = {
        { "no plan", changed([](auto& c) { c.plan.reset(); }), Case::unsealedPlan },
        { "no RAM receipt", changed([](auto& c) { c.ramReceipt.reset(); }), Case::unsealedPlan },
        { "a plan other than the sealed one",
            changed([](auto& c) { c.plan->tradeID = std::string(32, '4'); }), Case::unsealedPlan },
        { "a second save after the trade", [&] { return completion(planned, fixtures::baselineCounter + 2); },
            Case::invalidCompletion },
        { "another party reported", changed([&](auto& c) { c.party = planned.preimage; }),
            Case::invalidCompletion },
        { "a RAM write on another load", changed([](auto& c) { c.ramReceipt->generation += 1; }),
            Case::invalidCompletion },
        { "a save at frame 0",
            changed([](auto& c) { c.proof.frameSequence = c.battery.completed.frameSequence = 0; }),
            Case::invalidCompletion },
        { "a save without the image before it", changed([](auto& c) { c.proof.previousDigest.reset(); }),
            Case::invalidCompletion },
        { "a battery captured at the save's frame", changed([](auto&) {}), std::nullopt },
        { "a battery captured a frame before the save",
            changed([](auto& c) { c.battery.completed.frameSequence = c.proof.frameSequence - 1; }),
            Case::invalidCompletion },
        { "a battery stored with a clock it was not saved with", changed([](auto& c) {
             // ROM digest and bytes are carried over, so the clock state is the only thing that
             // differs.
             c.battery.stored.image = prylruntime::BatterySaveImage(c.battery.stored.image.romSHA1(),
                 c.battery.stored.image.bytes(), prylruntime::CartridgeRTCState(60, 0));
         }),
            Case::invalidCompletion },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(refusal([&] { Probe::localReceipt(row.made(), session, snapshot); }), row.error);
    }
}

TEST_F(TradeDeliverySealingTest, TheSaveCounterAfterTheLargestBaselineCounterIsZero)
{
    auto snapshot = prepared();
    const auto session = recovered();
    // The counter is 32 bits wide, so 0xFFFFFFFF + 1 wraps to 0. A completion with counter 0 is
    // then the next save, while the fixture's default, baselineCounter + 1, no longer follows this
    // baseline.
    snapshot.baseline.saveCounter = 0xFFFFFFFF;
    EXPECT_EQ(
        refusal([&] { Probe::localReceipt(completion(plan(session), 0), session, snapshot); }), std::nullopt);
    EXPECT_EQ(refusal([&] { Probe::localReceipt(completion(plan(session)), session, snapshot); }),
        Case::invalidCompletion);
}

TEST_F(TradeDeliverySealingTest, PersistingJournalsTheDeliveredSaveThenTheDeliverIntentAndReusesThemOnARepeat)
{
    const auto snapshot = prepared();
    const auto session = recovered();
    const auto saved = completion(plan(session));
    const auto pending = coordinator->persist(saved, session, snapshot);
    EXPECT_EQ(pending.journal, *latest());
    EXPECT_EQ(pending.journal.phase, TradeJournalPhase::delivered);
    EXPECT_EQ(pending.journal.deliveredSave, pending.receipt);
    // Two writes give two revisions: first the delivered save, then the deliver intent.
    EXPECT_EQ(pending.journal.token.revision, snapshot.token.revision + 2);
    ASSERT_FALSE(pending.journal.actions.empty());
    EXPECT_EQ(pending.journal.actions.back().intent, pending.intent);
    // The intent is journaled without an answer, which is what lets a later run find it and send
    // it again.
    EXPECT_FALSE(pending.journal.actions.back().completion);
    // The mutation can be rebuilt from the intent alone, with the debt, the full save image and
    // the operation ID.
    EXPECT_EQ(pending.intent.recoveredMutation(),
        Mutation(
            Mutation::Deliver { commit->debt, saved.proof.image.bytes, std::string(24, '0') + "0000de12" }));

    // A repeat after a crash that followed the intent writes nothing and sends the same operation.
    const auto again = coordinator->persist(saved, session, *latest());
    EXPECT_EQ(again.journal, pending.journal);
    EXPECT_EQ(again.intent, pending.intent);
    // Still one ID after two calls: the repeat takes the journaled intent instead of drawing a new
    // operation ID.
    EXPECT_EQ(world.operationIDs, 1);
}

TEST_F(TradeDeliverySealingTest, ACrashBetweenTheTwoWritesGetsAFreshIntent)
{
    const auto snapshot = prepared();
    const auto session = recovered();
    const auto saved = completion(plan(session));
    const auto receipt = Probe::localReceipt(saved, session, snapshot);
    // Makes the first of the two writes by hand, leaving the journal as a crash before the intent
    // would. Persisting then adds the intent only, so the revision grows by one instead of two.
    const auto delivered = gary.journal->recordDeliveredSave(receipt, snapshot.scope, snapshot.token);
    const auto pending = coordinator->persist(saved, session, delivered);
    EXPECT_EQ(pending.journal.token.revision, delivered.token.revision + 1);
    EXPECT_EQ(pending.journal.actions.back().intent.action, TradeJournalAction::deliver);
    EXPECT_EQ(world.operationIDs, 1);
}

TEST_F(TradeDeliverySealingTest, PersistingAnotherDeliveryOrOutOfPhaseIsRecoveryRequired)
{
    const auto snapshot = prepared();
    const auto session = recovered();
    const auto saved = completion(plan(session));
    coordinator->persist(saved, session, snapshot);
    auto other = saved;
    // The commit ID becomes the receipt's diskCommitID, so this one change makes a receipt that
    // differs from the one journaled.
    other.battery.commitID = prylcore::Uuid { 5 };
    EXPECT_EQ(refusal([&] { coordinator->persist(other, session, *latest()); }), Case::recoveryRequired);

    auto committed = *latest();
    // The phase is set back in the copy only, while the journal stays at delivered. Neither
    // refusal writes, so the revision is still two past the prepared snapshot.
    committed.phase = TradeJournalPhase::committed;
    EXPECT_EQ(refusal([&] { coordinator->persist(saved, session, committed); }), Case::recoveryRequired);
    EXPECT_EQ(latest()->token.revision, snapshot.token.revision + 2);
}

} // namespace
} // namespace prylsavecoordinator::deliverysealingtests
