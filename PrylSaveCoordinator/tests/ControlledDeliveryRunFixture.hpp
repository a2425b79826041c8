/*
 * Supplies the run that the delivery tests share: a held scripted game, a debt to deliver into it,
 * and hooks that let a test step in while the plan is sealed or the state changes. A test adjusts
 * the debt, host or hooks first, then calls deliver(), deliveryFailure() or deliveryRefusal(),
 * which pass the same debt, lease, live baseline and seal to the gameplay driver. The seal and the
 * state callback record what happened on the way, and expectDelivered compares those records with
 * memory, the proven save and the battery commit. Each run is meant for one delivery, as the
 * records are not reset.
 */
#pragma once

#include "ControlledHostFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace prylsavecoordinator::controlledtests {

// The held scripted game owed a Pikachu for its second Pokémon. The seal notes each plan it is given
// and the party the game's memory held while it sealed.
struct DeliveryRun : HeldLiveRun {
    DeliveryRun()
    {
        debt.baseline.counter = TradeGame::initialCounter;
        gameplay->onChange = [this](State state) {
            host.states.push_back(state);
            // Noted on entering applying, before the write, so a test can tell whether the driver
            // ran frames beforehand.
            if (state == State::applying)
                batchesBeforeWrite = host.batches.size();
            // Called after the state is recorded, so a hook that causes another change leaves the
            // states in their true order.
            if (onState)
                onState(state);
        };
    }
    // A failed run leaves its save watch open until it expires; the test ends it first.
    ~DeliveryRun()
    {
        // The handoff is null when the run stopped before making one.
        if (const auto& handoff = gameplay->handoff())
            handoff->finishObservation();
        // Objects released through deleteLater wait for an event loop that may never run again
        // here; this deletes them now, while the run's members still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The state callback and the seal both hold this, so a copy would report into the run it was
    // copied from.
    DeliveryRun(const DeliveryRun&) = delete;
    DeliveryRun& operator=(const DeliveryRun&) = delete;

    std::vector<std::uint8_t> party() const
    {
        const auto& game = host.held.game;
        // Six slots of 100 bytes, the stride putRecord uses.
        return game.memory.snapshot().readBytes(game.profile.party.party, 600);
    }
    ControlledTradeGameplay::SealPlan seal()
    {
        // The coroutine reaches this through the closure, so the closure must outlive the task.
        // The plan is taken by value and lives in the coroutine's own frame.
        return [this](pryltrade::TradeDeliveryPlan plan) -> QCoro::Task<void> {
            sealed.push_back(std::move(plan));
            // Both notes come before onSeal: a hook that throws still leaves its plan in sealed,
            // and one that edits the party does not alter this copy.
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
    std::optional<GameplayCase> deliveryFailure()
    {
        return gameplayFailure(gameplay->deliver(debt, lease, liveBaseline, sealPlan));
    }
    std::optional<DeliveryRefusal> deliveryRefusal()
    {
        // Qualified because this member hides the free function of the same name.
        return controlledtests::deliveryRefusal(
            [&] { testsupport::runTask(gameplay->deliver(debt, lease, liveBaseline, sealPlan)); });
    }
    // Proves the held game live and delivers on that proof.
    void proveLive()
    {
        liveBaseline = validate();
        // Replaces the baseline whole, including the counter set in the constructor.
        debt.baseline = receipt;
    }

    // Owes, instead of the Pikachu, a level 5 Kadabra that knows four moves, with the trade evolution the
    // service authorised for `choices`: what the cartridge's rules make of it on the save the cartridge
    // holds, whose blocks the game's memory holds too.
    void oweEvolution(std::vector<pryltrade::TradeEvolutionMoveChoice> choices)
    {
        const auto& game = host.held.game;
        pryltrade::fixtures::MonFields fields;
        fields.species = kadabra;
        fields.personality = 0x0C0C0C0C;
        fields.moves = knownMoves;
        fields.pp = { 30, 40, 35, 35 };
        debt.incoming = prylfeatures::tradetest::recordFor(game.profile, fields);
        const auto cartridge = prylfeatures::tradetest::evolvingSessionFor(game.profile);
        debt.nickname = cartridge.speciesNameBytes(kadabra).value();
        // Ties the debt to the save the cartridge holds at this moment; a later change to the save
        // breaks the tie.
        debt.baseline.digest = platform::sha256Hex(host.cartridgeSave);

        using Patch = pryltrade::TradeEvolutionSavePatch;
        const auto memory = game.memory.snapshot();
        const prylfeatures::GameTradeEvolutionBaseline saved(game.profile.sha1, debt.baseline.digest,
            memory.readBytes(game.block1, Patch::block1Size),
            memory.readBytes(game.block2, Patch::block2Size));
        // Previewed with the cartridge's own rules, so the authorisation below agrees with what
        // the driver should work out again. It reads choices, which is why they are moved only at
        // the end.
        const auto preview = cartridge.evolutionSession()->preview(debt.incoming, saved, choices).value();
        pryltrade::ServiceTradeEvolutionAuthorization evolution;
        evolution.rulesDigest = preview.rulesDigest;
        evolution.romSHA1 = debt.baseline.scope.romSHA1;
        evolution.baselineDigest = debt.baseline.digest;
        evolution.incomingDigest = platform::sha256Hex(debt.incoming.bytes());
        evolution.fromSpecies = kadabra;
        evolution.toSpecies = preview.calculation.received.species();
        evolution.consumedItem = preview.calculation.consumedItem;
        const auto& received = preview.calculation.received.bytes();
        evolution.received.assign(received.begin(), received.end());
        evolution.receivedDigest = platform::sha256Hex(evolution.received);
        evolution.dexSpecies = preview.dexSpecies;
        evolution.choices = std::move(choices);
        debt.evolution = std::move(evolution);
    }

    static constexpr std::uint16_t kadabra = 64;
    static constexpr std::array<std::uint16_t, 4> knownMoves { 84, 45, 10, 20 };

    pryltrade::ServiceLedgerTradeDebt debt = host.held.debt();
    std::shared_ptr<HeldLiveTradeBaseline> liveBaseline;
    // Only captures this, so it can be made before sealed is constructed.
    ControlledTradeGameplay::SealPlan sealPlan = seal();
    std::vector<pryltrade::TradeDeliveryPlan> sealed;
    // The party at construction; a test that edits the party before delivering must read it again.
    std::vector<std::uint8_t> partyBefore = party();
    std::vector<std::uint8_t> partyWhileSealing;
    std::function<void()> onSeal;
    std::function<void(State)> onState;
    std::size_t batchesBeforeWrite = 0;
};

// What a game delivered a Pokémon of `species` holds: the plan's party in memory, in the proven save and in
// the battery commit.
inline void expectDelivered(const DeliveryRun& run, const ControlledSaveCompletion& completion,
    std::int64_t species = prylfeatures::tradetest::tradedSpecies)
{
    ASSERT_EQ(run.sealed.size(), 1u) << "the plan was sealed once";
    const auto& plan = run.sealed.front();
    EXPECT_EQ(plan.received.species(), species);
    EXPECT_EQ(run.partyWhileSealing, run.partyBefore) << "nothing was written before the seal returned";
    EXPECT_EQ(run.party(), plan.postimage.bytes());
    // Without this, a plan that left the party as it was would pass the comparison above.
    EXPECT_NE(run.party(), run.partyBefore);
    EXPECT_EQ(completion.plan, plan);
    EXPECT_EQ(completion.party, plan.postimage);
    const prylruntime::FireRedSavedParty saved(completion.proof.image, completion.proof.image.lineage);
    EXPECT_EQ(saved.bytes(), plan.postimage.bytes()) << "the proven save holds the received Pokémon";
    EXPECT_EQ(saved.countByte(), plan.postimage.countByte());
    ASSERT_EQ(run.host.commits.size(), 1u);
    EXPECT_EQ(run.host.commits.front().completed.image.bytes(), completion.proof.image.bytes);
    // One in-game save moves the counter on by exactly one.
    EXPECT_EQ(run.lease->saveCounter, TradeGame::initialCounter + 1);
    EXPECT_EQ(run.gameplay->state(), State::complete);
    ASSERT_TRUE(completion.ramReceipt);
    EXPECT_EQ(completion.ramReceipt, run.gameplay->handoff()->ramReceipt());
    EXPECT_EQ(run.host.appliedPermits.size(), 1u);
    EXPECT_THROW(
        run.host.appliedPermits.front()->whileValid([] { return 0; }), prylruntime::RAMTransactionError)
        << "the write's permit ends with the write";
    // Unlike a failed run, a completed one leaves the game reserved for the lease's holder.
    EXPECT_TRUE(run.lease->reservation->isActive());
}

} // namespace prylsavecoordinator::controlledtests
