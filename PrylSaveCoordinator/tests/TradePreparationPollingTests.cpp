/*
 * Covers the side that finds an invitation on the ledger: polling for it, answering it with a
 * fresh save, declining it, or ending one that cannot be served. It then covers cancelling and
 * retiring while something is pending or a call is on its way. The fixture puts an invitation into
 * the shared `record` before each test, so tests that start a preparation of their own clear it
 * first. Replacing `ledger` decides what comes back, and `sent`, `calls` and `states` show how far
 * the coordinator went.
 */
#include "PrylSaveCoordinator/tests/TradePreparationScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::preparationpollingtests {
namespace {

using namespace fixtures;
using Error = TradePreparationError::Case;
using Progress = TradePreparationProgress::Case;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

class TradePreparationPollingTest : public TradePreparationScript {
protected:
    TradePreparationPollingTest() { record = invitation(); }
};

TEST_F(TradePreparationPollingTest, AnInvitationToTheAdmittedHeadIsAnsweredWithTheFreshSave)
{
    auto progress = pollIncoming();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->progressCase(), Progress::waiting);
    // No `preparing` here: the preparation already exists on the ledger, so the claim leads
    // straight to the save.
    EXPECT_EQ(states, (std::vector { State::claiming, State::saving, State::waiting, State::waiting }));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Action::Preparation>(sent[0].first.value));
    // Looking for an invitation sends no session, while the ready report that follows does.
    EXPECT_FALSE(sent[0].second);
    EXPECT_EQ(std::get<Action::Ready>(sent[1].first.value).receipt, fresh.head());
    EXPECT_EQ(sent[1].second, "session-1");
    // The answering player is on the `to` side, so the own save lands in `toReady` and the peer's
    // in `fromReady`.
    EXPECT_EQ(record->toReady, fresh.head());

    // With the preparation pending, an incoming poll polls it.
    record->fromReady = peerReady();
    record->state = PreparationState::ready;
    progress = pollIncoming();
    ASSERT_EQ(progress->progressCase(), Progress::ready);
    EXPECT_EQ(progress->pair()->peerHead(), peerReady());
    // Asks for the pending preparation by id and no longer for whatever invitation may be open.
    EXPECT_TRUE(std::holds_alternative<Action::InspectPreparation>(sent.back().first.value));
}

TEST_F(TradePreparationPollingTest, NoInvitationWaitingChangesNothing)
{
    record.reset();
    EXPECT_FALSE(pollIncoming());
    EXPECT_FALSE(coordinator->hasPending());
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(calls.empty());
}

// An open preparation this player cannot take part in would answer every poll until it expires: it is ended
// on the ledger for the player's own side, and then no invitation waits.
TEST_F(TradePreparationPollingTest, AnInvitationNotForThisHeadOrFromThisPlayerOrAnUnpairedCartridgeIsEnded)
{
    // Addressed to a head one counter beyond the admitted one, which this device does not hold.
    auto newer = invitation();
    newer.to.counter += 1;
    // The player's own offer still open on the ledger while the coordinator has nothing pending.
    // The sides are turned so that the player is `from`.
    auto ownOpen = invitation();
    ownOpen.from = previousHead;
    ownOpen.to = peerHead();
    auto unpaired = invitation();
    unpaired.from.scope.romSHA1 = std::string(40, '0');
    for (const auto& shown : { newer, ownOpen, unpaired }) {
        record = shown;
        // The poll finds the preparation, cancels it and then returns empty, just as when no
        // invitation waits. Nothing stays pending, so the next round can poll anew.
        EXPECT_FALSE(pollIncoming());
        EXPECT_EQ(std::get<Action::CancelPreparation>(sent.back().first.value),
            (Action::CancelPreparation { previousHead.scope, preparationID }));
        EXPECT_FALSE(sent.back().second);
        EXPECT_EQ(record->state, PreparationState::cancelled);
        EXPECT_FALSE(coordinator->hasPending());
    }
    EXPECT_TRUE(states.empty());
    // No claim is asked for, so the host hears nothing of an invitation that could not be served.
    EXPECT_TRUE(calls.empty());
}

