/*
 * Runs the coordinator's whole delivery of a committed trade against the fake ledger and checks
 * what is left in the journal, the ledger and the list of states. A test takes a recovered
 * session, passes it to `complete` through `settle`, and bends the run by replacing a hook of
 * `world` or `duringState`, which act while the delivery is under way. Other tests write the
 * journal by hand first, so that the delivery starts from a state an earlier run would have left.
 * Refusals are compared by their error case, and mostly together with proof that nothing was sent
 * or written.
 */
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::deliveryproceduretests {
namespace {

using Case = TradeDeliveryError::Case;
using State = TradeDeliveryCoordinator::State;
using deliveryfixtures::TradeDeliveryTest;
using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalPhase;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

// Records each state change and, for each ledger request, whether its intent was journaled
// beforehand. The helpers build the starting points that several tests share: a delivered stage, a
// run cut short after its answer, and a retirement in mid-gameplay.
class TradeDeliveryProcedureTest : public TradeDeliveryTest {
protected:
    // The base set-up has to run first: the hooks below are placed on the coordinator and the
    // world, and read gary's journal through the commit.
    void SetUp() override
    {
        TradeDeliveryTest::SetUp();
        coordinator->setOnChange([this](State state) {
            // The state is listed before the test's hook runs, so a hook that retires the
            // coordinator adds its own state after the one that triggered it.
            states.push_back(state);
            duringState(state);
        });
        // Every mutation is in the journal, unanswered, when it goes out.
        world.beforeSend = [this](const ServiceLedgerTradeAction& action) {
            const auto* mutate = std::get_if<ServiceLedgerTradeAction::Mutate>(&action.value);
            const auto journal = latest();
            // Only the newest journaled action counts: it must carry the id of the outgoing
            // mutation and have no completion yet. The order of the conditions matters, since
            // `back()` needs a non-empty list. A request that is not a mutation records false.
            journaledFirst.push_back(mutate && !journal->actions.empty()
                && journal->actions.back().intent.operationID == mutate->mutation.operationID()
                && !journal->actions.back().completion);
        };
    }

    // Runs the delivery to its end and lets its exception through, which is what `refusal` turns
    // into a case.
    TradeDeliverySettlement settle(const RecoveredTradeSession& session)
    {
        return testsupport::runTask(coordinator->complete(session));
    }
    std::vector<Mutation> sentMutations() const
    {
        std::vector<Mutation> mutations;
        // `std::get` throws for a request that is not a mutation, so this also checks that the
        // delivery sent nothing else.
        for (const auto& action : world.sent)
            mutations.push_back(std::get<ServiceLedgerTradeAction::Mutate>(action.value).mutation);
        return mutations;
    }
    // The trade at the ledger's stage delivered, with the journal as it stands now.
    RecoveredTradeSession deliveredStage()
    {
        // Needs a ledger that has already taken gary's deliver, because the receipt is read from
        // its current save. The session begins as the baseline recovery and has its stage,
        // receipt, image and binding replaced.
        auto session = recovered();
        const auto& debt = commit->debt;
        const auto receipt = fake.ledger().current(gary.player());
        const prylruntime::AuthoritativeTradeRecovery bound { debt.requestID, debt.tradeID,
            prylruntime::AuthoritativeTradeRecovery::Stage::deliveredUncollected,
            SaveReconciliation::context(debt.baseline), SaveReconciliation::context(receipt) };
        session.recovery.journal = *latest();
        session.recovery.stage = pryltrade::ServiceLedgerTradeStage::delivered;
        session.recovery.receipt = receipt;
        // The image is made again from the plan instead of being fetched, so it stands for the
        // delivered save only while planning the same trade twice gives the same bytes.
        session.recovery.image = completion(plan(session)).proof.image.bytes;
        session.recovery.binding = bound;
        auto& restored = std::get<TradeRecoveryRestoration>(session.native.value);
        // The restoration's context and recovery gate come from the same binding as
        // `recovery.binding`, so the native side and the recovery tell one story about which save
        // is loaded.
        restored.receipt.context = bound.selected();
        restored.receipt.recovery = prylruntime::AuthoritativeRecoveryGate::tradeRecovery(bound);
        return session;
    }
    // A first delivery that ends once the ledger's answer to the deliver is journaled.
    void interruptAfterSynchronized()
    {
        // Retires from inside the state callback, at the point where the deliver's answer is
        // journaled and before the collect goes out. The journal is left at `synchronized`.
        duringState = [this](State state) {
            if (state == State::synchronized)
                coordinator->retire();
        };
        EXPECT_EQ(refusal([&] { settle(recovered()); }), Case::retired);
        // The hook must go, or the next run would be retired at the same state. The lists are
        // emptied so that later checks see only the second run.
        duringState = [](State) {};
        states.clear();
        world.sent.clear();
        world.calls.clear();
    }

    // Gameplay seals its plan, then the owner retires the coordinator and gameplay fails or returns its save.
    void retireDuringGameplay(bool gameplayFails)
    {
        world.deliver = [this, gameplayFails](RecoveredTradeSession session,
                            TradeDeliveryPlanSeal seal) -> QCoro::Task<ControlledSaveCompletion> {
            // One plan serves both the seal and the returned save, so the save is of exactly the
            // party that was journaled.
            const auto planned = plan(session);
            co_await seal(planned);
            coordinator->retire();
            if (gameplayFails)
                throw std::runtime_error("The game was given up.");
            co_return completion(planned);
        };
        // Both variants throw: with failing gameplay, and also when a good save comes back to a
        // coordinator retired in the meantime.
        EXPECT_ANY_THROW(settle(recovered()));
        EXPECT_EQ(coordinator->state(), State::retired);
        // Retiring already gives gameplay up once. The end of the interrupted run must not do it a
        // second time, nor turn `retired` into `held`.
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "retireGameplay"), 1);
        EXPECT_FALSE(coordinator->occupied());
        EXPECT_TRUE(world.sent.empty());
    }

    std::vector<State> states;
    // Run on each state change, inside the coordinator's callback; does nothing until a test
    // replaces it.
    std::function<void(State)> duringState = [](State) {};
    std::vector<bool> journaledFirst;
};

