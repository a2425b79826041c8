/*
 * Checks that a save completed by gameplay that has since been retired can still be sealed into
 * the trade journal, with its deliver intent, and without a request to the service. The fixture
 * builds the handoff in the order gameplay does: plan sealed, RAM receipt retained, completed save
 * observed. The tests then leave out or alter one part of that chain and expect a refusal that
 * leaves the journal as it was.
 */
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace prylsavecoordinator::retiredsavetests {
namespace {

using Case = TradeDeliveryError::Case;
using deliveryfixtures::TradeDeliveryTest;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalPhase;

// What retired gameplay leaves: the handoff of its save, the save it proved and committed.
struct RetiredGameplay {
    std::shared_ptr<ControlledSaveHandoff> handoff;
    // Holds the identity, party, plan, RAM receipt, proof and battery that belong together. Tests
    // build a faulty handoff from these parts while the rest stays consistent.
    ControlledSaveCompletion saved;
};

class TradeRetiredSaveSealingTest : public TradeDeliveryTest {
protected:
    // Gameplay sealed the plan, wrote the party from `firstFrame` and saw the game's save complete.
    RetiredGameplay retiredAfterSaving(std::uint64_t firstFrame = 1, bool sealPlan = true)
    {
        const auto session = recovered();
        const auto planned = plan(session);
        if (sealPlan)
            gary.journal->recordPlan(planned, commit->journal.scope, commit->journal.token);
        // The handoff starts out null because it is created from the identity and party of the
        // completion made here.
        RetiredGameplay retired { nullptr, completion(planned) };
        retired.handoff
            = ControlledSaveHandoff::create(retired.saved.identity, retired.saved.party, planned, firstFrame);
        // The handoff needs both the RAM receipt and the observed save. Two rows of the refusal
        // table leave out one of them each.
        retired.handoff->retain(*retired.saved.ramReceipt);
        observe(*retired.handoff, retired.saved.proof);
        return retired;
    }
    // Feeds one completed save to the handoff. The handoff has to take up the observation before
    // the observation yields the save, and finishing comes last, once there is something to finish
    // with.
    static void observe(ControlledSaveHandoff& handoff, const prylruntime::CompletedGameSave& save)
    {
        auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
        auto observation = std::make_shared<prylruntime::GameSaveObservation>(
            save.sessionGeneration, save.image.romSHA1, permit);
        handoff.observe(observation, permit, std::chrono::hours(1));
        observation->observe([&] { return std::optional(save); });
        handoff.finishObservation();
    }
    // The proof is passed apart from the handoff so that a test can offer a save other than the
    // one the handoff observed. The battery is the one of the completion in either case.
    TradeDeliveryPendingSave sealRetired(
        const RetiredGameplay& retired, const prylruntime::CompletedGameSave& proof)
    {
        return testsupport::runTask(
            coordinator->sealRetiredSave(recovered(), retired.handoff, proof, retired.saved.battery));
    }
};

TEST_F(TradeRetiredSaveSealingTest, TheSaveOfRetiredGameplayIsJournaledWithItsDeliverIntentAndNothingIsSent)
{
    const auto retired = retiredAfterSaving();
    const auto pending = sealRetired(retired, retired.saved.proof);
    EXPECT_EQ(pending.journal, *latest());
    // The phase is already `delivered` although nothing was sent: the journal runs ahead of the
    // service and holds the intent to be sent later.
    EXPECT_EQ(pending.journal.phase, TradeJournalPhase::delivered);
    EXPECT_EQ(pending.journal.actions.back().intent, pending.intent);
    EXPECT_EQ(pending.intent.action, TradeJournalAction::deliver);
    EXPECT_TRUE(world.sent.empty());
    EXPECT_FALSE(coordinator->occupied());
    EXPECT_EQ(coordinator->state(), TradeDeliveryCoordinator::State::idle);

    // Sealed again: the journal already holds it all and gains nothing.
    const auto again = sealRetired(retired, retired.saved.proof);
    EXPECT_EQ(again.intent, pending.intent);
    EXPECT_EQ(*latest(), pending.journal);
    // Still one operation id after two seals. The second call finds the journaled intent and
    // reuses it, where a fresh id would make a second delivery of the same save.
    EXPECT_EQ(world.operationIDs, 1);
}

TEST_F(TradeRetiredSaveSealingTest, AHandoffThatIsNotExactlyTheSealedPlansSaveIsRefused)
{
    struct Row {
        const char* name;
        // Called inside the loop, so a row's gameplay is built when its turn comes and not when
        // the table is made.
        std::function<RetiredGameplay()> retired;
        std::function<void(prylruntime::CompletedGameSave&)> offered;
    };
    const auto noChange = [](prylruntime::CompletedGameSave&) {};
    const Row rows[] = {
        { "no save completed",
            [&] {
                auto retired = retiredAfterSaving();
                const auto& saved = retired.saved;
                retired.handoff = ControlledSaveHandoff::create(saved.identity, saved.party, saved.plan, 1);
                retired.handoff->retain(*saved.ramReceipt);
                return retired;
            },
            noChange },
        { "an offered save of another frame", [&] { return retiredAfterSaving(); },
            [](auto& proof) { proof.frameSequence += 1; } },
        { "a save at the handoff's first frame", [&] { return retiredAfterSaving(500); }, noChange },
        { "no RAM write",
            [&] {
                // The new handoff observes the same save but retains no RAM receipt, so nothing
                // shows that the party was written.
                auto retired = retiredAfterSaving();
                const auto& saved = retired.saved;
                retired.handoff = ControlledSaveHandoff::create(saved.identity, saved.party, saved.plan, 1);
                observe(*retired.handoff, saved.proof);
                return retired;
            },
            noChange },
        { "an expected party one byte off the plan",
            [&] {
                auto retired = retiredAfterSaving();
                const auto& saved = retired.saved;
                auto bytes = saved.party.bytes();
                // Flips a single bit and keeps the count byte, so the party is compared byte for
                // byte with the plan.
                bytes[599] ^= 1;
                retired.handoff = ControlledSaveHandoff::create(saved.identity,
                    pryltrade::TradePartyImage(bytes, saved.party.countByte()), saved.plan, 1);
                retired.handoff->retain(*saved.ramReceipt);
                observe(*retired.handoff, saved.proof);
                return retired;
            },
            noChange },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto retired = row.retired();
        auto proof = retired.saved.proof;
        row.offered(proof);
        // Taken after the row's gameplay has sealed its plan, so the comparison below covers the
        // refused call alone.
        const auto before = latest();
        EXPECT_EQ(refusal([&] { sealRetired(retired, proof); }), Case::invalidCompletion);
        EXPECT_EQ(latest(), before);
        EXPECT_FALSE(coordinator->occupied());
    }
}

// Passing false skips recordPlan while the handoff and its save are complete. The refusal is
// therefore about the missing plan, and the journal stays as the commit left it.
TEST_F(TradeRetiredSaveSealingTest, AJournalWithoutASealedPlanJournalsNothing)
{
    const auto retired = retiredAfterSaving(1, false);
    EXPECT_EQ(refusal([&] { sealRetired(retired, retired.saved.proof); }), Case::unsealedPlan);
    EXPECT_EQ(latest(), commit->journal);
    EXPECT_FALSE(coordinator->occupied());
}

} // namespace
} // namespace prylsavecoordinator::retiredsavetests
