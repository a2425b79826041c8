/*
 * Tests the worker that turns emulator frames into readings of the game, drives the game's own
 * save step by step and plans the delivery of an owed trade. The fixture pairs the scripted game
 * with a worker whose session is made for that game's profile. Planning and saving start from
 * reserved(), a reading taken again under the reservation. The refusal tests then change an input
 * and check which error comes out, some also what the worker still holds.
 */
#include "ControlledGameFixture.hpp"
#include "GameplayFailure.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameWorker.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;
using Rule = UndeliverableTradeError::GameRule;
using prylruntime::NativeFrameProgression;

// Gives back the case of the ControlledGameplayError the call threw, or nothing when it returned.
// An exception of another type is not caught, so it cannot pass for a call without failure.
template <typename Call> std::optional<Case> gameplayFailure(Call&& call)
{
    try {
        call();
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

class ControlledGameWorkerTest : public testing::Test {
protected:
    // The idle game read until ready, then again under the reservation.
    prylfeatures::GameTradeObservation reserved()
    {
        // Thirty frames are enough for the idle game to be read as ready, as the first test
        // checks. The ASSERT_ macros cannot stand in a function that returns a value, so both
        // checks here are EXPECT_.
        EXPECT_TRUE(worker.observe(held.frames(30), held.identity()));
        auto observation = worker.revalidate(held.snapshot(), held.identity());
        EXPECT_TRUE(observation && observation->ownerRAMRevalidated);
        return *observation;
    }

    ControlledGame held;
    ControlledGameWorker worker { prylfeatures::tradetest::sessionFor(held.game.profile) };
};

TEST_F(ControlledGameWorkerTest, AnswersOnlyTheLastEventOfADrain)
{
    EXPECT_FALSE(worker.observe({}, held.identity()));
    EXPECT_FALSE(worker.game().latest());

    const auto ready = worker.observe(held.frames(30), held.identity());
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->readyForDelivery());
    EXPECT_FALSE(worker.observe({}, held.identity()));
    EXPECT_EQ(worker.game().latest(), ready) << "an empty drain leaves the reader as it was";

    // The three frames alone would give a reading. With the reset after them the drain answers
    // nothing, and the reading kept from the thirty frames above goes too.
    auto broken = held.frames(3);
    broken.push_back({ prylruntime::NativeFrameObservationReset::memoryMutation });
    EXPECT_FALSE(worker.observe(broken, held.identity()));
    EXPECT_FALSE(worker.game().latest()) << "the reset event forgets what the frames before it showed";
}

TEST_F(ControlledGameWorkerTest, FramesTheSaveDrainRanDoNotCountAsARunningGame)
{
    const struct {
        NativeFrameProgression progression;
        bool running;
    } cases[] { { NativeFrameProgression::autonomous, true }, { NativeFrameProgression::reserved, true },
        { NativeFrameProgression::saveDrain, false } };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.progression));
        // Without this a reading left by the row before could answer for the next. One frame is
        // enough for a reading, so only the progression decides the result.
        worker.reset();
        EXPECT_EQ(worker.observe(held.frames(1, row.progression), held.identity()).has_value(), row.running);
    }
}

TEST_F(ControlledGameWorkerTest, TheSaveStepsNeedASaveBegunAndNotReset)
{
    const auto observation = reserved();
    const auto snapshot = held.snapshot();
    // No save was begun, so both steps are refused with the same case that a reset gives below.
    EXPECT_EQ(gameplayFailure([&] { worker.next(snapshot, held.identity()); }), Case::retired);
    EXPECT_EQ(gameplayFailure([&] { worker.completionTail(snapshot, held.identity(), 42); }), Case::retired);

    worker.beginSave(observation, snapshot, std::nullopt);
    // Forgetting the reading leaves the save driver alone, so next can still give its first input.
    // The full reset below drops the driver as well.
    worker.resetObservation();
    EXPECT_TRUE(worker.saving());
    EXPECT_TRUE(
        std::holds_alternative<prylfeatures::FireRedAutoSaveInput>(worker.next(snapshot, held.identity())))
        << "the first step opens the start menu";

    worker.reset();
    EXPECT_EQ(gameplayFailure([&] { worker.next(snapshot, held.identity()); }), Case::retired);
}

TEST_F(ControlledGameWorkerTest, AFailedStepKeepsItsDriverAndAFailedStartKeepsTheEarlierOne)
{
    const auto observation = reserved();
    worker.beginSave(observation, held.snapshot(), std::nullopt);

    // A stable count of 1 makes the second start fail. The driver begun above must survive that,
    // so that a failed start cannot lose a save already under way.
    auto notReady = observation;
    notReady.stableFrameCount = 1;
    EXPECT_THROW(
        worker.beginSave(notReady, held.snapshot(), std::nullopt), prylfeatures::FireRedAutoSaveError);
    EXPECT_TRUE(worker.saving());

    // A snapshot of another generation fails the step; the driver stays, failed, and says so again.
    auto other = held.snapshot();
    other.generation += 1;
    EXPECT_THROW(worker.next(other, held.identity()), prylfeatures::FireRedAutoSaveError);
    // This snapshot has the right generation, so the error comes from the driver's failed state
    // and not from the input.
    EXPECT_THROW(worker.next(held.snapshot(), held.identity()), prylfeatures::FireRedAutoSaveError);
}