TEST_F(TradeDeliveryProcedureTest, ACommittedTradeIsPlayedSavedDeliveredAndCollectedInJournalOrder)
{
    const auto session = recovered();
    const auto settlement = settle(session);
    EXPECT_EQ(states,
        (std::vector<State> {
            State::gameplay, State::delivering, State::synchronized, State::collecting, State::collected }));
    // Gameplay comes first, the game change is announced before any ledger request, and the two
    // trades are the deliver and the collect.
    EXPECT_EQ(world.calls, (std::vector<std::string> { "deliver", "game changed", "trade", "trade" }));
    EXPECT_EQ(journaledFirst, (std::vector<bool> { true, true }));
    EXPECT_EQ(
        world.sessions, (std::vector<std::optional<std::string>> { session.sessionID, session.sessionID }));
    EXPECT_FALSE(coordinator->occupied());

    const auto journal = *latest();
    EXPECT_EQ(settlement.journal, journal);
    EXPECT_EQ(journal.phase, TradeJournalPhase::collected);
    // Action 0 was in the journal before the delivery began, with the committed reservation; the
    // delivery adds the deliver at 1 and the collect at 2.
    ASSERT_EQ(journal.actions.size(), 3u);
    EXPECT_EQ(journal.actions[1].intent.action, TradeJournalAction::deliver);
    EXPECT_EQ(journal.actions[2].intent.action, TradeJournalAction::collect);
    EXPECT_TRUE(journal.actions[1].completion && journal.actions[2].completion);

    // The deliver goes out as journaled; the collect names the deliver's receipt under a new id.
    const auto sent = sentMutations();
    ASSERT_EQ(sent.size(), 2u);
    // Equality with the mutation rebuilt from the journal shows that a later process could repeat
    // this very request from disk.
    EXPECT_EQ(sent[0], journal.actions[1].intent.recoveredMutation());
    const auto& collect = std::get<Mutation::Collect>(sent[1].value());
    EXPECT_EQ(collect.receipt, settlement.receipt);
    EXPECT_EQ(collect.operationID, journal.actions[2].intent.operationID);
    EXPECT_NE(collect.operationID, sent[0].operationID());

    EXPECT_EQ(settlement.receipt, fake.ledger().current(gary.player()));
    EXPECT_EQ(settlement.receipt.digest, settlement.completion->proof.image.digest);
    ASSERT_TRUE(settlement.completion.has_value());
    // Slots count from 0, so slot 1 is gary's second Pokémon, the one ash asked for. It must now
    // hold what the debt says gary receives.
    EXPECT_EQ(fake.ledger().record(gary.player(), 1), commit->debt.expectedReceived());
    EXPECT_EQ(journal.deliveredServerSave,
        pryltradestorage::TradeServerSaveReceipt::make(journal.scope, settlement.receipt));
}

