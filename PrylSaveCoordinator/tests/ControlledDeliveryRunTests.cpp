/*
 * Takes deliveries through success, refusal, a busy driver, an exhausted frame budget and a
 * retire, and checks how far each run got. Three things mark the progress: the sealed plans, the
 * permits applied to the game's memory, and the battery commits. A failure before the write must
 * leave the party alone; one after it must keep for recovery whatever was verified. The table
 * tests build a new DeliveryRun for each case because a run that fails past admission ends in
 * recoveryRequired.
 */
#include "ControlledDeliveryRunFixture.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace prylsavecoordinator::controlledtests::deliveryrun {

using Case = ControlledGameplayError::Case;

// The run is a base class so that tests use its members directly; GoogleTest constructs a new one
// for each test.
class ControlledDeliveryRunTest : public testing::Test, protected DeliveryRun { };

TEST_F(ControlledDeliveryRunTest, SealsThePlanWritesTheReceivedPokemonAndSavesIt)
{
    const auto completion = deliver();
    expectDelivered(*this, completion);
    const auto applying = std::ranges::find(host.states, State::applying);
    ASSERT_NE(applying, host.states.end());
    // Searching from applying makes the distance count the states between: 1 means saving came
    // directly after.
    EXPECT_EQ(std::find(applying, host.states.end(), State::saving) - applying, 1)
        << "saving follows the write";
}

TEST_F(ControlledDeliveryRunTest, DeliversOnAGameProvenLiveWithoutRunningItFirst)
{
    proveLive();
    // Taken after proveLive, whose own frames must not count against the delivery.
    const auto batchesWhenProven = host.batches.size();
    const auto completion = deliver();
    expectDelivered(*this, completion);
    EXPECT_EQ(batchesBeforeWrite, batchesWhenProven) << "the proven game ran no frame before the write";
}

TEST_F(ControlledDeliveryRunTest, ASealThatThrowsStopsTheRunBeforeTheGameChanges)
{
    onSeal = [] { throw std::runtime_error("the journal refused the plan"); };
    EXPECT_THROW(deliver(), std::runtime_error);

    // The seal notes the plan before calling the hook that throws, so one plan is recorded though
    // none was accepted.
    EXPECT_EQ(sealed.size(), 1u);
    EXPECT_EQ(party(), partyBefore);
    EXPECT_TRUE(host.appliedPermits.empty());
    EXPECT_EQ(std::ranges::count(host.states, State::applying), 0);
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_FALSE(lease->reservation->isActive());
    EXPECT_FALSE(lease->channel->isActive());
}

TEST_F(ControlledDeliveryRunTest, ADebtOwedOnAnotherSaveCounterIsRefusedBeforePlanning)
{
    // The lease stays on initialCounter, so the debt is now one save behind the game it would be
    // delivered into.
    debt.baseline.counter -= 1;
    try {
        deliver();
        ADD_FAILURE() << "a debt of another save was delivered";
    } catch (const TradeRecoveryError& error) {
        // This mismatch is reported as a recovery error, not as a ControlledGameplayError like the
        // other refusals here.
        EXPECT_EQ(error.errorCase(), TradeRecoveryError::Case::invalidReply);
    }
    EXPECT_TRUE(sealed.empty());
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
}

TEST_F(ControlledDeliveryRunTest, ASecondRunWhileTheSealIsAwaitedIsBusy)
{
    std::optional<Case> second;
    // Runs inside the first delivery, at the point where it awaits the seal. The error is caught
    // here because one leaving the hook would fail the seal and with it the first run.
    onSeal = [this, &second] {
        try {
            testsupport::runTask(gameplay->save(lease));
        } catch (const ControlledGameplayError& error) {
            second = error.errorCase();
        }
        // The refused second run must disturb neither the state nor the reservation of the first.
        EXPECT_EQ(gameplay->state(), State::held);
        EXPECT_TRUE(lease->reservation->isActive());
    };
    expectDelivered(*this, deliver());
    // second stays empty if the nested save was let through, and an empty optional never equals
    // busy.
    EXPECT_EQ(second, Case::busy);
}

