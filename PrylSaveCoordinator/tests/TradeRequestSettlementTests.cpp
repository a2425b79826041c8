/*
 * Settles single trade requests through the recovery coordinator against a scripted ledger and a
 * journal, and checks that the two together decide the outcome. A test prepares the journal, puts
 * what the ledger is to report into `work` and runs the settlement to its end. The hook on
 * mutations can clear `work` midway, which plays the ledger dropping the request before it is
 * queried again. A success ends in `clear`, a refusal after the start in `held` and a retired
 * settlement in `idle`.
 */
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace prylsavecoordinator::settlementtests {
namespace {

using Case = TradeRecoveryError::Case;
using RecoveryState = TradeRecoveryCoordinator::State;
using fixtures::Action;
using fixtures::refusal;
using fixtures::Reply;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceLedgerTradeMutation;
using pryltrade::ServiceLedgerTradeRequest;
using pryltradestorage::TradeJournalPhase;

// A ledger that reports `work` as the player's pending work, answers an operation query with the result
// of the queried mutation and every other action as the request script does.
class TradeRequestSettlementTest : public fixtures::TradeRecoveryScript {
protected:
    // The ledger function reads `work` when it is called, so a test can change the pending work
    // before or during a settlement without installing another function.
    TradeRequestSettlementTest()
    {
        ledger = [this](const Action& action) -> Reply {
            if (std::holds_alternative<Action::Work>(action.value))
                return reply(Reply::Work { work });
            if (const auto* query = std::get_if<Action::Operation>(&action.value))
                return replyTo(query->mutation);
            // The mutation is recorded before the hook and the reply, so it is counted even where
            // a replacement ledger calls this function, drops the reply and throws.
            if (const auto* mutate = std::get_if<Action::Mutate>(&action.value)) {
                mutations.push_back(mutate->mutation);
                if (onMutation)
                    onMutation(mutate->mutation);
            }
            return TradeRequestScript::answer(action);
        };
        recovery->setOnChange([this](RecoveryState state) { recoveryStates.push_back(state); });
    }

    void settle(const ServiceLedgerTradeRequest& settled, int maximumRequests = 64)
    {
        testsupport::runTask(recovery->settleRequest(settled, selection, account, maximumRequests));
    }
    // Empty when the settlement succeeds, which lets a table row expect success.
    std::optional<Case> settleRefusal(const ServiceLedgerTradeRequest& settled, int maximumRequests = 64)
    {
        return refusal<TradeRecoveryError>([&] { settle(settled, maximumRequests); });
    }
    static pryltrade::ServiceLedgerTradeWork pendingRequest(
        pryltrade::ServiceLedgerTradeDirection direction, ServiceLedgerTradeRequest request)
    {
        return { pryltrade::ServiceLedgerTradeWork::Request { direction, std::move(request) } };
    }
    std::size_t workQueries() const { return sentCount<Action::Work>(); }
    bool idleAfterwards() const { return !recovery->occupied(); }

    std::optional<pryltrade::ServiceLedgerTradeWork> work;
    std::function<void(const ServiceLedgerTradeMutation&)> onMutation;
    // Filled by the fixture's own ledger function. A test whose ledger answers mutations itself
    // has to count them in `sent`.
    std::vector<ServiceLedgerTradeMutation> mutations;
    std::vector<RecoveryState> recoveryStates;
    const ServiceLedgerTradeRequest outgoing = requestFor(quoteFor(0, 1));
    const ServiceLedgerTradeRequest incoming = incomingRequest();
};

// The range is checked before the coordinator changes state, so a bad budget leaves no recorded
// state, no new epoch and no request. Later refusals do leave it `held`.
TEST_F(TradeRequestSettlementTest, ABudgetOutsideOneToSixtyFourIsRefusedBeforeAnythingChanges)
{
    for (const int maximum : { 0, -1, 65 }) {
        SCOPED_TRACE(maximum);
        EXPECT_EQ(settleRefusal(outgoing, maximum), Case::budgetExceeded);
        EXPECT_TRUE(recoveryStates.empty());
        EXPECT_EQ(recovery->epoch(), 0u);
        EXPECT_TRUE(sent.empty());
    }
    settle(outgoing, 64);
    EXPECT_EQ(recovery->state(), RecoveryState::clear);
    // The smallest budget is taken, and ends at the second request.
    EXPECT_EQ(settleRefusal(outgoing, 1), Case::budgetExceeded);
    EXPECT_EQ(recovery->state(), RecoveryState::held);
    // Two queries from the settlement with a budget of 64 and one from that with 1 make three, as
    // `sent` is not cleared in between.
    EXPECT_EQ(workQueries(), 3u);
    EXPECT_TRUE(idleAfterwards());
}

// One empty answer does not settle the request: a second query has to agree before the state
// becomes `clear`.
TEST_F(TradeRequestSettlementTest, NothingJournaledAndNothingPendingIsSettledByTwoWorkQueries)
{
    settle(outgoing);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(workQueries(), 2u);
    EXPECT_FALSE(latest());
    EXPECT_EQ(recoveryStates, (std::vector { RecoveryState::resolving, RecoveryState::clear }));
    EXPECT_TRUE(idleAfterwards());
}

// The state becomes `held` here, unlike with a bad budget, so the request is judged after the
// settlement has begun but before the ledger hears of it.
TEST_F(TradeRequestSettlementTest, ARequestThatCannotBeThePlayersIsRefusedBeforeTheLedgerIsAsked)
{
    struct Row {
        const char* name;
        std::function<void(ServiceLedgerTradeRequest&)> change;
    };
    const Row rows[] = {
        { "both sides one player", [](auto& r) { r.to.scope.playerID = r.from.scope.playerID; } },
        { "both sides one account", [](auto& r) { r.to.scope.accountID = r.from.scope.accountID; } },
        { "cartridges that cannot trade", [](auto& r) { r.to.scope.romSHA1 = std::string(40, '9'); } },
        { "the sender on another cartridge",
            [](auto& r) {
                // Both sides change together, so the two cartridges still agree with each other
                // and the mismatch left is with the player's own.
                r.from.scope.romSHA1 = std::string(40, '9');
                r.to.scope.romSHA1 = std::string(40, '9');
            } },
        { "neither side the player",
            [](auto& r) {
                // Two different strangers keep the sides distinct, so this row cannot be refused
                // for having one player on both sides.
                r.from.scope.playerID = "player-3";
                r.to.scope.playerID = "player-4";
            } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto request = outgoing;
        row.change(request);
        EXPECT_EQ(settleRefusal(request), Case::requestChanged);
        EXPECT_EQ(recovery->state(), RecoveryState::held);
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(idleAfterwards());
    }
}

// With no journal entry the settlement may not send a mutation, whatever the ledger reports. The
// very request still open needs the local history, a differing one counts as changed, and an owed
// trade belongs to recovery.
TEST_F(TradeRequestSettlementTest, TheLedgersPendingWorkDecidesWhatASettlementWithoutJournalMayDo)
{
    struct Row {
        const char* name;
        std::function<void(Reply&)> changeReply;
        std::optional<pryltrade::ServiceLedgerTradeWork> work;
        Case refusal;
    };
    auto otherRequest = outgoing;
    // The copy keeps the request id and differs in its expiry alone, so an equal id does not make
    // it the same request.
    otherRequest.expires += 1;
    const Row rows[] = {
        { "the request still open", {},
            pendingRequest(pryltrade::ServiceLedgerTradeDirection::outgoing, outgoing),
            Case::localHistoryRequired },
        { "another request open", {},
            pendingRequest(pryltrade::ServiceLedgerTradeDirection::outgoing, otherRequest),
            Case::requestChanged },
        { "the request seen from the other side", {},
            pendingRequest(pryltrade::ServiceLedgerTradeDirection::incoming, outgoing),
            Case::requestChanged },
        { "a trade owed", {},
            pryltrade::ServiceLedgerTradeWork { pryltrade::ServiceLedgerTradeWork::Debt {
                pryltrade::ServiceLedgerTradeStage::committed, debtFor(outgoing), std::nullopt } },
            Case::recoveryRequired },
        { "another player's reply", [](Reply& r) { r.playerID = "player-2"; }, std::nullopt,
            Case::invalidReply },
        { "another account's reply", [](Reply& r) { r.accountID = "account-2"; }, std::nullopt,
            Case::invalidReply },
        { "another credential's reply", [](Reply& r) { r.credentialRevision += 1; }, std::nullopt,
            Case::invalidReply },
        { "a reply that is not work", [](Reply& r) { r.state = Reply::Preparation {}; }, std::nullopt,
            Case::invalidReply },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        work = row.work;
        // The replacement below calls this copy. Calling `ledger` from inside itself would recurse
        // without end.
        const auto scripted = ledger;
        if (row.changeReply)
            ledger = [&](const Action& action) {
                auto answered = scripted(action);
                row.changeReply(answered);
                return answered;
            };
        EXPECT_EQ(settleRefusal(outgoing), row.refusal);
        EXPECT_EQ(recovery->state(), RecoveryState::held);
        EXPECT_TRUE(mutations.empty());
        // The replacement refers to `scripted` and `row`, which end with this iteration, so it has
        // to be taken out before the next row.
        ledger = scripted;
    }
}

// The ledger was never told of this reservation, so releasing it in the journal is enough and no
// mutation goes out.
TEST_F(TradeRequestSettlementTest, AReservationNeverSentIsReleasedAndTheLedgerAskedAgain)
{
    reserveRequest();
    settle(outgoing);
    EXPECT_EQ(latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    EXPECT_TRUE(mutations.empty());
    // One query more than without a journal, because the ledger is asked again after the release.
    EXPECT_EQ(workQueries(), 3u);
    EXPECT_EQ(recoveryStates, (std::vector { RecoveryState::resolving, RecoveryState::clear }));
    EXPECT_EQ(openReservations(), 0u);
}

TEST_F(TradeRequestSettlementTest, AReceivedRequestStillOpenIsCancelledWrittenAhead)
{
    reserveAccept();
    work = pendingRequest(pryltrade::ServiceLedgerTradeDirection::incoming, incoming);
    // Runs while the cancel is being sent. Its intent must already be in the journal, or a stop at
    // this moment would leave no trace of what the ledger may have done.
    onMutation = [&](const ServiceLedgerTradeMutation& cancel) {
        const auto journaled = latest();
        // A failed ASSERT returns from this lambda alone, so `work` would stay set and the rest of
        // the test would still run.
        ASSERT_EQ(journaled->actions.size(), 1u);
        EXPECT_EQ(journaled->actions.front().intent,
            pryltradestorage::TradeJournalActionIntent::make(journaled->scope, cancel));
        work.reset();
    };
    settle(incoming);
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(mutations.front(),
        ServiceLedgerTradeMutation(ServiceLedgerTradeMutation::Cancel {
            incoming, baseline.head().scope, std::string(31, 'd') + "1" }));
    EXPECT_EQ(latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(recoveryStates,
        (std::vector { RecoveryState::resolving, RecoveryState::cancelling, RecoveryState::clear }));
}

TEST_F(TradeRequestSettlementTest, AWithdrawnRequestIsCancelledOnlyOnceTheLedgerConfirmsItWasTheOneSent)
{
    confirm();
    // confirm() has used the ledger itself. Clearing both lists lets the counts below cover the
    // settlement alone.
    sent.clear();
    mutations.clear();
    work = pendingRequest(pryltrade::ServiceLedgerTradeDirection::outgoing, outgoing);
    onMutation = [&](const auto&) { work.reset(); };
    settle(outgoing);
    EXPECT_EQ(sentCount<Action::Operation>(), 1u);
    EXPECT_EQ(mutations.size(), 1u);
    EXPECT_EQ(latest()->phase, TradeJournalPhase::released);
    EXPECT_EQ(recovery->state(), RecoveryState::clear);
}

TEST_F(TradeRequestSettlementTest, AReserveTheLedgerNeverSawIsAbortedBeforeTheSettlementDecides)
{
    const auto scripted = ledger;
    // This ledger has no record of the operation: the query gets a 404, and the settlement answers
    // with an abort instead of sending the reserve again.
    ledger = [&](const Action& action) -> Reply {
        if (std::holds_alternative<Action::Operation>(action.value))
            throw ServiceLedgerTradeError::httpStatus(404);
        if (const auto* mutate = std::get_if<Action::Mutate>(&action.value)) {
            // std::get throws on another kind of mutation, so a cancel or a repeated reserve would
            // not pass unnoticed.
            const auto& abort = std::get<ServiceLedgerTradeMutation::Abort>(mutate->mutation.value());
            return abortProof(*abort.original, abort.operationID);
        }
        return scripted(action);
    };
    struct Row {
        const char* name;
        std::optional<pryltrade::ServiceLedgerTradeWork> work;
        std::optional<Case> refusal;
    };
    const Row rows[] = {
        { "nothing pending", std::nullopt, std::nullopt },
        { "the request still reported",
            pendingRequest(pryltrade::ServiceLedgerTradeDirection::outgoing, outgoing),
            Case::requestChanged },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOver();
        sent.clear();
        // The reserve is journaled here without being sent, so the one mutation counted below is
        // its abort.
        prepare(reserveMutation(std::string(32, '1')), reserveRequest());
        work = row.work;
        // The abort is proven and the journal released in both rows. A ledger that still reports
        // the request contradicts that proof, so the second row is refused all the same.
        EXPECT_EQ(settleRefusal(outgoing), row.refusal);
        EXPECT_EQ(sentCount<Action::Mutate>(), 1u);
        EXPECT_EQ(latest()->phase, TradeJournalPhase::released);
        EXPECT_EQ(latest()->releaseReason, pryltradestorage::TradeJournalReleaseReason::aborted);
    }
}

TEST_F(TradeRequestSettlementTest, ACancelAnsweredWithAConflictIsResolvedInstead)
{
    reserveAccept();
    work = pendingRequest(pryltrade::ServiceLedgerTradeDirection::incoming, incoming);
    const auto scripted = ledger;
    ledger = [&](const Action& action) -> Reply {
        if (std::holds_alternative<Action::Mutate>(action.value)) {
            // The fixture's function records the cancel and its reply is dropped, so the ledger
            // has lost the request while the caller sees a conflict.
            scripted(action);
            work.reset();
            throw ServiceLedgerTradeError::httpStatus(409);
        }
        return scripted(action);
    };
    settle(incoming);
    // A conflict leaves open what became of the cancel. One operation query finds out, and the
    // journal is released on its answer.
    EXPECT_EQ(sentCount<Action::Operation>(), 1u);
    EXPECT_EQ(latest()->phase, TradeJournalPhase::released);

    // A refusal is not a conflict: the settlement stops with the cancel journaled and unanswered.
    startOver();
    reserveAccept();
    work = pendingRequest(pryltrade::ServiceLedgerTradeDirection::incoming, incoming);
    ledger = [&](const Action& action) -> Reply {
        if (std::holds_alternative<Action::Mutate>(action.value))
            throw ServiceLedgerTradeError::refused("request_unavailable");
        return scripted(action);
    };
    EXPECT_THROW(settle(incoming), ServiceLedgerTradeError);
    EXPECT_EQ(recovery->state(), RecoveryState::held);
    ASSERT_EQ(latest()->actions.size(), 1u);
    // The intent stays open in the journal, so the cancel is still known to lack an answer.
    EXPECT_FALSE(latest()->actions.front().completion);
}

TEST_F(TradeRequestSettlementTest, ARetireDuringALedgerRequestEndsTheSettlementRetiredAndReleased)
{
    reserveAccept();
    work = pendingRequest(pryltrade::ServiceLedgerTradeDirection::incoming, incoming);
    // The ledger's reply is held back, which stops the settlement in the middle of a request.
    auto held = holdLedger();
    auto running = recovery->settleRequest(incoming, selection, account);
    // The first settlement occupies the coordinator although runTask has not yet driven it, so a
    // second one is turned away.
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { settle(incoming); }), Case::busy);
    // Retiring has to come before the reply is let go. The settlement then finds itself retired
    // when the reply arrives, and sends no cancel.
    recovery->retire();
    held->finish();
    EXPECT_EQ(refusal<TradeRecoveryError>([&] { testsupport::runTask(std::move(running)); }), Case::retired);
    EXPECT_EQ(recovery->state(), RecoveryState::idle);
    EXPECT_TRUE(idleAfterwards());
    EXPECT_TRUE(mutations.empty());
    // What is released is the coordinator. The journal keeps its reservation, as nothing was
    // settled.
    EXPECT_EQ(latest()->phase, TradeJournalPhase::reserved);
}

} // namespace
} // namespace prylsavecoordinator::settlementtests