TEST_F(TradeDeliveryProcedureTest, ATradeTheLedgerAlreadyHoldsDeliveredIsOnlyCollected)
{
    interruptAfterSynchronized();
    EXPECT_EQ(latest()->phase, TradeJournalPhase::synchronized);
    const auto session = deliveredStage();
    const auto settlement = settle(session);
    EXPECT_EQ(states, (std::vector<State> { State::synchronized, State::collecting, State::collected }));
    EXPECT_EQ(world.calls, std::vector<std::string> { "trade" });
    // No save was made in this run, so there is no completion to hand back; the receipt is the one
    // recovery brought.
    EXPECT_FALSE(settlement.completion.has_value());
    EXPECT_EQ(settlement.receipt, session.recovery.receipt);
    EXPECT_EQ(std::get<Mutation::Collect>(sentMutations().at(0).value()).receipt, session.recovery.receipt);
    EXPECT_EQ(latest()->phase, TradeJournalPhase::collected);
}

TEST_F(TradeDeliveryProcedureTest, AJournalMovedSinceRecoveryIsLeftToRecoveryBeforeAnyGameplay)
{
    const auto session = recovered();
    // The session was taken before this write, so its journal snapshot is now one step behind the
    // stored one.
    const auto moved = gary.journal->recordPlan(plan(session), commit->journal.scope, commit->journal.token);
    EXPECT_EQ(refusal([&] { settle(session); }), Case::recoveryRequired);
    EXPECT_EQ(world.calls, std::vector<std::string> { "retireGameplay" });
    EXPECT_EQ(states, std::vector<State> { State::held });
    // The refusal leaves the journal as the other write left it: no plan of this run and no action
    // is added.
    EXPECT_EQ(latest(), moved);
    EXPECT_FALSE(coordinator->occupied());
}

TEST_F(TradeDeliveryProcedureTest, ADeliveredLedgerStageWithTheJournalShortOfSynchronizedIsLeftToRecovery)
{
    // The deliver was answered and its answer journaled; the synchronized event never was.
    const auto session = recovered();
    // Walks the delivery by hand up to the answer. Each journal write passes the token of the
    // snapshot that the write before it returned: the commit's, then the sealed plan's, then the
    // pending deliver's.
    const auto sealed = gary.journal->recordPlan(plan(session), commit->journal.scope, commit->journal.token);
    const auto pending = coordinator->persist(completion(plan(session)), session, sealed);
    const auto mutation = pending.intent.recoveredMutation();
    const auto reply = testsupport::runTask(sendLedgerTradeAction(
        gary.client, { ServiceLedgerTradeAction::Mutate { mutation } }, session.sessionID));
    const auto outcome = TradeRecoveryValidation::outcome(
        std::get<pryltrade::ServiceLedgerTradeResult>(reply.state), mutation, sealed.scope);
    gary.journal->recordActionCompletion(
        pryltradestorage::TradeJournalActionCompletion::make(pending.intent, outcome), sealed.scope,
        pending.journal.token);
    const auto before = *latest();
    // The answer is recorded, yet the phase is still `delivered`: only the separate synchronized
    // event moves it on. The ledger's stage alone is therefore not enough to start collecting.
    EXPECT_EQ(before.phase, TradeJournalPhase::delivered);
    EXPECT_TRUE(before.actions.back().completion);
    world.sent.clear();
    EXPECT_EQ(refusal([&] { settle(deliveredStage()); }), Case::recoveryRequired);
    EXPECT_TRUE(world.sent.empty());
    EXPECT_EQ(*latest(), before);
}