// Unless the ledger confirms such a preparation over, the poll is refused as before and nothing is pending;
// one whose sides name another player is not touched.
TEST_F(TradePreparationPollingTest, AnUnservableInvitationTheLedgerDoesNotEndIsRefused)
{
    auto newer = invitation();
    newer.to.counter += 1;
    // Puts this player on both sides, so neither side names the peer.
    auto fromItself = invitation();
    fromItself.from.scope.playerID = "player-1";
    const struct {
        const char* name;
        Preparation shown;
        // Null stands for the script's plain answer.
        std::function<Reply(const Action&)> ledger;
        // How many cancels the poll may send: one where it tries to end the preparation, none
        // where it must leave it alone.
        std::size_t cancels;
    } cases[] = {
        { "left open", newer, [this](const Action&) { return reply(record); }, 1 },
        { "refused", newer,
            [this](const Action& action) {
                // The refusal of the cancel does not reach the caller as it is; the poll still
                // fails with `preparationChanged`, as when the ledger leaves the record open.
                if (std::holds_alternative<Action::CancelPreparation>(action.value))
                    throw pryltrade::ServiceLedgerTradeError::refused("preparation_unavailable");
                return reply(record);
            },
            1 },
        { "another player's", fromItself, nullptr, 0 },
    };
    for (const auto& each : cases) {
        // The count below is meant for one case, so what earlier cases sent has to go.
        sent.clear();
        record = each.shown;
        ledger = each.ledger;
        EXPECT_EQ(refusal<TradePreparationError>([&] { pollIncoming(); }), Error::preparationChanged)
            << each.name;
        EXPECT_EQ(sentCount<Action::CancelPreparation>(), each.cancels) << each.name;
        EXPECT_FALSE(coordinator->hasPending()) << each.name;
    }
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(TradePreparationPollingTest, AnInvitationFromAnotherTradeCartridgeIsAnswered)
{
    record->from.scope.romSHA1 = std::string(pryltrade::ServiceLedgerTradeROMs::emerald);
    // Guards the premise: if both cartridges were the same, the test would show nothing about
    // trading between different ones.
    ASSERT_NE(record->from.scope.romSHA1, selection.romSHA1);
    EXPECT_EQ(pollIncoming()->progressCase(), Progress::waiting);
}

// With nothing pending, a reply for another account or of another kind ends the poll as `retired`.
// The same faults in a reply about a pending preparation are `invalidReply`.
TEST_F(TradePreparationPollingTest, AReplyOfAnotherAccountOrKindIsTakenForRetirement)
{
    const std::function<void(Reply&)> changes[] = {
        [](Reply& made) { made.accountID = "account-9"; },
        [](Reply& made) { made.playerID = "player-9"; },
        [](Reply& made) { made.credentialRevision += 1; },
        [](Reply& made) { made.state = Reply::Work {}; },
    };
    for (const auto& change : changes) {
        ledger = [this, change](const Action& action) {
            auto made = answer(action);
            change(made);
            return made;
        };
        EXPECT_EQ(refusal<TradePreparationError>([&] { pollIncoming(); }), Error::retired);
        EXPECT_FALSE(coordinator->hasPending());
    }
    EXPECT_TRUE(states.empty());
}

TEST_F(TradePreparationPollingTest, RetiringDuringTheLedgerCallLeavesNothingPending)
{
    auto held = holdLedger();
    auto running = coordinator->pollIncoming();
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollIncoming(); }), Error::busy);
    // Retired before the reply is let through, so the running poll finds out when it resumes and
    // must not take up the invitation it was given.
    coordinator->retire();
    held->finish();
    EXPECT_EQ(
        refusal<TradePreparationError>([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    EXPECT_FALSE(coordinator->hasPending());
    // No `claiming` comes after it: the poll stopped before asking the host.
    EXPECT_EQ(states, std::vector { State::retired });
}

TEST_F(TradePreparationPollingTest, AnInvitationTheHostWillNotTakeIsDeclined)
{
    granted = false;
    // Either state confirms that the preparation is over, so a decline that meets an expiry counts
    // as well.
    for (auto answered : { PreparationState::cancelled, PreparationState::expired }) {
        // The round before left the record closed, so each round needs a new invitation.
        record = invitation();
        ledger = [this, answered](const Action& action) {
            if (std::holds_alternative<Action::CancelPreparation>(action.value))
                record->state = answered;
            return reply(record);
        };
        auto progress = pollIncoming();
        EXPECT_EQ(progress->progressCase(), Progress::ended);
        EXPECT_EQ(std::get<Action::CancelPreparation>(sent.back().first.value),
            (Action::CancelPreparation { previousHead.scope, preparationID }));
        EXPECT_FALSE(sent.back().second);
        EXPECT_FALSE(coordinator->hasPending());
        EXPECT_EQ(coordinator->state(), State::ended);
    }
    // The claim was refused, so there is none to give back.
    EXPECT_EQ(calledCount("release"), 0u);
}

TEST_F(TradePreparationPollingTest, ADeclineTheLedgerDoesNotConfirmLeavesThePreparationPendingUnclaimed)
{
    granted = false;
    // Answers the cancel with the record unchanged, still open.
    ledger = [this](const Action&) { return reply(record); };
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollIncoming(); }), Error::preparationChanged);
    EXPECT_TRUE(coordinator->hasPending());
    // The failed decline does not move the state to `held`, since no claim is held.
    EXPECT_EQ(states, std::vector { State::claiming });
    EXPECT_EQ(sentCount<Action::CancelPreparation>(), 1u);
    // The next poll asks for the claim again.
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::ineligible);
    EXPECT_EQ(calledCount("claim"), 2u);
    EXPECT_EQ(coordinator->state(), State::held);
}