TEST(ControlledDeliveryRunRefusals, RefusesEveryChangeOfGameOrPlan)
{
    const auto changeByte = [](DeliveryRun& run) {
        auto& memory = run.host.held.game.memory;
        const auto address = run.host.held.game.block1 + 7000;
        // Adding one changes the byte whatever it held: 255 wraps to 0 in the cast.
        memory.byte(address, static_cast<std::uint8_t>(memory.read(address) + 1));
    };
    const struct {
        const char* name;
        std::function<void(DeliveryRun&)> change;
        Case refusal;
        bool touched; // whether the run went past admission
        bool written; // whether the game's memory took the plan
    } cases[] = {
        { "no seal", [](auto& run) { run.sealPlan = nullptr; }, Case::changedPlan, true, false },
        { "a held baseline not the driver's",
            [](auto& run) {
                run.proveLive();
                // An equal copy at another address: the driver goes by the object it issued, not
                // by its contents. This is turned away at admission, so the game stays held and
                // usable.
                run.liveBaseline = std::make_shared<HeldLiveTradeBaseline>(*run.liveBaseline);
            },
            Case::changedPlan, false, false },
        { "a debt owed on another receipt of the proven save",
            [](auto& run) {
                run.proveLive();
                // Counter and digest still match the proof; the revision alone makes it another
                // receipt.
                run.debt.baseline.revision += 1;
            },
            Case::changedPlan, true, false },
        { "a frame ran since the proof",
            [](auto& run) {
                run.proveLive();
                run.host.runFrame(prylruntime::NativeFrameProgression::reserved);
            },
            Case::changedBoundary, true, false },
        { "a byte of RAM changed since the proof",
            [&](auto& run) {
                run.proveLive();
                changeByte(run);
            },
            Case::changedBoundary, true, false },
        { "the proven game changed while sealing",
            [&](auto& run) {
                run.proveLive();
                // The proof held when the plan was made, so this passes only if the game is
                // compared again after the seal returns.
                run.onSeal = [&] { changeByte(run); };
            },
            Case::changedBoundary, true, false },
        { "the party changed while sealing",
            [](auto& run) {
                // With no live proof to compare against, the same kind of change is reported as
                // notStable instead of changedBoundary.
                run.onSeal = [&] { run.host.held.putRecord(2, ControlledGame::record(133, 0x0D0D0D0D)); };
            },
            Case::notStable, true, false },
        { "a write receipt of another ROM",
            [](auto& run) {
                // The receipt is altered after memory took the plan, hence a refusal with the
                // write already done.
                run.host.editReceipt = [](auto& receipt) { receipt.romID = std::string(40, 'e'); };
            },
            Case::invalidNativeReceipt, true, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DeliveryRun run;
        test.change(run);
        EXPECT_EQ(run.deliveryFailure(), test.refusal);
        EXPECT_EQ(!run.host.appliedPermits.empty(), test.written);
        EXPECT_EQ(run.gameplay->state(), test.touched ? State::recoveryRequired : State::held);
        // Admission is the dividing line: before it a refusal leaves the reservation active, after
        // it the reservation is released.
        EXPECT_EQ(run.lease->reservation->isActive(), !test.touched);
        EXPECT_TRUE(run.host.commits.empty());
        if (test.written) {
            ASSERT_TRUE(run.gameplay->handoff());
            EXPECT_FALSE(run.gameplay->handoff()->ramReceipt()) << "an unverified receipt is not kept";
        }
    }
}

TEST_F(ControlledDeliveryRunTest, ASaveThatNeverReachesTheBatteryStopsAtTheFrameBudget)
{
    host.batteryLag = std::nullopt;
    // Zero stands for saving never reached, which the assertion after the run rules out.
    std::uint64_t savingFrame = 0;
    onState = [&](State state) {
        if (state == State::saving)
            savingFrame = host.held.game.sequence;
    };
    EXPECT_EQ(deliveryFailure(), Case::deadline);

    ASSERT_NE(savingFrame, 0u);
    // Frames are counted from entering saving, not from the start of the delivery, and the run
    // must use the budget exactly.
    EXPECT_EQ(host.held.game.sequence - savingFrame, ControlledTradeGameplay::saveFrameLimit);
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_TRUE(host.commits.empty());
    auto& handoff = *gameplay->handoff();
    ASSERT_EQ(sealed.size(), 1u);
    EXPECT_EQ(handoff.plan, sealed.front()) << "recovery keeps the sealed plan";
    EXPECT_TRUE(handoff.ramReceipt()) << "and the verified write";
    // The game's own save was proven in memory even though no commit followed, so recovery can
    // tell this from a save that never happened.
    EXPECT_TRUE(handoff.latestProof()) << "and the game save the battery never followed";
}

TEST(ControlledDeliveryRunRetirement, ARetireMidRunStopsItAndLeavesWhatWasDone)
{
    const struct {
        const char* name;
        std::function<void(DeliveryRun&, std::function<void()>)> retireAt;
        bool written;
    } cases[] = {
        { "while capturing the save an evolution is previewed on",
            [](auto& run, auto retire) {
                // The evolution gives the driver a reason to capture the battery before planning,
                // which is where this hook fires.
                run.oweEvolution({ pryltrade::TradeEvolutionMoveChoice(
                    prylfeatures::tradetest::EvolutionImage::levelFiveMove, 2) });
                run.host.onCaptureBattery = [retire](auto&) { retire(); };
            },
            false },
        { "while sealing", [](auto& run, auto retire) { run.onSeal = retire; }, false },
        { "while writing", [](auto& run, auto retire) { run.host.onApply = retire; }, true },
        { "while saving",
            [](auto& run, auto retire) {
                run.onState = [retire](State state) {
                    // retire() changes the state and so re-enters this hook with recoveryRequired;
                    // the check keeps it from retiring again.
                    if (state == State::saving)
                        retire();
                };
            },
            true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DeliveryRun run;
        test.retireAt(run, [&run] { run.gameplay->retire(); });
        EXPECT_EQ(run.deliveryFailure(), Case::retired);
        // Retiring during the write does not undo it: the party differs from partyBefore in the
        // last two cases and in neither of the first two.
        EXPECT_EQ(run.party() != run.partyBefore, test.written);
        EXPECT_EQ(run.gameplay->state(), State::recoveryRequired);
        EXPECT_EQ(std::ranges::count(run.host.states, State::recoveryRequired), 1)
            << "the retire set it, the run did not set it again";
        EXPECT_FALSE(run.lease->reservation->isActive());
        EXPECT_TRUE(run.host.commits.empty());
        if (test.written) {
            ASSERT_TRUE(run.gameplay->handoff());
            EXPECT_TRUE(run.gameplay->handoff()->ramReceipt()) << "the verified write is kept for recovery";
        }
        // Empty for the cases stopped before the write; otherwise no permit may still open the
        // game's memory once the run is over.
        for (const auto& permit : run.host.appliedPermits)
            EXPECT_THROW(permit->whileValid([] { return 0; }), prylruntime::RAMTransactionError);
    }
}

} // namespace prylsavecoordinator::controlledtests::deliveryrun