TEST_F(TradeDeliveryProcedureTest, AJournaledIntentStillUnansweredMakesTheNextDeliveryARecoveryMatter)
{
    // The ledger commits the deliver, but its answer never arrives.
    world.beforeSend = [this](const ServiceLedgerTradeAction&) { fake.ledger().dropReplies(1); };
    EXPECT_THROW(settle(recovered()), std::exception);
    EXPECT_EQ(coordinator->state(), State::held);
    const auto journal = *latest();
    EXPECT_EQ(journal.phase, TradeJournalPhase::delivered);
    EXPECT_EQ(journal.actions.back().intent.action, TradeJournalAction::deliver);
    EXPECT_FALSE(journal.actions.back().completion);
    // The ledger did take the deliver, although the journal cannot know it. Playing the trade
    // again from here could deliver a second save, hence the held state.
    EXPECT_EQ(fake.ledger().current(gary.player()).purpose, pryltrade::ServiceSavePurpose::tradeDelivery);

    world.beforeSend = [](const ServiceLedgerTradeAction&) {};
    world.sent.clear();
    auto session = recovered();
    // With the current journal in the session, the refusal below is due to the unanswered deliver
    // and not to a stale snapshot.
    session.recovery.journal = journal;
    EXPECT_EQ(refusal([&] { settle(session); }), Case::recoveryRequired);
    EXPECT_TRUE(world.sent.empty());
}

TEST_F(TradeDeliveryProcedureTest, AReplyForAnotherAccountIsNotJournaled)
{
    world.alterReply = [](pryltrade::ServiceLedgerTradeReply& reply) { reply.accountID += "x"; };
    EXPECT_EQ(refusal([&] { settle(recovered()); }), Case::invalidCompletion);
    EXPECT_EQ(coordinator->state(), State::held);
    const auto journal = *latest();
    EXPECT_EQ(journal.phase, TradeJournalPhase::delivered);
    // The deliver stays unanswered in the journal, so what the ledger did with it remains an open
    // question instead of being settled by a foreign reply.
    EXPECT_FALSE(journal.actions.back().completion);
    EXPECT_EQ(world.sent.size(), 1u);
}

TEST_F(TradeDeliveryProcedureTest, GameplayThatNeverSealsThePlanDeliversNothing)
{
    std::optional<TradeDeliveryPlanSeal> kept;
    world.deliver = [&](RecoveredTradeSession session,
                        TradeDeliveryPlanSeal seal) -> QCoro::Task<ControlledSaveCompletion> {
        // Keeps a copy of the seal beyond the run it belongs to, for the late call at the end.
        kept = seal;
        co_return completion(plan(session));
    };
    EXPECT_EQ(refusal([&] { settle(recovered()); }), Case::unsealedPlan);
    EXPECT_EQ(coordinator->state(), State::held);
    // The returned save is complete and matches the plan, but without a sealed plan in the journal
    // it is not recorded at all.
    EXPECT_EQ(latest(), commit->journal);
    EXPECT_TRUE(world.sent.empty());
    // The seal of a finished run refuses, and writes nothing.
    EXPECT_EQ(refusal([&] { testsupport::runTask((*kept)(plan(recovered()))); }), Case::unsealedPlan);
    EXPECT_EQ(latest(), commit->journal);
}

