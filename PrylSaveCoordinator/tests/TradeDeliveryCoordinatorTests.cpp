/*
 * Tests the coordinator's epoch rule: retiring moves the epoch on, and work begun under an earlier
 * one must stop. Probe opens the guarded state change, and the fixture's ports write their names
 * into calls so that order can be compared. A hook inside retireGameplay lets a test retire again
 * in the middle of a retire. No delivery is run here; the journal is there because the coordinator
 * is constructed with one.
 */
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace prylsavecoordinator::deliverycoordinatortests {
namespace {

using Case = TradeDeliveryError::Case;
using State = TradeDeliveryCoordinator::State;

// The coordinator with its guarded state change opened to the tests.
class Probe : public TradeDeliveryCoordinator {
public:
    using TradeDeliveryCoordinator::TradeDeliveryCoordinator;
    using TradeDeliveryCoordinator::transition;

    // Places a stop token where transition looks for it, so a test can cancel without starting an
    // operation.
    void cancelWith(std::stop_token cancellation) { m_cancellation = std::move(cancellation); }
};

class TradeDeliveryCoordinatorTest : public testsupport::TemporaryFolderTest {
protected:
    TradeDeliveryPorts ports()
    {
        TradeDeliveryPorts made;
        made.retireGameplay = [this] {
            calls.push_back("retireGameplay");
            // Runs after the call is recorded, so a nested retire shows up behind the outer one in
            // calls. The hook is looked up at call time, so a test can set it after the
            // coordinator exists.
            duringRetireGameplay();
        };
        made.resetTransports = [this] { calls.push_back("resetTransports"); };
        return made;
    }
    // Gives the case of a TradeDeliveryError, or none when the call returned. Other errors pass
    // through and fail the test.
    std::optional<Case> refusal(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const TradeDeliveryError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    std::vector<std::string> calls;
    std::function<void()> duringRetireGameplay = [] {};
    std::vector<State> seen;
    // Must stay the last member: its ports use calls and duringRetireGameplay, which have to be
    // built before it and destroyed after it.
    Probe coordinator { std::make_shared<pryltradestorage::TradeJournal>(folder().string()), ports() };
};

TEST_F(TradeDeliveryCoordinatorTest, ANewCoordinatorIsIdleAndFree)
{
    EXPECT_EQ(coordinator.state(), State::idle);
    EXPECT_EQ(coordinator.epoch(), 0u);
    EXPECT_FALSE(coordinator.occupied());
    EXPECT_TRUE(calls.empty());
}

TEST_F(TradeDeliveryCoordinatorTest, RetiringAdvancesTheEpochAndAsksTheOwnerToRetireGameplayThenTransports)
{
    coordinator.setOnChange([this](State state) { seen.push_back(state); });
    coordinator.retire();
    EXPECT_EQ(coordinator.epoch(), 1u);
    EXPECT_EQ(calls, (std::vector<std::string> { "retireGameplay", "resetTransports" }));
    EXPECT_EQ(coordinator.state(), State::retired);
    coordinator.retire();
    EXPECT_EQ(coordinator.epoch(), 2u);
    EXPECT_EQ(calls.size(), 4u);
    // Retiring a retired coordinator is announced again, so a listener cannot take each call for a
    // change of state.
    EXPECT_EQ(seen, (std::vector<State> { State::retired, State::retired }));
    EXPECT_FALSE(coordinator.occupied());
}

TEST_F(TradeDeliveryCoordinatorTest, ARetireFromInsideRetireGameplayStopsTheOuterOneBeforeTheTransports)
{
    coordinator.setOnChange([this](State state) { seen.push_back(state); });
    bool inner = false;
    duringRetireGameplay = [&] {
        // The inner retire enters this hook as well; without the flag it would retire without end.
        if (std::exchange(inner, true))
            return;
        coordinator.retire();
    };
    coordinator.retire();
    EXPECT_EQ(coordinator.epoch(), 2u);
    // The inner retire runs to its end; the outer stops where it saw the epoch move.
    EXPECT_EQ(calls, (std::vector<std::string> { "retireGameplay", "retireGameplay", "resetTransports" }));
    // One entry for two retires: the outer one, begun at epoch 1, finds epoch 2 after the hook and
    // leaves without announcing anything.
    EXPECT_EQ(seen, std::vector<State> { State::retired });
}

TEST_F(TradeDeliveryCoordinatorTest, AStateChangeHappensOnlyForTheCurrentUncancelledEpoch)
{
    struct Row {
        const char* name;
        bool stale;
        bool cancelled;
        // The listener retires the probe while it is being told of the change, so the epoch moves
        // before transition returns.
        bool retiredByCallback;
        std::optional<Case> error;
        State after;
    };
    const Row rows[] = {
        { "current", false, false, false, std::nullopt, State::delivering },
        { "stale epoch", true, false, false, Case::retired, State::idle },
        { "cancelled", false, true, false, Case::retired, State::idle },
        // The change stays made; the operation learns it is stale.
        { "retired by the change's callback", false, false, true, Case::retired, State::retired },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh probe for each row, since state, epoch and stop token would otherwise carry over
        // from the row before.
        Probe probe { std::make_shared<pryltradestorage::TradeJournal>(folder().string()), ports() };
        std::vector<State> told;
        probe.setOnChange([&](State state) {
            told.push_back(state);
            // The check for delivering ends the recursion, because retire calls this listener
            // again with retired.
            if (row.retiredByCallback && state == State::delivering)
                probe.retire();
        });
        std::stop_source stop;
        if (row.cancelled)
            stop.request_stop();
        probe.cancelWith(stop.get_token());
        // The stale row passes 1 while the probe is at epoch 0; a mismatch is enough, whichever
        // number is higher.
        const auto epoch = probe.epoch() + (row.stale ? 1 : 0);
        EXPECT_EQ(refusal([&] { probe.transition(State::delivering, epoch); }), row.error);
        EXPECT_EQ(probe.state(), row.after);
        // A refused change must not reach the listener either: told is empty exactly in the rows
        // that end idle.
        EXPECT_EQ(told.empty(), row.after == State::idle);
    }
}

} // namespace
} // namespace prylsavecoordinator::deliverycoordinatortests
