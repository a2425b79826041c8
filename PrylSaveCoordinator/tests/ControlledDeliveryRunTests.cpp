#include "ControlledHostFixture.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace prylsavecoordinator::controlledtests::deliveryrun {

using Case = ControlledGameplayError::Case;

// The held scripted game owed a Pikachu for its second Pokémon. The seal notes each plan it is given
// and the party the game's memory held while it sealed.
struct DeliveryRun : HeldLiveRun {
    DeliveryRun()
    {
        debt.baseline.counter = TradeGame::initialCounter;
        gameplay->onChange = [this](State state) {
            host.states.push_back(state);
            if (state == State::applying)
                batchesBeforeWrite = host.batches.size();
            if (onState)
                onState(state);
        };
    }
    // A failed run leaves its save watch open until it expires; the test ends it first.
    ~DeliveryRun()
    {
        if (const auto& handoff = gameplay->handoff())
            handoff->finishObservation();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DeliveryRun(const DeliveryRun&) = delete;
    DeliveryRun& operator=(const DeliveryRun&) = delete;

    std::vector<std::uint8_t> party() const
    {
        const auto& game = host.held.game;
        return game.memory.snapshot().readBytes(game.profile.party.party, 600);
    }
    ControlledTradeGameplay::SealPlan seal()
    {
        return [this](pryltrade::TradeDeliveryPlan plan) -> QCoro::Task<void> {
            sealed.push_back(std::move(plan));
            partyWhileSealing = party();
            if (onSeal)
                onSeal();
            co_return;
        };
    }
    ControlledSaveCompletion deliver()
    {
        return testsupport::runTask(gameplay->deliver(debt, lease, liveBaseline, sealPlan));
    }
    std::optional<Case> deliveryFailure()
    {
        try {
            deliver();
        } catch (const ControlledGameplayError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    // Proves the held game live and delivers on that proof.
    void proveLive()
    {
        liveBaseline = validate();
        debt.baseline = receipt;
    }

    pryltrade::ServiceLedgerTradeDebt debt = host.held.debt();
    std::shared_ptr<HeldLiveTradeBaseline> liveBaseline;
    ControlledTradeGameplay::SealPlan sealPlan = seal();
    std::vector<pryltrade::TradeDeliveryPlan> sealed;
    std::vector<std::uint8_t> partyBefore = party();
    std::vector<std::uint8_t> partyWhileSealing;
    std::function<void()> onSeal;
    std::function<void(State)> onState;
    std::size_t batchesBeforeWrite = 0;
};

class ControlledDeliveryRunTest : public testing::Test, protected DeliveryRun { };

// What a delivered game holds: the plan's party in memory, in the proven save and in the battery commit.
void expectDelivered(const DeliveryRun& run, const ControlledSaveCompletion& completion)
{
    ASSERT_EQ(run.sealed.size(), 1u) << "the plan was sealed once";
    const auto& plan = run.sealed.front();
    EXPECT_EQ(plan.received.species(), prylfeatures::tradetest::tradedSpecies);
    EXPECT_EQ(run.partyWhileSealing, run.partyBefore) << "nothing was written before the seal returned";
    EXPECT_EQ(run.party(), plan.postimage.bytes());
    EXPECT_NE(run.party(), run.partyBefore);
    EXPECT_EQ(completion.plan, plan);
    EXPECT_EQ(completion.party, plan.postimage);
    const prylruntime::FireRedSavedParty saved(completion.proof.image, completion.proof.image.lineage);
    EXPECT_EQ(saved.bytes(), plan.postimage.bytes()) << "the proven save holds the received Pokémon";
    EXPECT_EQ(saved.countByte(), plan.postimage.countByte());
    ASSERT_EQ(run.host.commits.size(), 1u);
    EXPECT_EQ(run.host.commits.front().completed.image.bytes(), completion.proof.image.bytes);
    EXPECT_EQ(run.lease->saveCounter, TradeGame::initialCounter + 1);
    EXPECT_EQ(run.gameplay->state(), State::complete);
    ASSERT_TRUE(completion.ramReceipt);
    EXPECT_EQ(completion.ramReceipt, run.gameplay->handoff()->ramReceipt());
    EXPECT_EQ(run.host.appliedPermits.size(), 1u);
    EXPECT_THROW(
        run.host.appliedPermits.front()->whileValid([] { return 0; }), prylruntime::RAMTransactionError)
        << "the write's permit ends with the write";
    EXPECT_TRUE(run.lease->reservation->isActive());
}

TEST_F(ControlledDeliveryRunTest, SealsThePlanWritesTheReceivedPokemonAndSavesIt)
{
    const auto completion = deliver();
    expectDelivered(*this, completion);
    const auto applying = std::ranges::find(host.states, State::applying);
    ASSERT_NE(applying, host.states.end());
    EXPECT_EQ(std::find(applying, host.states.end(), State::saving) - applying, 1)
        << "saving follows the write";
}

TEST_F(ControlledDeliveryRunTest, DeliversOnAGameProvenLiveWithoutRunningItFirst)
{
    proveLive();
    const auto batchesWhenProven = host.batches.size();
    const auto completion = deliver();
    expectDelivered(*this, completion);
    EXPECT_EQ(batchesBeforeWrite, batchesWhenProven) << "the proven game ran no frame before the write";
}

TEST_F(ControlledDeliveryRunTest, ASealThatThrowsStopsTheRunBeforeTheGameChanges)
{
    onSeal = [] { throw std::runtime_error("the journal refused the plan"); };
    EXPECT_THROW(deliver(), std::runtime_error);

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
    debt.baseline.counter -= 1;
    try {
        deliver();
        ADD_FAILURE() << "a debt of another save was delivered";
    } catch (const TradeRecoveryError& error) {
        EXPECT_EQ(error.errorCase(), TradeRecoveryError::Case::invalidReply);
    }
    EXPECT_TRUE(sealed.empty());
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
}

TEST_F(ControlledDeliveryRunTest, ASecondRunWhileTheSealIsAwaitedIsBusy)
{
    std::optional<Case> second;
    onSeal = [this, &second] {
        try {
            testsupport::runTask(gameplay->save(lease));
        } catch (const ControlledGameplayError& error) {
            second = error.errorCase();
        }
        EXPECT_EQ(gameplay->state(), State::held);
        EXPECT_TRUE(lease->reservation->isActive());
    };
    expectDelivered(*this, deliver());
    EXPECT_EQ(second, Case::busy);
}

TEST(ControlledDeliveryRunRefusals, RefusesEveryChangeOfGameOrPlan)
{
    const auto changeByte = [](DeliveryRun& run) {
        auto& memory = run.host.held.game.memory;
        const auto address = run.host.held.game.block1 + 7000;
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
                run.liveBaseline = std::make_shared<HeldLiveTradeBaseline>(*run.liveBaseline);
            },
            Case::changedPlan, false, false },
        { "a debt owed on another receipt of the proven save",
            [](auto& run) {
                run.proveLive();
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
                run.onSeal = [&] { changeByte(run); };
            },
            Case::changedBoundary, true, false },
        { "the party changed while sealing",
            [](auto& run) {
                run.onSeal = [&] { run.host.held.putRecord(2, ControlledGame::record(133, 0x0D0D0D0D)); };
            },
            Case::notStable, true, false },
        { "a write receipt of another ROM",
            [](auto& run) {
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
    std::uint64_t savingFrame = 0;
    onState = [&](State state) {
        if (state == State::saving)
            savingFrame = host.held.game.sequence;
    };
    EXPECT_EQ(deliveryFailure(), Case::deadline);

    ASSERT_NE(savingFrame, 0u);
    EXPECT_EQ(host.held.game.sequence - savingFrame, ControlledTradeGameplay::saveFrameLimit);
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_TRUE(host.commits.empty());
    auto& handoff = *gameplay->handoff();
    ASSERT_EQ(sealed.size(), 1u);
    EXPECT_EQ(handoff.plan, sealed.front()) << "recovery keeps the sealed plan";
    EXPECT_TRUE(handoff.ramReceipt()) << "and the verified write";
    EXPECT_TRUE(handoff.latestProof()) << "and the game save the battery never followed";
}

TEST(ControlledDeliveryRunRetirement, ARetireMidRunStopsItAndLeavesWhatWasDone)
{
    const struct {
        const char* name;
        std::function<void(DeliveryRun&, std::function<void()>)> retireAt;
        bool written;
    } cases[] = {
        { "while sealing", [](auto& run, auto retire) { run.onSeal = retire; }, false },
        { "while writing", [](auto& run, auto retire) { run.host.onApply = retire; }, true },
        { "while saving",
            [](auto& run, auto retire) {
                run.onState = [retire](State state) {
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
        for (const auto& permit : run.host.appliedPermits)
            EXPECT_THROW(permit->whileValid([] { return 0; }), prylruntime::RAMTransactionError);
    }
}

} // namespace prylsavecoordinator::controlledtests::deliveryrun