TEST_F(TradeDeliveryProcedureTest, ASecondOperationWhileOneRunsIsBusyAndChangesNothing)
{
    std::optional<Case> nested;
    std::optional<Case> retiredSave;
    world.deliver = [&](RecoveredTradeSession session,
                        TradeDeliveryPlanSeal seal) -> QCoro::Task<ControlledSaveCompletion> {
        const auto epoch = coordinator->epoch();
        // Called from within the gameplay step, so the outer delivery is still occupied when the
        // second one asks.
        nested = refusal([&] { testsupport::runTask(coordinator->complete(session)); });
        auto saved = completion(plan(session));
        retiredSave = refusal([&] {
            testsupport::runTask(coordinator->sealRetiredSave(session,
                ControlledSaveHandoff::create(saved.identity, saved.party, saved.plan, 1), saved.proof,
                saved.battery));
        });
        // A refused call takes no epoch and changes no state, so the outer run can go on to
        // collect as if nobody had asked.
        EXPECT_EQ(coordinator->epoch(), epoch);
        EXPECT_TRUE(coordinator->occupied());
        EXPECT_EQ(coordinator->state(), State::gameplay);
        co_return co_await play(std::move(session), std::move(seal));
    };
    settle(recovered());
    EXPECT_EQ(nested, Case::busy);
    EXPECT_EQ(retiredSave, Case::busy);
    EXPECT_EQ(coordinator->state(), State::collected);
}

TEST_F(TradeDeliveryProcedureTest, RetiringDuringFailingGameplayNeitherHoldsNorRetiresGameplayAgain)
{
    retireDuringGameplay(true);
    // The seal had journaled the plan before the failure, and no save followed, so the journal
    // stops at the prepared plan.
    EXPECT_EQ(latest()->phase, TradeJournalPhase::deliveryPrepared);
}

TEST_F(TradeDeliveryProcedureTest, RetiringDuringGameplayThatSavedJournalsTheSaveAndSendsNothing)
{
    retireDuringGameplay(false);
    const auto journal = *latest();
    // A save the game has already made is journaled with its deliver even though the coordinator
    // was retired, so recovery can find it. Only the sending is dropped.
    EXPECT_EQ(journal.phase, TradeJournalPhase::delivered);
    EXPECT_EQ(journal.actions.back().intent.action, TradeJournalAction::deliver);
    EXPECT_FALSE(journal.actions.back().completion);
}

TEST_F(TradeDeliveryProcedureTest, ARetiredCoordinatorAdmitsTheNextDeliveryUnderANewEpoch)
{
    coordinator->retire();
    const auto epoch = coordinator->epoch();
    settle(recovered());
    // `retired` is not final: the next `complete` starts normally and takes exactly one epoch, for
    // example from 4 to 5.
    EXPECT_EQ(coordinator->epoch(), epoch + 1);
    EXPECT_EQ(coordinator->state(), State::collected);
}