TEST_F(TradePreparationPollingTest, NothingPendingIsNoPreparationUnlessAnOperationRunsAlready)
{
    // The same two calls give `busy` further down. A running operation is reported first, even
    // though nothing is pending yet at that point.
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::preparationChanged);
    EXPECT_EQ(refusal<TradePreparationError>([&] { cancel(); }), Error::preparationChanged);
    auto held = holdLedger();
    auto running = coordinator->pollIncoming();
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::busy);
    EXPECT_EQ(refusal<TradePreparationError>([&] { cancel(); }), Error::busy);
    held->finish();
    testsupport::runTask(std::move(running));
    EXPECT_TRUE(coordinator->hasPending());
}

TEST_F(TradePreparationPollingTest, CancellingSendsTheCancelWhateverThePreparationHolds)
{
    // The invitation set up by the fixture has to go, because this player starts the preparation.
    record.reset();
    ledger = [](const Action&) -> Reply { throw std::runtime_error("The ledger timed out."); };
    // Leaves a preparation pending with no record to compare with, so the cancel has to work from
    // the id and scope alone.
    EXPECT_THROW(start(), std::runtime_error);
    ledger = [this](const Action&) {
        auto cancelled = invitation();
        // The fixture's invitation has this player on the `to` side. Whoever starts is on the
        // `from` side, so the two are exchanged.
        std::swap(cancelled.from, cancelled.to);
        cancelled.state = PreparationState::consumed;
        return reply(cancelled);
    };
    // Drops the claim made by the start, so that the list checked at the end holds just what the
    // cancel called.
    calls.clear();
    auto progress = cancel();
    // The progress follows the state the ledger reports. A request got there before the cancel, so
    // this is `consumed` and not `ended`, but the claim is released all the same.
    EXPECT_EQ(progress.progressCase(), Progress::consumed);
    EXPECT_EQ(std::get<Action::CancelPreparation>(sent.back().first.value),
        (Action::CancelPreparation { previousHead.scope, preparationID }));
    EXPECT_FALSE(sent.back().second);
    EXPECT_EQ(coordinator->state(), State::ended);
    EXPECT_EQ(calls, std::vector<std::string> { "release" });
}

TEST_F(TradePreparationPollingTest, ACancelTheLedgerDoesNotConfirmHoldsThePreparationWithItsClaim)
{
    record.reset();
    start();
    // The two states in which a preparation is still open; neither answers a cancel.
    for (auto shown : { PreparationState::preparing, PreparationState::ready }) {
        ledger = [this, shown](const Action&) {
            // A copy, so the script's own record stays as the start left it for the next round.
            auto still = *record;
            still.state = shown;
            // A ready record needs both saves. Without the peer's it would be refused for that,
            // and not for being still open.
            if (shown == PreparationState::ready)
                still.toReady = peerReady();
            return reply(still);
        };
        EXPECT_EQ(refusal<TradePreparationError>([&] { cancel(); }), Error::invalidReply);
        EXPECT_EQ(coordinator->state(), State::held);
        EXPECT_TRUE(coordinator->hasPending());
        // The claim is kept because the preparation may still be live on the ledger, and the
        // cancel can be tried again.
        EXPECT_EQ(calledCount("release"), 0u);
    }
    ledger = [](const Action&) -> Reply { throw std::runtime_error("The ledger timed out."); };
    EXPECT_THROW(cancel(), std::runtime_error);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_TRUE(coordinator->hasPending());
}

TEST_F(TradePreparationPollingTest, AFailureAfterThePreparationWasRetiredLeavesTheState)
{
    record.reset();
    start();
    auto held = holdLedger();
    auto running = coordinator->cancel();
    // Retires while the cancel waits for its reply, so the failure arrives after the state was
    // settled.
    coordinator->retire();
    held->finish();
    EXPECT_EQ(
        refusal<TradePreparationError>([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    // A cancel that fails otherwise moves the state to `held`. Here that would bring a retired
    // coordinator back, so the late failure must leave the state alone.
    EXPECT_EQ(coordinator->state(), State::retired);
    EXPECT_EQ(states.back(), State::retired);
}

} // namespace
} // namespace prylsavecoordinator::preparationpollingtests