TEST_F(ControlledGameWorkerTest, PlansTheOwedPokemonIntoTheGivenSlot)
{
    const auto observation = reserved();
    const auto plan = worker.delivery(held.debt(), observation, std::nullopt);
    EXPECT_EQ(plan.tradeID, held.debt().tradeID);
    // Slots count from 0, so slot 1 is the second of the party. The received Pokémon takes the
    // place of the one there.
    EXPECT_EQ(plan.disposition.kind, pryltrade::TradeDeliveryPlan::Disposition::Kind::replace);
    EXPECT_EQ(plan.disposition.slot, 1);
    EXPECT_EQ(plan.received.species(), prylfeatures::tradetest::tradedSpecies);
    EXPECT_TRUE(std::ranges::equal(plan.received.nickname(), prylfeatures::tradetest::tradedName));
    EXPECT_TRUE(plan.evolutionSavePatches.empty());
    EXPECT_EQ(plan.preimage.bytes(), observation.party.bytes());
    EXPECT_EQ(worker.game().latest(), observation) << "planning leaves the reader unchanged";
}

TEST_F(ControlledGameWorkerTest, RefusesADebtThatDoesNotFitTheGame)
{
    const auto observation = reserved();
    // Only the authorisation is added. The loop below passes no baseline to delivery, and an
    // evolution cannot be planned without one.
    const auto withEvolution = [&] {
        auto debt = held.debt();
        debt.evolution = pryltrade::ServiceTradeEvolutionAuthorization {};
        return debt;
    };
    const struct {
        const char* name;
        std::function<void(pryltrade::ServiceLedgerTradeDebt&)> change;
        DeliveryRefusal refusal;
    } cases[] {
        { "baseline of another ROM",
            [](auto& debt) {
                debt.baseline.scope.romSHA1 = std::string(pryltrade::ServiceLedgerTradeROMs::emerald);
            },
            Case::changedPlan },
        { "baseline of another lineage", [](auto& debt) { debt.baseline.scope.lineage = "0000000c"; },
            Case::changedPlan },
        { "nickname not the species' name",
            [](auto& debt) { debt.nickname = prylfeatures::tradetest::mewName; }, Rule::renamed },
        { "species without a name",
            [](auto& debt) { debt.incoming = ControlledGame::record(26, 0x0C0C0C0C); },
            Rule::unnamedSpecies },
        { "evolution without a baseline", [&](auto& debt) { debt = withEvolution(); }, Case::changedPlan },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row changes its own copy of the debt, but all rows share one worker and one
        // observation, so a refusal must leave the reader as it was.
        auto debt = held.debt();
        row.change(debt);
        EXPECT_EQ(deliveryRefusal([&] { worker.delivery(debt, observation, std::nullopt); }), row.refusal);
        EXPECT_EQ(worker.game().latest(), observation);
    }
}

TEST_F(ControlledGameWorkerTest, RefusesAnEvolutionTheGameCannotPreview)
{
    const auto observation = reserved();
    auto debt = held.debt();
    debt.evolution = pryltrade::ServiceTradeEvolutionAuthorization {};
    // Has the ROM and the digest of the debt's own baseline, so the second check below gets past
    // the comparison that refuses otherDigest.
    const prylfeatures::GameTradeEvolutionBaseline baseline(held.game.profile.sha1, debt.baseline.digest,
        std::vector<std::uint8_t>(15720), std::vector<std::uint8_t>(3876));
    auto otherDigest = debt;
    otherDigest.baseline.digest = std::string(64, 'c');
    EXPECT_EQ(
        gameplayFailure([&] { worker.delivery(otherDigest, observation, baseline); }), Case::changedPlan);
    // The scripted cartridge's session reads no evolution tables: no retry could change that.
    EXPECT_EQ(deliveryRefusal([&] { worker.delivery(debt, observation, baseline); }),
        DeliveryRefusal(Rule::unauthorisedEvolution));
}

TEST_F(ControlledGameWorkerTest, WithoutAnEvolutionAnyBaselineGivenIsIgnored)
{
    // A baseline with a foreign digest is refused when an evolution is authorised. This debt
    // authorises none, so the plan must equal the one made without a baseline.
    const auto observation = reserved();
    const prylfeatures::GameTradeEvolutionBaseline unrelated(held.game.profile.sha1, std::string(64, 'c'),
        std::vector<std::uint8_t>(15720), std::vector<std::uint8_t>(3876));
    EXPECT_EQ(worker.delivery(held.debt(), observation, unrelated),
        worker.delivery(held.debt(), observation, std::nullopt));
}

TEST_F(ControlledGameWorkerTest, PlansOnlyWhatTheLiveGameCouldBeWrittenWith)
{
    auto observation = reserved();
    // The party moved on since the reader's reserved reading: a plan over it has no transaction.
    held.putRecord(2, ControlledGame::record(133, 0x0D0D0D0D));
    // The party is read again from live memory and given a count of 3, as slot 2 is now filled.
    // The observation then differs from the one the worker revalidated, and delivery throws
    // GameTradeError rather than a gameplay case.
    observation.party
        = pryltrade::TradePartyImage(held.snapshot().memory.readBytes(held.game.profile.party.party, 600), 3);
    EXPECT_THROW(worker.delivery(held.debt(), observation, std::nullopt), prylfeatures::GameTradeError);
}

TEST_F(ControlledGameWorkerTest, EveryTransactionOfAPlanHasItsOwnID)
{
    const auto plan = worker.delivery(held.debt(), reserved(), std::nullopt);
    const auto first = worker.transaction(plan);
    const auto second = worker.transaction(plan);
    EXPECT_NE(first.id(), second.id());
    // The writes depend on the plan alone. The id is made anew each time, and the receipt of an
    // applied transaction carries it.
    EXPECT_EQ(first.writes(), second.writes());
    EXPECT_EQ(first.writes().front().replacement(), plan.postimage.bytes());
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