// Gary's first delivery ends once its delivered save is journaled, before the ledger receives the deliver:
// either the deliver was never journaled (so never sent), or it was and the ledger, which never saw it,
// proved it aborted. Recovery has put the baseline back on a reloaded game; the trade is played again and
// the ledger receives exactly one deliver, never the aborted one.
class TradeDeliveryNeverReceivedTest : public TradeDeliveryProcedureTest,
                                       public testing::WithParamInterface<bool> {
protected:
    // Journals the delivered save of `played`, and its deliver and the ledger's proof of the deliver's abort
    // when `deliverJournaled`; the journal then.
    pryltradestorage::TradeJournalSnapshot interruptedAfterTheSave(
        const RecoveredTradeSession& session, const ControlledSaveCompletion& played, bool deliverJournaled)
    {
        const auto sealed
            = gary.journal->recordPlan(*played.plan, commit->journal.scope, commit->journal.token);
        // Records the save alone: the phase reaches `delivered` with no deliver action in the
        // journal.
        if (!deliverJournaled)
            return gary.journal->recordDeliveredSave(
                coordinator->localReceipt(played, session, sealed), sealed.scope, sealed.token);
        // Journals the save together with its deliver intent, but sends nothing, so the ledger can
        // still prove the abort.
        const auto pending = coordinator->persist(played, session, sealed);
        aborted = pending.intent.operationID;
        const auto abort = Mutation::abort(pending.intent.recoveredMutation(), std::string(32, 'a'));
        const auto intent = pryltradestorage::TradeJournalActionIntent::make(sealed.scope, abort);
        const auto asked = gary.journal->prepareAction(intent, sealed.scope, pending.journal.token);
        const auto reply = testsupport::runTask(
            sendLedgerTradeAction(gary.client, { ServiceLedgerTradeAction::Mutate { abort } }));
        // Throws unless the ledger answered with a proof of abort; the proof's target and digest
        // then close the abort's own journal entry.
        const auto& proof = std::get<pryltrade::ServiceLedgerTradeAbort>(reply.state);
        using Outcome = pryltradestorage::TradeJournalActionOutcome;
        return gary.journal->recordActionCompletion(
            pryltradestorage::TradeJournalActionCompletion::make(
                intent, { Outcome::Aborted { proof.targetOperationID, proof.intentDigest } }),
            asked.scope, asked.token);
    }

    // The id of the journaled deliver that was aborted; set only when the parameter is true.
    std::string aborted;
};

TEST_P(TradeDeliveryNeverReceivedTest, ADeliveredSaveTheLedgerNeverReceivedIsPlayedAgain)
{
    const auto first = recovered();
    const auto interrupted = interruptedAfterTheSave(first, completion(plan(first)), GetParam());
    ASSERT_EQ(interrupted.phase, TradeJournalPhase::delivered);

    auto again = reloaded(recovered());
    // The phase is already `delivered` here, yet the ledger's stage is not, so the trade must go
    // through gameplay again and not straight to the collect.
    again.recovery.journal = interrupted;
    const auto settlement = settle(again);

    EXPECT_EQ(states,
        (std::vector<State> {
            State::gameplay, State::delivering, State::synchronized, State::collecting, State::collected }));
    const auto sent = sentMutations();
    ASSERT_EQ(sent.size(), 2u);
    const auto& deliver = std::get<Mutation::Deliver>(sent[0].value());
    EXPECT_NE(deliver.operationID, aborted);
    EXPECT_EQ(settlement.receipt, fake.ledger().current(gary.player()));
    EXPECT_EQ(fake.ledger().record(gary.player(), 1), commit->debt.expectedReceived());
    const auto journal = *latest();
    EXPECT_EQ(journal.phase, TradeJournalPhase::collected);
    // The reloaded game runs on the next native generation; finding it in the plan shows that the
    // second run sealed a new plan over the first.
    EXPECT_EQ(journal.plan->nativeGeneration, again.selection().generation);
    // An aborted deliver carries the outcome `Aborted` on the abort's entry, so it does not count.
    // Only the second run's deliver was answered as delivered.
    EXPECT_EQ(std::ranges::count_if(journal.actions,
                  [](const auto& record) {
                      return record.completion
                          && std::holds_alternative<pryltradestorage::TradeJournalActionOutcome::Delivered>(
                              record.completion->outcome.value);
                  }),
        1);
}

// Runs the test twice: false for a save journaled alone, true for a deliver journaled and then
// aborted.
INSTANTIATE_TEST_SUITE_P(DeliverJournaled, TradeDeliveryNeverReceivedTest, testing::Bool());

} // namespace
} // namespace prylsavecoordinator::deliveryproceduretests
