/*
 * Checks how a trade gameplay driver brings a running game to a held standstill on a scripted
 * host, and how it gives the game back. A test first bends the host through its hooks and fields,
 * then calls prepare, release or retire, and reads the outcome from the driver's state and from
 * what the host recorded. A successful prepare yields a lease, which occupies the driver until it
 * is released. A prepare that fails on its way leaves the driver asking for recovery with its
 * channels and reservation inactive, while one refused at the door changes nothing.
 */
#include "ControlledHostFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator::controlledtests {
namespace {

using Case = ControlledGameplayError::Case;

// Returns nothing when the call succeeds, so comparing the result with a case also fails for a
// call that should have thrown. Exceptions of other types pass through and fail the test by
// themselves.
std::optional<Case> failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

class ControlledTradeGameplayTest : public testing::Test {
protected:
    std::optional<Case> prepareFailure()
    {
        return failure([&] { host.prepare(*gameplay); });
    }
    // The map changes between the last free frame and the reservation, so the held snapshot no longer
    // reads as the game that stood still.
    void moveOnReserve()
    {
        host.onReserve = [this] {
            host.held.game.memory.bytes(
                host.held.game.block1 + prylfeatures::profile::SaveBlocks::location, { 7, 7 });
        };
    }

    // Must stay declared before the driver, whose initializer calls into the host.
    ControlledHost host;
    std::shared_ptr<ControlledTradeGameplay> gameplay = host.driver();
};

TEST_F(ControlledTradeGameplayTest, HoldsAGameThatStoodStillWithoutRunningAFrame)
{
    const auto lease = host.prepare(*gameplay);
    EXPECT_EQ(gameplay->state(), State::held);
    EXPECT_EQ(host.states, (std::vector { State::preparing, State::held }));
    EXPECT_TRUE(host.batches.empty());
    EXPECT_EQ(lease->identity, host.held.identity());
    EXPECT_EQ(lease->reservation, host.reservation);
    EXPECT_EQ(lease->saveCounter, TradeGame::initialCounter);
    EXPECT_EQ(lease->channel, host.channels.front());
    EXPECT_EQ(lease->boundary.frameSequence, host.held.game.sequence);
    EXPECT_FALSE(lease->anchors.empty());
    EXPECT_TRUE(host.held.game.guardsHold(lease->anchors));
}

TEST_F(ControlledTradeGameplayTest, AGameThatMovedAsItWasHeldRunsStillBatchesUntilItStandsAgain)
{
    moveOnReserve();
    const auto lease = host.prepare(*gameplay);
    EXPECT_EQ(gameplay->state(), State::held);
    ASSERT_FALSE(host.batches.empty());
    for (const auto& batch : host.batches) {
        EXPECT_EQ(batch.script().totalFrames(), 8u);
        // The batch's first step presses no key, so waiting passes time without steering the game.
        EXPECT_EQ(batch.script().steps().front().keys(), prylcore::GBAKeys {});
    }
    EXPECT_EQ(lease->boundary.frameSequence, host.held.game.sequence);
    ASSERT_EQ(host.channels.size(), 2u) << "the wait under the reservation watches a fresh channel";
    EXPECT_FALSE(host.channels.front()->isActive());
    EXPECT_EQ(lease->channel, host.channels.back());
    EXPECT_TRUE(host.held.game.guardsHold(lease->anchors));
}

TEST_F(ControlledTradeGameplayTest, RefusesWithoutAdmissionAndChangesNothing)
{
    const pryltrade::TradeDeliveryIdentity other(std::string(40, 'a'), TradeGame::lineage, { 9 }, 7);
    // The refusal comes before the first state change: the state stays idle and the host hears of
    // no state at all. The failures further down differ, as they end in recoveryRequired.
    EXPECT_EQ(failure([&] { testsupport::runTask(gameplay->prepare(other, 1)); }), Case::unsupportedGame);
    EXPECT_EQ(gameplay->state(), State::idle);
    EXPECT_TRUE(host.states.empty());

    host.prepare(*gameplay);
    EXPECT_EQ(prepareFailure(), Case::busy);
    EXPECT_EQ(gameplay->state(), State::held);
}

TEST_F(ControlledTradeGameplayTest, AFailedPreparationCancelsWhatItHeldAndAsksForRecovery)
{
    const struct {
        const char* name;
        std::function<void(ControlledHost&)> arrange;
        Case expected;
    } cases[] {
        { "another cartridge instance", [](auto& h) { h.running.token = QUuid::createUuid(); },
            Case::changedIdentity },
        { "another generation", [](auto& h) { h.running.generation += 1; }, Case::changedIdentity },
        { "a battery save waiting",
            [](auto& h) { h.pending = h.batterySave(std::vector<std::uint8_t>(131072, 1), 5); },
            Case::pendingBattery },
        { "a game that never stands still",
            [](auto& h) {
                // The frames stop and each pause costs a second of the host's time, so this row
                // ends by the clock, before any batch could count frames.
                h.held.ticking = false;
                h.secondsPerPause = 1;
            },
            Case::deadline },
        { "a snapshot of another generation",
            [](auto& h) { h.onCapture = [&h] { h.held.game.sequence = 0; }; }, Case::changedIdentity },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row needs its own host and driver, since a failed driver refuses the next
        // preparation as busy.
        ControlledHost failing;
        row.arrange(failing);
        const auto driver = failing.driver();
        EXPECT_EQ(failure([&] { failing.prepare(*driver); }), row.expected);
        EXPECT_EQ(driver->state(), State::recoveryRequired);
        for (const auto& channel : failing.channels)
            EXPECT_FALSE(channel->isActive());
        // A row may fail before anything was reserved, so the reservation is checked only if there
        // is one.
        if (failing.reservation)
            EXPECT_FALSE(failing.reservation->isActive());
    }
}

TEST_F(ControlledTradeGameplayTest, ABatchThatRanShortFailsAndLeavesTheDriverDone)
{
    // A game that stood still would run no batch, so the move is what brings the driver to the one
    // that falls short.
    moveOnReserve();
    host.framesShort = 1;
    EXPECT_EQ(prepareFailure(), Case::partialBatch);
    EXPECT_EQ(host.batches.size(), 1u);
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_FALSE(host.reservation->isActive());
    EXPECT_EQ(prepareFailure(), Case::busy) << "the failed lease stays with the driver";
}

TEST_F(ControlledTradeGameplayTest, AHeldGameThatNeverStandsStillRunsOutOfFrames)
{
    moveOnReserve();
    // The capture copies the hook already set before the assignment replaces it. Frames stop only
    // at the reservation, so the driver gets past its first wait and fails in the one it runs with
    // batches.
    host.onReserve = [this, move = host.onReserve] {
        move();
        host.held.ticking = false;
    };
    EXPECT_EQ(prepareFailure(), Case::deadline);
    // With 8 frames a batch, 225 batches make exactly 1,800 frames, which is still within the
    // limit; the 226th reaches 1,808.
    EXPECT_EQ(host.batches.size(), 226u) << "1,800 frames pass, the batch past them is the last";
}

TEST_F(ControlledTradeGameplayTest, RetiringDuringThePreparationLeavesItsStateToTheRetirement)
{
    // This handler takes the place of the previous one, so it records the states itself. It does
    // so before it retires the driver from inside the notification, which keeps the recorded order
    // true.
    gameplay->onChange = [this](State state) {
        host.states.push_back(state);
        if (state == State::preparing)
            gameplay->retire();
    };
    EXPECT_EQ(prepareFailure(), Case::retired);
    // One recoveryRequired, not two: the preparation that then fails as retired reports no state
    // of its own.
    EXPECT_EQ(host.states, (std::vector { State::preparing, State::recoveryRequired }));
    // The retired preparation left no lease: a new one is admitted and runs to its end.
    gameplay->onChange = nullptr;
    EXPECT_NO_THROW(host.prepare(*gameplay));
}

TEST_F(ControlledTradeGameplayTest, ReleasesOnlyItsOwnLeaseAndCanHoldAgain)
{
    const auto lease = host.prepare(*gameplay);
    // A lease the fixture made, which this driver never handed out.
    const auto stranger = host.held.lease();
    EXPECT_EQ(failure([&] { testsupport::runTask(gameplay->release(stranger)); }), Case::busy);

    testsupport::runTask(gameplay->release(lease));
    EXPECT_EQ(gameplay->state(), State::idle);
    // Exactly one entry also shows that the refused attempt released nothing.
    EXPECT_EQ(host.released, (std::vector { lease->reservation }));
    EXPECT_FALSE(lease->channel->isActive());
    EXPECT_NO_THROW(host.prepare(*gameplay));
}

TEST_F(ControlledTradeGameplayTest, ARetiredDriverNeitherReleasesNorHoldsAgain)
{
    const auto lease = host.prepare(*gameplay);
    gameplay->retire();
    EXPECT_EQ(gameplay->state(), State::recoveryRequired);
    EXPECT_FALSE(lease->reservation->isActive());
    EXPECT_FALSE(lease->channel->isActive());
    EXPECT_EQ(failure([&] { testsupport::runTask(gameplay->release(lease)); }), Case::retired);
    EXPECT_TRUE(host.released.empty());
    // Retired while it held a lease, the driver still counts it and answers busy, unlike the
    // driver retired during its preparation, which had no lease yet.
    EXPECT_EQ(prepareFailure(), Case::busy);
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
